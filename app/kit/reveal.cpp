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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPoint at = w->mapTo(scroll->widget(), point);
    scroll->ensureVisible(at.x(), at.y(), xMargin, yMargin);
}

} // namespace ovrin
