/*
 * Dims the window's content area with translucent ink and shows a Sticker card holding the given
 * content, centred over it. The overlay is parented to the window's content widget. It watches
 * that widget's resizes and the card's layout requests, and calls place after each to recompute
 * the card's rectangle. A press outside the card, or Escape, calls dismiss, which hides the
 * overlay and schedules its deletion once.
 */
#include "kit/sheets/update_modal.h"

#include "kit/pictures/sticker.h"
#include "kit/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace ovrin {

namespace {

constexpr int cardRadius = 22;
constexpr int cardDrop = 6;
const QMarginsF cardPadding(24, 22, 24, 20);
const QColor barrierInk = [] {
    QColor c = palette::ink;
    c.setAlphaF(0.3f);
    return c;
}();

// The widget that fills the window: the window itself, or its one content
// widget, which passes language changes on to what it holds.
QWidget *windowContent(QWidget *context)
{
    QWidget *w = context;
    // Climbs until the next parent is a window; if the top is reached without finding one,
    // `context` itself is used.
    while (w->parentWidget() && !w->parentWidget()->isWindow())
        w = w->parentWidget();
    return w->parentWidget() ? w : context;
}

} // namespace

UpdateModal::UpdateModal(QWidget *context, QWidget *content, int width, int margin)
    : QWidget(windowContent(context)), body(content), mostWidth(width), sideMargin(margin)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    sticker = new Sticker(content, this);
    sticker->setFill(palette::white);
    sticker->setBorder(palette::ink);
    sticker->setDropColor(palette::ink);
    sticker->setOutlineWidth(theme::outline);
    sticker->setDrop(cardDrop);
    sticker->setRadius(cardRadius);
    sticker->setPadding(cardPadding);
    // The parent filter keeps the overlay covering the parent as it resizes; the card filter
    // re-centres the card when its content asks for a new layout.
    parentWidget()->installEventFilter(this);
    sticker->installEventFilter(this);
    setGeometry(parentWidget()->rect());
    place();
    raise();
    show();
    setFocus();
}

void UpdateModal::dismiss()
{
    // Later calls between the first one and deletion do nothing.
    if (isClosing)
        return;
    isClosing = true;
    hide();
    // A button's own press may be what closes the dialog.
    deleteLater();
}

void UpdateModal::place()
{
    const QMarginsF bleed = sticker->bleed();
    // For example, with mostWidth 480, width 400 and margin 16, this gives min(480, 368) = 368; a
    // negative result clamps to 0.
    const int cardWidth = std::max(0, std::min(mostWidth, width() - 2 * sideMargin));
    const int w = cardWidth + int(bleed.left() + bleed.right());
    int h = sticker->hasHeightForWidth() ? sticker->heightForWidth(w) : sticker->sizeHint().height();
    h = std::min(h, height());
    // Shifting left by the bleed centres the card body rather than its bleed.
    sticker->setGeometry((width() - cardWidth) / 2 - int(bleed.left()), (height() - h) / 2, w, h);
}

void UpdateModal::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), barrierInk);
}

void UpdateModal::mousePressEvent(QMouseEvent *e)
{
    // Presses inside the card are the card's; this is the barrier.
    if (!sticker->geometry().contains(e->position().toPoint()))
        dismiss();
}

void UpdateModal::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape)
        dismiss();
    else
        QWidget::keyPressEvent(e);
}

bool UpdateModal::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == parentWidget() && e->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    } else if (watched == sticker && e->type() == QEvent::LayoutRequest) {
        place();
    }
    // Events are passed on, so the watched widgets still handle them.
    return QWidget::eventFilter(watched, e);
}

} // namespace ovrin
