#include "kit/reveal.h"

#include "kit/vertical_scroll.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>

namespace ovrin {

void revealInScroll(QWidget *w, QPoint point, int xMargin, int yMargin)
{
    QScrollArea *scroll = w ? scrollerOf(w) : nullptr;
    if (!scroll)
        return;
    // Each pass settles one level of nested layouts (a field in a note in a
    // column in a page); the scroll area must know its content's new height.
    constexpr int depth = 8;
    for (int i = 0; i < depth; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPoint at = w->mapTo(scroll->widget(), point);
    scroll->ensureVisible(at.x(), at.y(), xMargin, yMargin);
}

} // namespace ovrin
