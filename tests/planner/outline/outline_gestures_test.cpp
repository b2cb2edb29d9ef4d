/*
 * Tests the outline's gestures through OutlineHarness: drag and long-press selection, the row
 * menu's copy and delete, swipes that indent, grip presses and moves, and carrying yesterday's
 * open to-dos into today. Each test sets the day's list as text and drives `h.state`'s gestures,
 * gripMove, selection, edits and history. It then reads back the text, the selection range, the
 * menu, haptic ticks and rebuilt rows. What the outline defers, such as showing the menu or giving
 * back the caret, only shows after `h.settle()`. `history().unundo(false)` undoes and
 * `unundo(true)` redoes, as the carry test shows.
 */
#include "outline_harness.h"
#include "planner/outline/outline_carry.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using namespace ovrin;
using ovrin::testing::OutlineHarness;

namespace {

using Range = std::optional<std::pair<int, int>>;
// Builds an expected inclusive first/last row range in the same type that `selection().range()`
// returns.
Range rows(int first, int last) { return std::make_pair(first, last); }

// Six open to-dos at depth 0, r0 to r5.
const char *sixRows = "- [ ] r0\n- [ ] r1\n- [ ] r2\n- [ ] r3\n- [ ] r4\n- [ ] r5\n";

TEST(OutlineDragSelect, MouseDragSelectsFromWhereItBegan)
{
    OutlineHarness h;
    h.set(sixRows);
    // A mouse press with only the primary button, away from the grip.
    h.state->gestures().pointerDown(5, true, true);
    h.state->gestures().dragTo(5);
    EXPECT_FALSE(h.state->selection().range()) << "inside one row the drag is the field's";
    h.state->gestures().dragTo(4);
    h.state->gestures().dragTo(2);
    EXPECT_EQ(h.state->selection().range(), rows(2, 5));
    // The anchor is the id of the row where the drag began, so the range grows back up from row 5.
    EXPECT_EQ(h.state->selection().anchor(), h.id(5));
    EXPECT_TRUE(h.state->gestures().selectingRows());
    EXPECT_TRUE(h.rows);

    h.state->gestures().endDrag();
    EXPECT_FALSE(h.state->gestures().selectingRows());
    h.settle();
    EXPECT_EQ(h.state->selection().range(), rows(2, 5));
}

TEST(OutlineDragSelect, OnlyThePrimaryMouseButtonAwayFromTheGripStartsIt)
{
    struct Case
    {
        const char *name;
        bool mouse;
        bool primaryOnly;
        bool grip;
    };
    // Each case breaks one condition: a button other than the primary, a touch, or a grip held
    // down. None of them selects rows.
    for (const Case &c : {Case{"right or middle button", true, false, false}, Case{"touch", false, true, false},
                          Case{"grip held", true, true, true}}) {
        SCOPED_TRACE(c.name);
        OutlineHarness h;
        h.set(sixRows);
        if (c.grip)
            h.state->gripMove().gripDown();
        h.state->gestures().pointerDown(1, c.mouse, c.primaryOnly);
        h.state->gestures().dragTo(3);
        EXPECT_FALSE(h.state->selection().range());
    }
}

TEST(OutlineLongPress, SelectsExtendsAndShowsTheMenuAfterTheFrame)
{
    OutlineHarness h;
    h.set(sixRows);
    h.state->gestures().longPress(1);
    EXPECT_EQ(h.state->selection().range(), rows(1, 1));
    // One haptic tick when the long press selects.
    EXPECT_EQ(h.haptics, 1);
    h.state->gestures().dragTo(3);
    EXPECT_EQ(h.state->selection().range(), rows(1, 3));
    h.state->gestures().longPressEnd();
    // The menu waits for a frame after the press ends, so it is absent until `settle`.
    EXPECT_FALSE(h.menu);
    h.settle();
    EXPECT_EQ(h.menu, rows(1, 3));

    // A new long press hides the menu before it selects.
    h.state->gestures().longPress(4);
    EXPECT_FALSE(h.menu);
    EXPECT_EQ(h.state->selection().range(), rows(4, 4));

    OutlineHarness empty;
    empty.settle();
    // A long press on no row selects nothing and gives no tick.
    empty.state->gestures().longPress(std::nullopt);
    EXPECT_FALSE(empty.state->selection().range());
    EXPECT_EQ(empty.haptics, 0);
}

TEST(OutlineMenu, CopyWritesListTextFromTheShallowestRowAndClears)
{
    OutlineHarness h;
    h.set("- [ ] p\n  - [ ] a\n    - [x] b\n  - [ ] c\n");
    h.state->selection().select(1, 3);
    h.state->gestures().showMenu();
    h.state->gestures().menuCopy();
    // The rows are written relative to the shallowest one: a goes from depth 1 to 0 and b from 2
    // to 1. Selection and menu are cleared.
    EXPECT_EQ(h.written, "- [ ] a\n  - [x] b\n- [ ] c\n");
    EXPECT_FALSE(h.state->selection().range());
    EXPECT_FALSE(h.menu);
}

TEST(OutlineMenu, DeleteIsOneUndoStepWithTheSelection)
{
    OutlineHarness h;
    h.set(sixRows);
    h.state->selection().select(1, 2);
    h.state->gestures().showMenu();
    h.state->gestures().menuDelete();
    h.settle();
    EXPECT_EQ(h.text(), "- [ ] r0\n- [ ] r3\n- [ ] r4\n- [ ] r5\n");
    EXPECT_FALSE(h.menu);
    // After the delete no row holds the caret.
    EXPECT_FALSE(h.where()) << "no row is focused";
    EXPECT_TRUE(h.state->history().unundo(false));
    // One undo brings back both rows and the range 1..2.
    EXPECT_EQ(h.text(), sixRows);
    EXPECT_EQ(h.state->selection().range(), rows(1, 2));
}

TEST(OutlineSwipe, ShiftsTheSubtreeAndIndentsOnRelease)
{
    OutlineHarness h;
    h.set("- [ ] a\n- [ ] b\n  - [ ] b1\n- [ ] c\n");
    // Swiping b also moves its child b1.
    h.state->gestures().swipeStart(1, true);
    h.state->gestures().swipeUpdate(30);
    EXPECT_EQ(h.haptics, 0);
    // The updates add up: 30 gives no tick, and 30 + 25 = 55 crosses the indent threshold and
    // ticks once.
    h.state->gestures().swipeUpdate(25);
    EXPECT_EQ(h.haptics, 1) << "crossing the threshold ticks";
    h.rebuild();
    EXPECT_EQ(h.built[0].shift, 0);
    EXPECT_EQ(h.built[1].shift, 55);
    EXPECT_EQ(h.built[2].shift, 55);
    EXPECT_EQ(h.built[3].shift, 0);
    // 55 + 20 = 75, but the shift stops at 60.
    h.state->gestures().swipeUpdate(20);
    h.rebuild();
    EXPECT_EQ(h.built[1].shift, 60);

    h.state->gestures().swipeEnd();
    h.settle();
    // Release indents b and b1 one level as one undo step, and the shift goes back to 0.
    EXPECT_EQ(h.text(), "- [ ] a\n  - [ ] b\n    - [ ] b1\n- [ ] c\n");
    EXPECT_EQ(h.state->history().undoDepth(), 1);
    EXPECT_EQ(h.built[1].shift, 0);
}

TEST(OutlineSwipe, ShortOrRefusedSwipesChangeNothing)
{
    struct Case
    {
        const char *name;
        int row;
        bool onRow;
        double dx;
        double shift;
    };
    // A left swipe of 39 follows the finger but is too short to outdent. The first row cannot
    // nest, so 55 shows as 12; outdenting at depth 0 shows -20 as -5. A swipe that starts off a
    // row moves nothing. None of these changes the text or the history.
    const QList<Case> cases = {
        {"left 39", 1, true, -39, -39},
        {"the first row resists", 0, true, 55, 12},
        {"outdent at depth 0 resists", 0, true, -20, -5},
        {"from the ghost row", 2, false, 55, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OutlineHarness h;
        h.set("- [ ] a\n  - [ ] b\n- [ ] c\n");
        h.state->gestures().swipeStart(c.row, c.onRow);
        h.state->gestures().swipeUpdate(c.dx);
        h.rebuild();
        EXPECT_EQ(h.built[c.row].shift, c.shift);
        h.state->gestures().swipeEnd();
        h.settle();
        EXPECT_EQ(h.text(), "- [ ] a\n  - [ ] b\n- [ ] c\n");
        EXPECT_EQ(h.state->history().undoDepth(), 0);
    }
}

TEST(OutlineGrip, PressAndReleaseGivesTheCaretBack)
{
    OutlineHarness h;
    h.set(sixRows);
    // The caret sits at row 2, offset 1.
    h.caret(2, 1);
    h.state->gripMove().gripDown();
    // Pressing the grip selects the row it belongs to.
    EXPECT_EQ(h.state->selection().range(), rows(2, 2));
    h.state->gripMove().gripUp();
    h.settle();
    EXPECT_FALSE(h.state->selection().range());
    // Releasing without a move clears the selection and puts the caret back where it was.
    EXPECT_EQ(h.where(), std::make_pair(2, 1));
}

TEST(OutlineGrip, MovingAFamilyIsOneUndoStep)
{
    OutlineHarness h;
    h.set("- [ ] p\n  - [ ] c1\n  - [ ] c2\n- [ ] n\n- [ ] z\n");
    const int parent = h.id(0);
    h.state->selection().select(0, 0);
    h.state->gestures().showMenu();
    h.state->gripMove().gripDown();
    // One height of 30 per row. Starting the move hides the menu.
    h.state->gripMove().moveStart(QList<double>(5, 30.0), false);
    EXPECT_FALSE(h.menu) << "the menu steps aside during the move";
    h.state->gripMove().moveUpdate(0, 20);
    // 20 + 10 = 30, one row's height, so the family of three moves below n as it goes, but is not
    // yet recorded.
    h.state->gripMove().moveUpdate(0, 10);
    EXPECT_EQ(h.text(), "- [ ] n\n- [ ] p\n  - [ ] c1\n  - [ ] c2\n- [ ] z\n");
    EXPECT_EQ(h.state->history().undoDepth(), 0) << "the history waits for the end";
    h.rebuild();
    EXPECT_EQ(h.built[1].lift, 0);
    h.state->gripMove().moveUpdate(0, 5);
    h.rebuild();
    // Past the exact row, the 5 px left over lifts p (row 1) and c2 (row 3) by 5, and not n (row
    // 0).
    EXPECT_EQ(h.built[1].lift, 5);
    EXPECT_EQ(h.built[3].lift, 5);
    EXPECT_EQ(h.built[0].lift, 0);

    h.state->gripMove().moveEnd();
    h.settle();
    EXPECT_EQ(h.state->history().undoDepth(), 1);
    // The move is one undo step, and the menu comes back on p's new row.
    EXPECT_EQ(h.menu, rows(1, 1)) << "the menu comes back at the new place";
    EXPECT_EQ(h.built[1].lift, 0);

    h.state->selection().unselect();
    // The undo also brings back the selection anchored on p's id.
    EXPECT_TRUE(h.state->history().unundo(false));
    EXPECT_EQ(h.text(), "- [ ] p\n  - [ ] c1\n  - [ ] c2\n- [ ] n\n- [ ] z\n");
    EXPECT_EQ(h.state->selection().anchor(), parent);
    EXPECT_EQ(h.state->selection().range(), rows(0, 0));
}

TEST(OutlineGrip, AMoveThatEndsWhereItBeganRecordsNothing)
{
    OutlineHarness h;
    h.set(sixRows);
    h.state->selection().select(1, 1);
    h.state->gripMove().moveStart(QList<double>(6, 30.0), false);
    // Down one row and back again, so the end finds the rows in their first order.
    h.state->gripMove().moveUpdate(0, 30);
    h.state->gripMove().moveUpdate(0, -30);
    h.notified = 0;
    h.state->gripMove().moveEnd();
    EXPECT_EQ(h.text(), sixRows);
    EXPECT_EQ(h.state->history().undoDepth(), 0);
    EXPECT_EQ(h.notified, 0);
}

TEST(OutlineGrip, ADayReloadedUnderTheMoveIsLeftAlone)
{
    OutlineHarness h;
    h.set(sixRows);
    h.state->selection().select(0, 0);
    h.state->gripMove().moveStart(QList<double>(6, 30.0), false);
    h.state->gripMove().moveUpdate(0, 30);
    // A pull brings the same number of rows as new items.
    const QString pulled = "- [ ] p0\n- [ ] p1\n- [ ] p2\n- [ ] p3\n- [ ] p4\n- [ ] p5\n";
    // New items with the same row count replace the day's list in the middle of the move.
    h.items() = parseItems(pulled);
    // The move does not reorder the reloaded items, and its end records and notifies nothing.
    h.state->gripMove().moveUpdate(0, 60);
    EXPECT_EQ(h.text(), pulled);
    h.notified = 0;
    h.state->gripMove().moveEnd();
    EXPECT_EQ(h.text(), pulled);
    EXPECT_EQ(h.state->history().undoDepth(), 0);
    EXPECT_EQ(h.notified, 0);
}

// Gives the harness's day before as `yesterday`. `before()` is a reference into the store, so
// tests can edit that day directly.
class OutlineCarry : public ::testing::Test
{
protected:
    OutlineHarness h;
    QDate yesterday = h.date.addDays(-1);
    QList<Item> &before() { return h.store.day(yesterday).items; }
    void yesterdayHolds(const QString &list)
    {
        before() = parseItems(list);
        h.settle();
    }
};

TEST_F(OutlineCarry, OfferCountsToDosAndPreviewsTheFirstThree)
{
    // Only unchecked rows count. The preview puts the heading in front of the to-do: "Work · mail
    // Ann".
    yesterdayHolds("- Work\n  - [ ] mail Ann\n  - [x] call Bob\n");
    auto offer = h.state->edits().carryOffer();
    ASSERT_TRUE(offer);
    EXPECT_EQ(carryCount(*offer), 1);
    EXPECT_EQ(carryPreview(*offer), "Work · mail Ann");

    // Five to-dos preview the first three and an ellipsis; exactly three show no ellipsis.
    yesterdayHolds("- [ ] a\n- [ ] b\n- [ ] c\n- [ ] d\n- [ ] e\n");
    EXPECT_EQ(carryPreview(*h.state->edits().carryOffer()), "a · b · c …");
    yesterdayHolds("- [ ] a\n- [ ] b\n- [ ] c\n");
    EXPECT_EQ(carryPreview(*h.state->edits().carryOffer()), "a · b · c");

    // A past day, or a day with rows, is offered nothing.
    h.clock.set(QDateTime(h.date.addDays(1), QTime(8, 0)));
    EXPECT_FALSE(h.state->edits().carryOffer());
    h.clock.set(QDateTime(h.date, QTime(23, 0)));
    EXPECT_TRUE(h.state->edits().carryOffer());
    h.set("- [ ] mine\n");
    EXPECT_FALSE(h.state->edits().carryOffer());
}

TEST_F(OutlineCarry, MoveTakesTheRowsAndUndoGivesThemBack)
{
    yesterdayHolds("- Work\n  - [ ] mail Ann\n  - [x] call Bob\n");
    const QList<Item> original = before();
    // `true` moves: today gets Work and its open to-do, and yesterday keeps Work and the done row.
    ASSERT_TRUE(h.state->edits().carry(*h.state->edits().carryOffer(), true));
    h.settle();
    EXPECT_EQ(h.text(), "- Work\n  - [ ] mail Ann\n");
    EXPECT_EQ(h.where(), std::make_pair(-1, 0));
    EXPECT_EQ(formatItems(before()), "- Work\n  - [x] call Bob\n");

    // One undo must not lose the to-dos from both days.
    EXPECT_TRUE(h.state->history().unundo(false));
    EXPECT_TRUE(h.items().isEmpty());
    ASSERT_EQ(before().size(), original.size());
    for (qsizetype i = 0; i < original.size(); ++i) {
        EXPECT_EQ(before()[i].id, original[i].id);
        EXPECT_EQ(before()[i].text, original[i].text);
    }

    // Redo carries again and gives the same result on both days.
    EXPECT_TRUE(h.state->history().unundo(true));
    EXPECT_EQ(h.text(), "- Work\n  - [ ] mail Ann\n");
    EXPECT_EQ(formatItems(before()), "- Work\n  - [x] call Bob\n");
}

TEST_F(OutlineCarry, UndoPutsTheRowsBackBesideWhatTheDayBeforeGotSince)
{
    yesterdayHolds("- Work\n  - [ ] mail Ann\n  - [x] call Bob\n");
    h.state->edits().carry(*h.state->edits().carryOffer(), true);
    // A row yesterday gets after the carry stays after the rows the undo puts back.
    before().append(Item(QStringLiteral("later")));
    EXPECT_TRUE(h.state->history().unundo(false));
    EXPECT_TRUE(h.items().isEmpty());
    EXPECT_EQ(formatItems(before()), "- Work\n  - [ ] mail Ann\n  - [x] call Bob\n- [ ] later\n");
}

TEST_F(OutlineCarry, CopyLeavesTheDayBeforeAndALateAnswerFindsRows)
{
    const QString list = "- Work\n  - [ ] mail Ann\n  - [x] call Bob\n";
    yesterdayHolds(list);
    const CarryOver offer = *h.state->edits().carryOffer();
    // `false` copies: yesterday's list stays as it was.
    ASSERT_TRUE(h.state->edits().carry(offer, false));
    EXPECT_EQ(h.text(), "- Work\n  - [ ] mail Ann\n");
    EXPECT_EQ(formatItems(before()), list);

    // Typed into while the dialog was open: nothing is carried.
    h.state->history().unundo(false);
    h.set("- [ ] typed\n");
    // With today now holding a typed row, the stale offer carries nothing, returns false and
    // changes neither day.
    EXPECT_FALSE(h.state->edits().carry(offer, true));
    EXPECT_EQ(h.text(), "- [ ] typed\n");
    EXPECT_EQ(formatItems(before()), list);
}

} // namespace
