/*
 * Scrolls the nearest enclosing QScrollArea whose content holds the widget until the given point,
 * plus its margins, is in view. Ancestors that are not such an area are passed over, and with
 * none, nothing moves. Pending layout requests are sent first, so positions are current.
 */
#include "reveal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>

namespace ovrin {

void revealInScroll(QWidget *w, QPoint point, int xMargin, int yMargin)
{
    if (!w)
        return;
    for (QWidget *up = w->parentWidget(); up; up = up->parentWidget()) {
        auto *scroll = qobject_cast<QScrollArea *>(up);
        if (!scroll || !scroll->widget() || !scroll->widget()->isAncestorOf(w))
            continue;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QPoint at = w->mapTo(scroll->widget(), point);
        scroll->ensureVisible(at.x(), at.y(), xMargin, yMargin);
        return;
    }
}

} // namespace ovrin
