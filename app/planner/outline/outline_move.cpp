/*
 * Computes, from where a drag-move began and how far the pointer has travelled, the new row order,
 * each row's depth and the block's lift from its slot, using nothing but the MoveStart passed in.
 */
#include "planner/outline/outline_move.h"

#include <algorithm>
#include <cmath>

namespace ovrin {

double moveLevelWidth(bool compact)
{
    return compact ? 28 : 34;
}

MoveStep moveStep(const MoveStart &s, double dx, double dy, bool compact)
{
    const int count = static_cast<int>(s.depths.size());
    const int start = std::clamp(s.start, 0, count);
    const int end = std::clamp(s.end, start, count);
    auto height = [&](int i) { return i < s.heights.size() ? s.heights[i] : 0.0; };

    QList<int> rest;
    for (int i = 0; i < count; ++i)
        if (i < start || i >= end)
            rest.append(i);

    // The block's wanted top: the rows above it plus dy. With rows of 40, start 2 and dy 45 it is
    // 125; the rest boundaries lie at 0, 40, 80 and 120, so the slot is 3 and the lift 5.
    double top = dy;
    for (int i = 0; i < start; ++i)
        top += height(i);

    // The slot is the boundary between rest rows nearest the block's wanted
    // top; a tie keeps the earlier one so the block does not jitter.
    int slot = 0;
    double slotTop = 0;
    double y = 0;
    for (int j = 1; j <= rest.size(); ++j) {
        y += height(rest[j - 1]);
        if (std::abs(y - top) < std::abs(slotTop - top)) {
            slot = j;
            slotTop = y;
        }
    }

    MoveStep step;
    step.lift = top - slotTop;
    if (start == end) {
        step.order = rest;
        step.depths = s.depths;
        return step;
    }

    // After rest row r, the block's first row may be at most one deeper than r; at the top it must
    // be 0.
    const int highest = slot == 0 ? 0 : s.depths[rest[slot - 1]] + 1;
    const int levels = static_cast<int>(std::round(dx / moveLevelWidth(compact)));
    const int first = std::clamp(s.depths[start] + levels, 0, highest);
    int shallowest = s.depths[start];
    for (int i = start; i < end; ++i)
        shallowest = std::min(shallowest, s.depths[i]);
    // The shift never takes the block's shallowest row below 0.
    const int shift = std::max(first - s.depths[start], -shallowest);

    step.order = rest.mid(0, slot);
    for (int i = start; i < end; ++i)
        step.order.append(i);
    step.order.append(rest.mid(slot));

    step.depths.reserve(count);
    int previous = -1;
    for (int k = 0; k < count; ++k) {
        const int i = step.order[k];
        int d = s.depths[i] + (i >= start && i < end ? shift : 0);
        // Each row may be at most one deeper than the row above, which also pulls up children left
        // behind by the block.
        d = std::clamp(d, 0, previous + 1);
        step.depths.append(d);
        previous = d;
        if (i != k || d != s.depths[i])
            step.changed = true;
    }
    return step;
}

} // namespace ovrin
