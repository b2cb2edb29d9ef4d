#include "kit/reveal.h"

#include "kit/vertical_scroll.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariant>
#include <algorithm>

namespace ovrin {

namespace {

const char *const coveredTopKey = "ovrinCoveredTop";

// How far into the top of `viewport` what lies over its host reaches.
int coveredTop(const QWidget *viewport)
{
    for (const QWidget *up = viewport->parentWidget(); up; up = up->parentWidget()) {
        const QVariant height = up->property(coveredTopKey);
        if (height.isValid())
            return std::max(0, height.toInt() - viewport->mapTo(up, QPoint(0, 0)).y());
        if (up->isWindow())
            break;
    }
    return 0;
}

} // namespace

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
    // The view's own edges are all ensureVisible knows of.
    const int covered = coveredTop(scroll->viewport());
    const int top = w->mapTo(scroll->viewport(), point).y() - yMargin;
    if (covered > 0 && top < covered) {
        QScrollBar *bar = scroll->verticalScrollBar();
        bar->setValue(bar->value() - (covered - top));
    }
}

void setCoveredTop(QWidget *host, int height)
{
    host->setProperty(coveredTopKey, height);
}

} // namespace ovrin
