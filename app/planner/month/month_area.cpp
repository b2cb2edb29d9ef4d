/*
 * Lays out the month grid and the day's peek. arrange() asks gridPlan which grid to use and
 * whether the peek sits beside or below, measuring only with apply false and placing children with
 * apply true; setPeek swaps the peek and re-arranges at the current width.
 */
#include "planner/month/month_area.h"

#include "kit/controls/holder.h"
#include "planner/year/year_wrap.h"

#include <algorithm>

namespace ovrin {

MonthArea::MonthArea(QWidget *s, QWidget *w, QWidget *p, bool c, QWidget *parent)
    : ArrangedWidget(QSizePolicy::Fixed, parent), small(s), wide(w), peek(p), compact(c)
{
    for (QWidget *child : {s, w, p})
        if (child)
            child->setParent(this);
}

double MonthArea::arrange(int width, bool apply) const
{
    const GridPlan p = gridPlan(width, peek != nullptr, compact);
    // The wide grid is used only when the plan asks for it and one was given; otherwise the small
    // grid shows and the other is hidden.
    QWidget *grid = p.wideGrid && wide ? wide.data() : small.data();
    QWidget *hidden = grid == small ? wide.data() : small.data();
    // Beside the peek, the grid loses the peek's width and the gap.
    const double gridW = p.peekBeside ? width - peekWidth - peekGap : width;
    const int gridH = grid ? heightAt(grid, int(gridW)) : 0;
    if (apply) {
        if (hidden)
            hidden->hide();
        if (grid) {
            grid->setGeometry(0, 0, int(gridW), gridH);
            grid->show();
        }
    }
    if (!peek)
        return gridH;
    if (p.peekBeside) {
        const int peekH = heightAt(peek, int(peekWidth));
        if (apply)
            peek->setGeometry(int(width - peekWidth), 0, int(peekWidth), peekH);
        // Beside, the area is as high as the taller of the two; below, it is the grid, the gap and
        // the peek stacked.
        return std::max(gridH, peekH);
    }
    const int peekH = heightAt(peek, int(width));
    if (apply)
        peek->setGeometry(0, int(gridH + peekGap), int(width), peekH);
    return gridH + peekGap + peekH;
}

void MonthArea::setPeek(QWidget *fresh)
{
    // The old peek is dropped before the new one is parented and placed.
    dropChild(peek);
    peek = fresh;
    fresh->setParent(this);
    arrange(width(), true);
    fresh->show();
    updateGeometry();
}

QSize MonthArea::sizeHint() const
{
    return QSize(1084, heightForWidth(1084));
}

} // namespace ovrin
