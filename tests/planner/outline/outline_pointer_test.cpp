/*
 * Drives the Outline widget with real Qt mouse, touch and context-menu events and checks what its
 * OutlineState and the store end up with. It covers row selection by drag and by long press, taps
 * on text and on boxes, the row's text menu, swipes that indent, grip moves, and the box that
 * carries open to-dos over from the day before. Each test opens a day with open(), sends events,
 * and calls settle() so queued work runs before the checks. Timed gestures are stepped with the
 * fixture's clock instead of real waiting.
 */
#include "journal/grammar/markdown.h"
#include "journal/store/store.h"
#include "kit/controls/press.h"
#include "kit/text/i18n.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "outline_widget_testing.h"
#include "planner/outline/outline.h"
#include "planner/outline/outline_carry.h"
#include "planner/outline/outline_grip.h"
#include "support/printers.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

QPointingDevice *touchScreen()
{
    // Made on first use and shared by every test, so the run registers only one touch device.
    static QPointingDevice *device = QTest::createTouchDevice();
    return device;
}

// The outline is a child of page, so replacing page in a later open() also deletes the old view
// through Qt's parent ownership.
class OutlinePointer : public test::OutlineWidgetTest
{
protected:
    // A page that takes the focus on a click, as the app's pages do.
    std::unique_ptr<QWidget> page;
    Outline *view = nullptr;

    void open(const QString &list)
    {
        // The items go into the store before the Outline is made, so its first build already has
        // them.
        store.day(date).items = parseItems(list);
        page = std::make_unique<QWidget>();
        page->setFocusPolicy(Qt::ClickFocus);
        view = new Outline(store, 26, date, page.get());
        // Both get a real size so rows have geometry. show and activateWindow let the focus checks
        // mean something.
        page->resize(700, 600);
        view->resize(700, 600);
        page->show();
        page->activateWindow();
        settle();
    }
    int id(int index) { return store.day(date).items[index].id; }
    // Looks the row up by the id now at that index, so after rows are inserted the same index
    // names a different row.
    RowField *field(int index) { return view->fieldOf(id(index)); }
    // The middle of a row's text, in the outline's coordinates.
    QPoint middle(int index) { return field(index)->geometry().center(); }
    OutlineState &state() { return view->state(); }
};

const char *sixRows = "- [ ] r0\n- [ ] r1\n- [ ] r2\n- [ ] r3\n- [ ] r4\n- [ ] r5\n";

TEST_F(OutlinePointer, MouseDragSelectsRowsOnceItLeavesTheRow)
{
    open(sixRows);
    RowField *start = field(1);
    const QPoint text = start->rect().center();
    // 13 px past the box's right edge lands in the row's text; the tap test uses the same point.
    QTest::mousePress(start, Qt::LeftButton, {}, QPoint(int(start->markRect().right()) + 13, text.y()));
    QTest::mouseMove(start, text);
    EXPECT_FALSE(state().selection().range()) << "inside one row the drag selects text";
    EXPECT_FALSE(start->row()->value().collapsed());
    QTest::mouseRelease(start, Qt::LeftButton, {}, text);

    RowField *five = field(5);
    QTest::mousePress(five, Qt::LeftButton, {}, five->rect().center());
    // The move goes to the field where the press began, so the target in outline coordinates is
    // mapped into that field's frame.
    QTest::mouseMove(five, five->mapFrom(view, middle(2)));
    // The range runs from row 2 to row 5 and keeps the pressed row as its anchor.
    EXPECT_EQ(state().selection().range(), std::make_pair(2, 5));
    EXPECT_EQ(state().selection().anchor(), id(5));
    QTest::mouseRelease(five, Qt::LeftButton, {}, five->mapFrom(view, middle(2)));
    settle();
    EXPECT_TRUE(view->hasFocus()) << "the rows take the keys";
    // Once the rows take the keys, the row's own text is left with no selection, either collapsed
    // or not valid at all.
    EXPECT_TRUE(five->row()->value().collapsed() || !five->row()->value().valid());

    // Below the last row, the selection ends on the last item, not the ghost row.
    RowField *three = field(3);
    QTest::mousePress(three, Qt::LeftButton, {}, three->rect().center());
    // A point well below the outline's bottom, past every row and the ghost row.
    QTest::mouseMove(three, three->mapFrom(view, QPoint(100, view->height() + 80)));
    EXPECT_EQ(state().selection().range(), std::make_pair(3, 5));
    QTest::mouseRelease(three, Qt::LeftButton);
    settle();

    // Cleared first, so the right-button check starts from no selection.
    state().selection().unselect();
    RowField *one = field(1);
    QTest::mousePress(one, Qt::RightButton, {}, one->rect().center());
    QTest::mouseMove(one, one->mapFrom(view, middle(4)));
    QTest::mouseRelease(one, Qt::RightButton);
    EXPECT_FALSE(state().selection().range());
}

TEST_F(OutlinePointer, LongPressSelectsAndItsMenuCopies)
{
    open("- [ ] p\n  - [ ] a\n    - [x] b\n  - [ ] c\n");
    // A touch held on a row selects nothing until the long-press time passes on the fixture's
    // clock.
    QTest::touchEvent(view, touchScreen()).press(0, middle(1));
    EXPECT_FALSE(state().selection().range());
    clock.advance(OutlineGestures::longPressMs);
    EXPECT_EQ(state().selection().range(), std::make_pair(1, 1));
    QTest::touchEvent(view, touchScreen()).move(0, middle(3));
    EXPECT_EQ(state().selection().range(), std::make_pair(1, 3));
    QTest::touchEvent(view, touchScreen()).release(0, middle(3));
    settle();
    ASSERT_TRUE(view->menu());
    EXPECT_TRUE(view->menu()->isVisible());
    EXPECT_EQ(view->menu()->actions()[0].label, l10n().outlineCarryCopy());
    EXPECT_EQ(view->menu()->actions()[1].label, l10n().outlineDelete());

    OutlineMenu *menu = view->menu();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->buttonRect(0).center());
    settle();
    // Copied depths are relative to the first selected row: a at depth 1 is written at depth 0 and
    // b one level under it.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "- [ ] a\n  - [x] b\n- [ ] c\n");
    EXPECT_FALSE(state().selection().range());
    EXPECT_FALSE(view->menu());
}

TEST_F(OutlinePointer, ATapPutsTheCaretWhereItLandsOrTicksTheBox)
{
    open(sixRows);
    RowField *two = field(2);
    // The start of row 2's text in outline coordinates, because touch events go to the outline and
    // not to the field.
    const QPoint start = two->mapTo(view, QPoint(int(two->markRect().right()) + 13, two->height() / 2));
    QTest::touchEvent(view, touchScreen()).press(0, start);
    QTest::touchEvent(view, touchScreen()).release(0, start);
    settle();
    EXPECT_TRUE(field(2)->hasFocus());
    // The tap at the text's start gives offset 0.
    EXPECT_EQ(field(2)->row()->value().extent, 0);
    EXPECT_FALSE(state().selection().range());

    const QPoint box = field(4)->mapTo(view, field(4)->markRect().center().toPoint());
    QTest::touchEvent(view, touchScreen()).press(0, box);
    QTest::touchEvent(view, touchScreen()).release(0, box);
    settle();
    EXPECT_TRUE(store.day(date).items[4].done);
}

// The row's text menu: only on an awake row's text, and its paste and undo
// reach the outline first, as their keys do.
TEST_F(OutlinePointer, ARightClickOnAnAwakeRowOpensItsTextMenu)
{
    open(sixRows);
    const auto rightClick = [](RowField *f, QPoint at) {
        // Sent straight to the field; the returned menu is the QMenu the field made, or null when
        // it made none.
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, f->mapToGlobal(at));
        QApplication::sendEvent(f, &e);
        return f->findChild<QMenu *>();
    };
    const auto choose = [this](QMenu *menu, const QString &label) {
        for (QAction *a : menu->actions())
            if (a->text().section(u'\t', 0, 0) == label && a->isEnabled())
                a->trigger();
        menu->close();
        settle();
    };
    RowField *two = field(2);
    const QPoint text(int(two->markRect().right()) + 20, two->height() / 2);
    // Before a click the row is asleep and makes no menu.
    EXPECT_FALSE(rightClick(two, text)) << "asleep";
    QTest::mouseClick(two, Qt::LeftButton, {}, text);
    settle();
    EXPECT_FALSE(rightClick(two, two->markRect().center().toPoint())) << "on the box";

    // A two-line list on the clipboard: the menu's paste inserts it as rows after row 2, as the
    // paste key does.
    QGuiApplication::clipboard()->setText("- [ ] x\n- [ ] y\n");
    QMenu *menu = rightClick(two, text);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    QStringList labels;
    for (QAction *a : menu->actions())
        labels << (a->isSeparator() ? QStringLiteral("-") : a->text().section(u'\t', 0, 0));
    const AppLocalizations &l = l10n();
    EXPECT_EQ(labels, QStringList({l.textMenuUndo(), l.textMenuRedo(), "-", l.textMenuCut(), l.textMenuCopy(),
                                   l.textMenuPaste(), l.textMenuDelete(), "-", l.textMenuSelectAll()}));
    choose(menu, l.textMenuPaste());
    EXPECT_EQ(this->text(), "- [ ] r0\n- [ ] r1\n- [ ] r2\n- [ ] x\n- [ ] y\n- [ ] r3\n- [ ] r4\n- [ ] r5\n");

    // After the paste, index 4 is the row "y".
    RowField *y = field(4);
    ASSERT_TRUE(y->inputs().awake) << "the caret went to the last pasted row";
    choose(rightClick(y, QPoint(int(y->markRect().right()) + 20, y->height() / 2)), l.textMenuUndo());
    // One menu undo takes back the whole paste.
    EXPECT_EQ(this->text(), sixRows);
}

TEST_F(OutlinePointer, ATouchThatMovesAwayFirstSelectsNothing)
{
    open(sixRows);
    QTest::touchEvent(view, touchScreen()).press(0, middle(2));
    // Moving one row height away before the long-press time passes lets the timer select nothing.
    QTest::touchEvent(view, touchScreen()).move(0, middle(2) + QPoint(0, 30));
    clock.advance(OutlineGestures::longPressMs);
    QTest::touchEvent(view, touchScreen()).release(0, middle(2) + QPoint(0, 30));
    settle();
    EXPECT_FALSE(state().selection().range());
}

TEST_F(OutlinePointer, SwipeDrawsTheRowAlongAndIndentsOnRelease)
{
    open(sixRows);
    const int x = field(1)->x();
    const QPoint at = middle(1);
    QTest::touchEvent(view, touchScreen()).press(0, at);
    QTest::touchEvent(view, touchScreen()).move(0, at + QPoint(30, 0));
    QTest::touchEvent(view, touchScreen()).move(0, at + QPoint(55, 0));
    // While the finger moves, only the touched row follows it sideways; its neighbour stays put.
    EXPECT_EQ(field(1)->x(), x + 55);
    EXPECT_EQ(field(2)->x(), x);
    QTest::touchEvent(view, touchScreen()).release(0, at + QPoint(55, 0));
    settle();
    // On release, 55 px indents r1 one level and the row returns to its place.
    EXPECT_EQ(text(), "- [ ] r0\n  - [ ] r1\n- [ ] r2\n- [ ] r3\n- [ ] r4\n- [ ] r5\n");
    EXPECT_EQ(field(1)->x(), x);
}

TEST_F(OutlinePointer, TheGripMovesRowsAfterOnePixelOfMouseOrTwelveOfTouch)
{
    open("- [ ] p\n  - [ ] c1\n  - [ ] c2\n- [ ] n\n- [ ] z\n");
    // A caret in row 0 at offset 1 shows the grip; the check after the move expects that same
    // offset back.
    state().focus(id(0), 1);
    settle();
    OutlineGrip *grip = view->grip();
    ASSERT_TRUE(grip->isVisible());
    const QPoint at = grip->rect().center();
    QTest::mousePress(grip, Qt::LeftButton, {}, at);
    // Pressing the grip selects the caret's row as a block before any move.
    EXPECT_EQ(state().selection().range(), std::make_pair(0, 0));
    QTest::mouseMove(grip, at + QPoint(0, 1));
    EXPECT_TRUE(state().gripMove().movingRows());
    // A move of one row height plus the starting pixel; p's children c1 and c2 travel with it.
    QTest::mouseMove(grip, at + QPoint(0, 1 + field(0)->height()));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, at + QPoint(0, 1 + field(0)->height()));
    settle();
    EXPECT_FALSE(state().gripMove().movingRows());
    EXPECT_EQ(text(), "- [ ] n\n- [ ] p\n  - [ ] c1\n  - [ ] c2\n- [ ] z\n");
    // The whole move is one undo entry.
    EXPECT_EQ(state().history().undoDepth(), 1);
    EXPECT_FALSE(state().selection().range()) << "the caret goes back into its row";
    // p is now at index 1, and the caret returns to it at its old offset.
    EXPECT_TRUE(field(1)->hasFocus());
    EXPECT_EQ(field(1)->row()->value().extent, 1);

    // Outline coordinates, since touch goes to the outline.
    const QPoint g = grip->geometry().center();
    QTest::touchEvent(view, touchScreen()).press(0, g);
    // A 12 px touch move does not start moving rows; 13 px does.
    QTest::touchEvent(view, touchScreen()).move(0, g + QPoint(0, 12));
    EXPECT_FALSE(state().gripMove().movingRows());
    QTest::touchEvent(view, touchScreen()).move(0, g + QPoint(0, 13));
    EXPECT_TRUE(state().gripMove().movingRows());
    QTest::touchEvent(view, touchScreen()).release(0, g + QPoint(0, 13));
    EXPECT_FALSE(state().gripMove().movingRows());
}

TEST_F(OutlinePointer, TheCarryBoxAsksAndMoves)
{
    // Set before open() so the outline sees the day before when it first builds.
    store.day(date.addDays(-1)).items = parseItems("- Work\n  - [ ] mail Ann\n  - [x] call Bob\n");
    open("");
    CarryBox *box = view->carryBox();
    ASSERT_TRUE(box);
    // The title counts the one open to-do and names the day before's date.
    EXPECT_EQ(box->title()->text(), l10n().outlineCarryTitle(1, weekdayDayMonthShort(date.addDays(-1))));
    // The preview joins the open to-do's parent and its text; the done to-do is left out.
    EXPECT_EQ(box->preview()->text(), "Work · mail Ann");
    EXPECT_LT(box->geometry().bottom(), view->fieldOf(OutlineRow::ghostId)->geometry().top());

    Press *carry = box->button();
    QTest::mouseClick(carry, Qt::LeftButton, {}, carry->faceRect().center().toPoint());
    settle();
    Press *move = nullptr;
    // The confirm button is found by its accessible name among the window's visible Press widgets.
    for (Press *p : view->window()->findChildren<Press *>())
        if (p->accessibleName() == l10n().outlineCarryMove() && p->isVisible())
            move = p;
    ASSERT_TRUE(move);
    QTest::mouseClick(move, Qt::LeftButton, {}, move->faceRect().center().toPoint());
    settle();
    EXPECT_EQ(text(), "- Work\n  - [ ] mail Ann\n");
    // The open to-do moves with a copy of its parent, and the done child stays under the parent on
    // the day before.
    EXPECT_EQ(formatItems(store.day(date.addDays(-1)).items), "- Work\n  - [x] call Bob\n");
    EXPECT_FALSE(view->carryBox());
    // After the move the box is gone and the caret waits in the ghost row.
    EXPECT_TRUE(view->fieldOf(OutlineRow::ghostId)->hasFocus());
}

TEST_F(OutlinePointer, AnEmptyPastDayOffersNothing)
{
    store.day(date.addDays(-1)).items = parseItems("- [ ] open\n");
    // The clock is on the day after date, so the shown day is itself in the past; no carry box
    // appears even though the day before it has an open to-do.
    clock.set(QDateTime(date.addDays(1), QTime(9, 0)));
    open("");
    EXPECT_FALSE(view->carryBox());
}

} // namespace
