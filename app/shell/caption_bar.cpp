/*
 * Draws the window's own caption bar and passes its three window keys, drags and double clicks to
 * the platform window control from hostServices, skipping each call when none is available. It
 * filters events on its parent and on the parent's widget children, so it can raise itself
 * whenever a sibling is added, shown or restacked. The maximised state is cached in isMax and
 * handed to the maximise key only when it changes. Key presses on the bar can be redirected
 * through keysTo.
 */
#include "shell/caption_bar.h"

#include "kit/control_keys.h"
#include "kit/palette.h"
#include "platform/ui/host_services.h"
#include "shell/window_key.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace ovrin {

namespace {

WindowControl *windowControl()
{
    return hostServices().windowControl();
}

} // namespace

CaptionBar::CaptionBar(QWidget *parent) : QWidget(parent), fillColor(palette::paper)
{
    setFixedHeight(height);
    setAttribute(Qt::WA_NoSystemBackground);
    // The keys array is indexed by Button value, so these must stay in the enum's order: minimize,
    // maximize, close.
    keys = {new WindowKey(Button::minimize,
                          [] {
                              if (WindowControl *w = windowControl())
                                  w->minimize();
                          },
                          this),
            new WindowKey(Button::maximize, [this] { toggleMaximized(); }, this),
            new WindowKey(Button::close,
                          [] {
                              if (WindowControl *w = windowControl())
                                  w->close();
                          },
                          this)};
    // isMax starts false, so this only changes the key's glyph when the window already starts
    // maximised.
    refreshMaximized();
    // A parent given to the constructor brings no ParentChange event, so the watch has to begin
    // here.
    watchSiblings();
}

void CaptionBar::setFill(const QColor &c)
{
    fillColor = c;
    update();
}

void CaptionBar::refreshMaximized()
{
    const bool now = windowControl() && windowControl()->isMaximized();
    if (now != isMax) {
        isMax = now;
        keys[size_t(Button::maximize)]->setMaximized(isMax);
    }
}

QRect CaptionBar::buttonRect(Button b) const
{
    // Example: width 300: close (2) is 1 from the right at x 254, and minimize (0) is 3 from the
    // right at x 162.
    const int fromRight = 3 - int(b);
    return QRect(width() - fromRight * buttonWidth, 0, buttonWidth, height);
}

QWidget *CaptionBar::button(Button b) const { return keys[size_t(b)]; }

void CaptionBar::keyPressEvent(QKeyEvent *e)
{
    // Stops here only when passControlKey reports that it handled the key; otherwise the default
    // handling runs.
    if (keysTo && passControlKey(e, keysTo()))
        return;
    QWidget::keyPressEvent(e);
}

void CaptionBar::toggleMaximized()
{
    if (WindowControl *w = windowControl()) {
        if (w->isMaximized())
            w->unmaximize();
        else
            w->maximize();
    }
    // Reads the state back from the window rather than flipping isMax, so the key shows what the
    // window reports.
    refreshMaximized();
}

bool CaptionBar::event(QEvent *e)
{
    if (e->type() == QEvent::ParentChange)
        watchSiblings();
    return QWidget::event(e);
}

void CaptionBar::watchSiblings()
{
    // Parenting to the same widget again would install every filter twice.
    if (watched == parentWidget())
        return;
    if (watched) {
        watched->removeEventFilter(this);
        // Removes the filter from all old children, covering both those filtered at setup and
        // those added later.
        for (QObject *child : watched->children())
            if (child)
                child->removeEventFilter(this);
    }
    watched = parentWidget();
    if (!watched)
        return;
    watched->installEventFilter(this);
    // Skips itself, so the bar's own raise never reaches this filter.
    for (QObject *child : watched->children())
        if (child && child != this && child->isWidgetType())
            child->installEventFilter(this);
    stayOnTop();
}

bool CaptionBar::eventFilter(QObject *object, QEvent *e)
{
    // A new child lands on top, and a sheet raises itself as it opens.
    if (object == watched && e->type() == QEvent::ChildAdded) {
        // A ChildAdded event is always a QChildEvent, so the cast holds.
        QObject *child = static_cast<QChildEvent *>(e)->child();
        if (child != this && child->isWidgetType()) {
            child->installEventFilter(this);
            stayOnTop();
        }
    } else if (object != watched && object->parent() == watched
               && (e->type() == QEvent::ZOrderChange || e->type() == QEvent::Show)) {
        stayOnTop();
    }
    return QWidget::eventFilter(object, e);
}

void CaptionBar::stayOnTop()
{
    if (!watched)
        return;
    const QObjectList &children = watched->children();
    // Walks from the topmost child down. Reaching the bar before any non-window widget means it is
    // already on top, so raise is skipped; separate windows parented here are passed over.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (*it == this)
            return;
        // Dialogs are windows of their own, above the window anyway.
        if ((*it)->isWidgetType() && !static_cast<QWidget *>(*it)->isWindow())
            break;
    }
    raise();
}

void CaptionBar::paintEvent(QPaintEvent *)
{
    // With a fully transparent fill nothing is painted, and WA_NoSystemBackground leaves whatever
    // lies beneath showing.
    if (fillColor.alpha() == 0)
        return;
    QPainter p(this);
    p.fillRect(rect(), fillColor);
}

void CaptionBar::resizeEvent(QResizeEvent *)
{
    // The key positions are measured from the right edge, so they move on every resize.
    for (Button b : {Button::minimize, Button::maximize, Button::close})
        button(b)->setGeometry(buttonRect(b));
}

void CaptionBar::mousePressEvent(QMouseEvent *e)
{
    // The keys take their own presses; the rest of the bar drags the window.
    if (e->button() != Qt::LeftButton)
        return;
    // Presses on the keys never reach here, and other mouse buttons are ignored.
    if (WindowControl *w = windowControl())
        w->startDragging();
}

void CaptionBar::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        toggleMaximized();
}

} // namespace ovrin
