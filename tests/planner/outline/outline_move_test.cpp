/*
 * Tests moveStep, the pure step behind a row drag. From each row's depth and height, a block of
 * rows and the pointer's offset, it returns the new order, the new depths, the block's lift off
 * its slot and whether anything changed. The table fixes four things: the vertical threshold for
 * taking a slot, the width of a level in the normal and compact layouts, and the depth clamps at
 * the top, at the left and for children left below the block. A last case has fewer heights than
 * depths.
 */
#include "planner/outline/outline_move.h"

#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// Every row is 30 high, so half a row is 15. The end is one past the block's last row: 'family
// down' (0, 3) moves rows 0 to 2.
MoveStart rows(QList<int> depths, int start, int end)
{
    MoveStart s;
    s.depths = depths;
    s.heights = QList<double>(depths.size(), 30.0);
    s.start = start;
    s.end = end;
    return s;
}

// The order lists old indices in their new places. Lift is how far the block still sits off its
// new slot: dy 16 moves one 30-high row down a slot, leaving 16 - 30 = -14.
struct MoveCase
{
    const char *name;
    MoveStart start;
    double dx;
    double dy;
    bool compact;
    QList<int> order;
    QList<int> depths;
    double lift;
    bool changed;
};

TEST(OutlineMove, BlockFollowsThePointerIntoTheNearestSlot)
{
    // A level is 34 wide, or 28 when compact, and dx rounds to the nearest level with the half
    // going up: 17 is one level, 16 is none. The depth can be at most one more than the row above,
    // so 51 (one and a half levels, hence two) gives two levels only when that row is deep enough.
    const QList<MoveCase> cases = {
        // A parent with two children, one row height down: the whole family
        // lands below the next sibling.
        {"family down", rows({0, 1, 1, 0, 0}, 0, 3), 0, 30, false, {3, 0, 1, 2, 4}, {0, 0, 1, 1, 0}, 0, true},
        {"half way keeps the earlier slot", rows({0, 0}, 0, 1), 0, 15, false, {0, 1}, {0, 0}, 15, false},
        {"past half way", rows({0, 0}, 0, 1), 0, 16, false, {1, 0}, {0, 0}, -14, true},
        {"dx 16 keeps the depth", rows({0, 1, 1, 0}, 2, 3), 16, 0, false, {0, 1, 2, 3}, {0, 1, 1, 0}, 0, false},
        {"dx 17 is one level", rows({0, 1, 1, 0}, 2, 3), 17, 0, false, {0, 1, 2, 3}, {0, 1, 2, 0}, 0, true},
        {"dx 51 stops one below the row above", rows({0, 1, 1, 0}, 2, 3), 51, 0, false, {0, 1, 2, 3}, {0, 1, 2, 0}, 0, true},
        {"dx 51 is two levels with room", rows({0, 1, 2, 1}, 3, 4), 51, 0, false, {0, 1, 2, 3}, {0, 1, 2, 3}, 0, true},
        {"compact levels are 28 wide", rows({0, 1, 1, 0}, 2, 3), 14, 0, true, {0, 1, 2, 3}, {0, 1, 2, 0}, 0, true},
        {"compact 13 is no level", rows({0, 1, 1, 0}, 2, 3), 13, 0, true, {0, 1, 2, 3}, {0, 1, 1, 0}, 0, false},
        {"the very top is depth 0", rows({0, 1, 1}, 2, 3), 200, -70, false, {2, 0, 1}, {0, 0, 1}, -10, true},
        {"left stops at 0 and keeps the shape", rows({0, 1, 2}, 1, 3), -200, 0, false, {0, 1, 2}, {0, 0, 1}, 0, true},
        // Dropped between a row and its child: the child can hang at most one
        // level below the block's last row.
        {"child clamped below the block", rows({0, 1, 2, 0}, 3, 4), 0, -30, false, {0, 1, 3, 2}, {0, 1, 0, 1}, 0, true},
        {"child one level deeper keeps its depth", rows({0, 1, 2, 1}, 3, 4), 0, -30, false, {0, 1, 3, 2}, {0, 1, 1, 2}, 0, true},
    };
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        const MoveStep step = moveStep(c.start, c.dx, c.dy, c.compact);
        EXPECT_EQ(step.order, c.order);
        EXPECT_EQ(step.depths, c.depths);
        EXPECT_DOUBLE_EQ(step.lift, c.lift);
        EXPECT_EQ(step.changed, c.changed);
    }
}

TEST(OutlineMove, RowsWithoutHeightCountAsNothing)
{
    MoveStart s = rows({0, 0, 0}, 0, 1);
    // The third row counts as height zero, so the slots after row 1 and after row 2 sit at the
    // same offset. At dy 30 the earlier of the two is taken, which gives order 1, 0, 2.
    s.heights = {30, 30}; // the last row had no box
    const MoveStep step = moveStep(s, 0, 30, false);
    EXPECT_EQ(step.order, (QList<int>{1, 0, 2}));
}

} // namespace
