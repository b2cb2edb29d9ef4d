/*
 * Wraps one content widget in a scroll area that scrolls only vertically and grows with its
 * content up to a height cap, sizing the content itself rather than leaving that to Qt. The
 * content's height at a given width sets both the area's height hint and the content's own size.
 * When the content asks for a new layout, the area tells its parent layout to ask its size again
 * and then refits the content. A thin styled scroll bar and a lookup of the scroll area holding a
 * widget complete the file.
 */
#include "kit/vertical_scroll.h"

#include "kit/theme.h"
#include "kit/widget_size.h"

#include <QEvent>
#include <QScrollBar>

namespace ovrin {

VerticalScroll::VerticalScroll(QWidget *content, int maxHeight, QWidget *parent) : QScrollArea(parent), cap(maxHeight)
{
    setFrameShape(QFrame::NoFrame);
    // A click on the view still takes the focus from a field (which commits
    // it), but Tab passes on to the controls inside, which it scrolls to.
    setFocusPolicy(Qt::ClickFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Not resizable, because fit() sets the content's size itself, so the content's height can
    // follow its width.
    setWidgetResizable(false);
    setWidget(content);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
    // With a cap, the area reports height for width and takes only what its content needs up to
    // the cap; without one, it takes all the room it is offered.
    QSizePolicy sp(QSizePolicy::Expanding, cap < QWIDGETSIZE_MAX ? QSizePolicy::Preferred : QSizePolicy::Expanding);
    sp.setHeightForWidth(cap < QWIDGETSIZE_MAX);
    setSizePolicy(sp);
}

int VerticalScroll::contentHeight(int w) const
{
    const QWidget *c = widget();
    if (!c)
        return 0;
    return c->hasHeightForWidth() ? c->heightForWidth(w) : preferredSize(c).height();
}

QSize VerticalScroll::sizeHint() const
{
    const int w = widget() ? preferredSize(widget()).width() : 0;
    return QSize(w, heightForWidth(w));
}

QSize VerticalScroll::minimumSizeHint() const { return QSize(0, std::min(cap, 0)); }

int VerticalScroll::heightForWidth(int w) const { return std::min(cap, contentHeight(w)); }

void VerticalScroll::fit()
{
    QWidget *c = widget();
    if (!c)
        return;
    int w = viewport()->width();
    int h = contentHeight(w);
    // The bar is about to appear and take its width, so the content is measured again at the
    // narrower width. For example, a viewport 300 wide and 200 tall with content 500 tall and a
    // 10-wide bar lays the content out at 290.
    if (h > viewport()->height() && verticalScrollBar()->isVisible() == false && verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        w = std::max(0, w - verticalScrollBar()->sizeHint().width());
    // The height is at least the viewport's, so short content still fills it.
    h = std::max(contentHeight(w), viewport()->height());
    c->resize(w, h);
}

void VerticalScroll::resizeEvent(QResizeEvent *e)
{
    QScrollArea::resizeEvent(e);
    fit();
}

bool VerticalScroll::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == widget() && e->type() == QEvent::LayoutRequest) {
        // The content's height may have changed, so the parent layout must ask this area's height
        // again before the content is refitted.
        updateGeometry();
        fit();
    }
    return QScrollArea::eventFilter(watched, e);
}

void useInkScrollBar(QAbstractScrollArea *area)
{
    const QString handle = palette::line.name();
    area->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 0; border: none; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px;"
                       " margin: 0 2px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none;"
                       " background: none; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(handle));
}

QScrollArea *scrollerOf(const QWidget *w)
{
    // Only an area whose content contains w counts, not one whose scroll bars do; the result is
    // nullptr when no such area exists.
    for (QWidget *up = w->parentWidget(); up; up = up->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(up);
        if (area && area->widget() && area->widget()->isAncestorOf(w))
            return area;
    }
    return nullptr;
}

} // namespace ovrin
