#include "journal/grammar/markdown.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "kit/motion/motion.h"
#include "kit/text/field_history.h"
#include "kit/text/idle_slices.h"
#include "kit/theme.h"
#include "outline_widget_testing.h"
#include "planner/outline/outline.h"
#include "planner/outline/outline_page.h"
#include "shell/nav.h"
#include "support/printers.h"
#include "support/widgets.h"

#include <QApplication>
#include <functional>
#include <QClipboard>
#include <QCursor>
#include <QWindow>
#include <QInputMethodEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

class OutlineView : public test::OutlineWidgetTest
{
protected:
    std::unique_ptr<Outline> view;

    void open(const QString &list, int width = 700)
    {
        store.day(date).items = parseItems(list);
        view = std::make_unique<Outline>(store, 26, date);
        view->resize(width, 600);
        view->show();
        view->activateWindow();
        settle();
    }
    // Long work goes in parts, each a frame apart on the clock: a long paste
    // is read, then its rows are built.
    void settleParts()
    {
        for (int i = 0; i < 1000 && (view->state().edits().pasting() ||
                                     view->state().builtLimit() != OutlineState::everyRow); ++i) {
            for (int k = 0; k < 3; ++k)
                QApplication::processEvents();
            clock.advance(theme::frameMs);
        }
        settle();
    }
    RowField *ghost() { return view->fieldOf(OutlineRow::ghostId); }
    RowField *field(int index) { return view->fieldOf(store.day(date).items[index].id); }
};

TEST_F(OutlineView, TypingIntoTheDay)
{
    open({});
    ASSERT_NE(ghost(), nullptr);
    EXPECT_TRUE(ghost()->inputs().hint);
    QTest::mouseClick(ghost(), Qt::LeftButton, {}, QPoint(120, 15));
    RowField *typed = ghost();
    QTest::keyClicks(typed, "buy milk");
    EXPECT_EQ(text(), "- [ ] buy milk\n");
    EXPECT_FALSE(ghost()->inputs().hint);
    EXPECT_NE(ghost(), typed);

    for (int i = 0; i < 5; ++i)
        QTest::keyClick(typed, Qt::Key_Left);
    QTest::keyClick(typed, Qt::Key_Return);
    settle();
    EXPECT_EQ(text(), "- [ ] buy\n- [ ]  milk\n");
    RowField *second = field(1);
    ASSERT_TRUE(second && second->hasFocus());
    QTest::keyClick(second, Qt::Key_Tab);
    QTest::keyClick(second, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(text(), "- [ ] buy\n  - [x]  milk\n");
    EXPECT_TRUE(second->inputs().done);
    EXPECT_EQ(second->inputs().depth, 1);
    // Rows below the line they follow, each as tall as its text.
    EXPECT_EQ(field(0)->geometry().bottom() + 1, second->geometry().top());
    EXPECT_EQ(ghost()->geometry().top(), second->geometry().bottom() + 1);
}

TEST_F(OutlineView, ARemovedRowsFieldOutlivesItsOwnKeyHandler)
{
    open("- [ ] a\n- [ ] \n");
    RowField *empty = field(1);
    QTest::mouseClick(empty, Qt::LeftButton, {}, QPoint(80, 15));
    ASSERT_TRUE(empty->hasFocus());
    QPointer<RowField> gone(empty);
    QTest::keyClick(empty, Qt::Key_Backspace);
    EXPECT_EQ(text(), "- [ ] a\n");
    EXPECT_FALSE(gone.isNull()); // deleted later, not inside keyPressEvent
    EXPECT_EQ(gone->row(), nullptr);
    settle();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_TRUE(field(0)->hasFocus());
}

TEST_F(OutlineView, AnAsleepRowWakesWhereItWasClickedWithItsLinesKept)
{
    const QString words = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu");
    open("- [ ] " + words + "\n", 360);
    RowField *row = field(0);
    ASSERT_FALSE(row->inputs().awake);
    EXPECT_EQ(row->focusPolicy(), Qt::NoFocus);
    const int lines = row->lineCount();
    const int height = row->height();
    ASSERT_GT(lines, 1);
    const QPointF origin = row->markRect().topRight() + QPointF(row->look().gap, 0);
    const QPoint click = (origin + QPointF(3, row->look().style.lineHeight() * 1.5)).toPoint();
    const int expected = row->offsetAt(click);
    QTest::mouseClick(row, Qt::LeftButton, {}, click);
    EXPECT_TRUE(row->inputs().awake);
    EXPECT_TRUE(row->hasFocus());
    EXPECT_EQ(row->row()->value(), TextValue::caret(words, expected));
    EXPECT_GT(expected, 0);
    EXPECT_EQ(row->lineCount(), lines);
    EXPECT_EQ(row->height(), height);
}

// On the card's fill, a key repaints the lines of its row that it changed and
// a blink the caret alone: nothing beneath the row, no other row.
TEST_F(OutlineView, AKeyRepaintsItsLinesAndABlinkItsCaretAlone)
{
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(40);
    setReducedMotion(true);
    const QString words = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu");
    open("- [ ] a\n- [ ] " + words + " " + words + "\n- [ ] c\n", 360);
    view->setRowFill(Qt::white);
    RowField *row = field(1);
    ASSERT_GT(row->lineCount(), 2);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(80, 15));
    ASSERT_TRUE(row->hasFocus());
    // At the end of the text: a key there may only wrap the last line anew.
    row->row()->setSelection(1000, 1000);
    settle();
    const double line = row->look().style.lineHeight();
    test::Paints paints;
    for (const char key : {'x', 'y'}) {
        paints.clear();
        QTest::keyClick(row, key);
        QApplication::processEvents();
        EXPECT_EQ(paints.types(), QStringList{"ovrin::RowField"}) << key;
        EXPECT_LE(paints.region(row).boundingRect().height(), 2 * line + 6) << key;
    }
    paints.clear();
    QTest::qWait(100);
    EXPECT_EQ(paints.types(), QStringList{"ovrin::RowField"});
    const QRect caret = row->inputMethodQuery(Qt::ImCursorRectangle).toRectF().toAlignedRect();
    EXPECT_TRUE(caret.adjusted(-3, -3, 3, 3).contains(paints.region(row).boundingRect()));
    setReducedMotion(false);
    QApplication::setCursorFlashTime(flash);
}

TEST_F(OutlineView, MeasuringARowAtOtherWidthsLeavesItsOwnLayout)
{
    QString words;
    while (words.size() < 40'000)
        words += QStringLiteral("oats milk ");
    open("- [ ] " + words.trimmed() + "\n", 700);
    RowField *row = field(0);
    (void)row->grab();
    const int own = row->heightFor(row->width());
    const int laid = row->layouts();
    // As the page measures its rows at other widths than theirs, in turn.
    for (const int width : {400, 900, 400}) {
        EXPECT_GT(row->heightFor(width), 0);
        EXPECT_EQ(row->heightFor(row->width()), own);
        (void)row->grab();
    }
    EXPECT_EQ(row->layouts(), laid);
}

// A long row is laid out in idle slices after the paste; the page around it
// is laid out again each time it hears the row's height, so it hears now and
// then, and always of the last.
TEST_F(OutlineView, ARowLaidOutInIdleSlicesTellsItsHeightNowAndThen)
{
    open("- [ ] x\n", 700);
    QTest::mouseClick(field(0), Qt::LeftButton, {}, QPoint(80, 15));
    ASSERT_TRUE(field(0)->hasFocus());
    QGuiApplication::clipboard()->setText(QStringLiteral("oats milk ").repeated(40'000));
    QTest::keyClick(field(0), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(IdleSlices::instance().busy());
    const size_t before = view->rowsMeasured();
    // The clock stands still: the whole layout falls within one telling's wait.
    int passes = 0;
    for (; passes < 100'000 && IdleSlices::instance().busy(); ++passes)
        QApplication::processEvents();
    ASSERT_FALSE(IdleSlices::instance().busy());
    settle();
    EXPECT_LE(view->rowsMeasured() - before, 6u);
    RowField *row = field(0);
    EXPECT_EQ(row->height(), row->heightFor(row->width()));
    EXPECT_EQ(view->heightForWidth(view->width()), row->height() + ghost()->height());
    EXPECT_GT(row->height(), 100 * ghost()->height());
}

// A paste of many lines makes as many rows, and only those near what is shown
// get fields of their own; the day is saved as soon as any edit is.
TEST_F(OutlineView, APasteOfManyLinesMakesRowsWithFieldsOnlyWhereShown)
{
    open("- [ ] x\n", 400);
    int wrote = 0;
    store.onWrote = [&wrote] { ++wrote; };
    QTest::mouseClick(field(0), Qt::LeftButton, {}, QPoint(80, 15));
    ASSERT_TRUE(field(0)->hasFocus());
    QString lines;
    for (int i = 0; i < 20'000; ++i)
        lines += QStringLiteral("line %1\n").arg(i);
    QGuiApplication::clipboard()->setText(lines);
    // The pointer rests where the new rows' fields appear: they wake under it.
    QCursor::setPos(view->mapToGlobal(QPoint(120, 300)));
    QTest::mouseMove(view.get(), QPoint(120, 300));
    QTest::keyClick(field(0), Qt::Key_V, Qt::ControlModifier);
    settleParts();
    const QList<Item> &items = store.day(date).items;
    ASSERT_EQ(items.size(), 20'001);
    EXPECT_EQ(items.last().text, "line 19999");
    EXPECT_LT(view->fields().size(), 200u);
    // The caret went to the end of the last pasted row, which has its field.
    RowField *last = view->fieldOf(items.last().id);
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->hasFocus());
    // Every row stands where it would with a field of its own: these, and
    // the ghost row below them, are one line each.
    ASSERT_TRUE(field(0));
    EXPECT_EQ(view->heightForWidth(view->width()), field(0)->height() * 20'002);
    // Saved after the pause, in the Store's parts, landing with the last of them.
    clock.advance(Store::kSaveMs + 1);
    for (int i = 0; i < 40; ++i)
        clock.advance(Store::kSliceGapMs);
    EXPECT_GE(wrote, 1);
    EXPECT_EQ(store.rowsWritten(), 20'001u);
}

// On a long day a change measures the rows it changed, at every width the
// page's layouts ask, not the day's every row again.
TEST_F(OutlineView, AChangeOnALongDayMeasuresOnlyTheRowsItChanged)
{
    QString lines;
    for (int i = 0; i < 3000; ++i)
        lines += QStringLiteral("- [ ] row %1\n").arg(i);
    open(lines, 400);
    settleParts();
    const auto ask = [this] {
        view->heightForWidth(400);
        view->heightForWidth(300);
        return view->heightForWidth(400);
    };
    const int before = ask();
    QList<Item> &items = store.day(date).items;
    const struct
    {
        const char *what;
        std::function<void()> change;
        int grew;
    } cases[] = {
        {"a notice of nothing", [] {}, 0},
        {"a text changed", [&] { items[2500].text = QStringLiteral("changed"); }, 0},
        {"a row added", [&] { items.insert(1500, Item(QStringLiteral("new"))); }, 1},
    };
    int rows = before;
    for (const auto &c : cases) {
        c.change();
        const size_t measured = view->rowsMeasured();
        view->refresh();
        settle();
        const int now = ask();
        EXPECT_LE(view->rowsMeasured() - measured, 20u) << c.what;
        EXPECT_EQ(now - rows, c.grew * field(0)->height()) << c.what;
        rows = now;
    }
}

// Keys typed while a long paste kept the window busy reach the rows in the
// order they were typed: after Ctrl+Z undid the paste, "after" is a new row.
TEST_F(OutlineView, KeysTypedDuringALongPasteAreNeitherLostNorMisplaced)
{
    open("- [ ] x\n", 400);
    QTest::mouseClick(field(0), Qt::LeftButton, {}, QPoint(80, 15));
    ASSERT_TRUE(field(0)->hasFocus());
    QString lines;
    for (int i = 0; i < 500; ++i)
        lines += QStringLiteral("line %1\n").arg(i);
    QGuiApplication::clipboard()->setText(lines);
    QWindow *window = view->windowHandle();
    ASSERT_TRUE(window);
    // As keys typed while the window is busy: delivered one after another
    // before the event loop runs again, each to what holds the focus then.
    const auto type = [window](int key, Qt::KeyboardModifiers mods, const QString &text = {}) {
        qt_handleKeyEvent(window, QEvent::KeyPress, key, mods, text, false, 1);
        qt_handleKeyEvent(window, QEvent::KeyRelease, key, mods, text, false, 1);
    };
    type(Qt::Key_V, Qt::ControlModifier);
    type(Qt::Key_Z, Qt::ControlModifier);
    for (const char c : {'a', 'f', 't', 'e', 'r'})
        type(Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QChar(c)));
    settle();
    EXPECT_EQ(text(), "- [ ] x\n- [ ] after\n");
}

TEST_F(OutlineView, SelectedRowsTakeTheKeys)
{
    open("- [ ] a\n- [ ] b\n- [ ] c\n");
    QTest::mouseClick(field(0), Qt::LeftButton, {}, QPoint(200, 15));
    QTest::keyClick(field(0), Qt::Key_Down, Qt::ShiftModifier);
    settle();
    EXPECT_TRUE(view->hasFocus());
    EXPECT_TRUE(field(0)->inputs().selected && field(0)->inputs().roundTop);
    EXPECT_TRUE(field(1)->inputs().selected && field(1)->inputs().roundBottom);
    QTest::keyClick(view.get(), Qt::Key_Delete);
    settle();
    EXPECT_EQ(text(), "- [ ] c\n");
    EXPECT_TRUE(field(0)->hasFocus());
}

TEST_F(OutlineView, UndoIsTheFieldsUntilAStructuralEdit)
{
    open("- [ ] a\n- [ ] b\n");
    RowField *row = field(1);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(300, 15));
    QTest::keyClicks(row, "cd");
    QTest::keyClick(row, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), "- [ ] a\n- [ ] b\n");
    QTest::keyClick(row, Qt::Key_Tab);
    EXPECT_EQ(text(), "- [ ] a\n  - [ ] b\n");
    QTest::keyClick(row, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), "- [ ] a\n- [ ] b\n");
}

// The outline's undo and the rows' text undo take turns as one editor's would:
// Ctrl+Z goes back through every step, words included, and Ctrl+Shift+Z forward.
TEST_F(OutlineView, UndoGoesBackThroughTypingAndEditsOfTheRowsAlike)
{
    const auto key = [&](Qt::KeyboardModifiers mods, int k = Qt::Key_Z) {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        QTest::keyClick(focused, Qt::Key(k), mods);
        settle();
    };
    const auto undo = [&] { key(Qt::ControlModifier); };
    const auto redo = [&] { key(Qt::ControlModifier | Qt::ShiftModifier); };

    // Words cleared with Backspace, then the empty row removed.
    open("- [ ] x\n- [ ] milk\n");
    QTest::mouseClick(field(1), Qt::LeftButton, {}, QPoint(400, 15));
    for (int i = 0; i < 5; ++i)
        key(Qt::NoModifier, Qt::Key_Backspace);
    EXPECT_EQ(text(), "- [ ] x\n");
    undo();
    EXPECT_EQ(text(), "- [ ] x\n- [ ] \n");
    undo();
    EXPECT_EQ(text(), "- [ ] x\n- [ ] milk\n");
    redo();
    EXPECT_EQ(text(), "- [ ] x\n- [ ] \n");
    redo();
    EXPECT_EQ(text(), "- [ ] x\n");

    // Typing, a new row, typing there: back through all three, and forward again.
    open("- [ ] a\n");
    QTest::mouseClick(field(0), Qt::LeftButton, {}, QPoint(400, 15));
    QTest::keyClicks(field(0), "bc");
    key(Qt::NoModifier, Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), "de");
    EXPECT_EQ(text(), "- [ ] abc\n- [ ] de\n");
    undo();
    EXPECT_EQ(text(), "- [ ] abc\n- [ ] \n");
    undo();
    EXPECT_EQ(text(), "- [ ] abc\n");
    undo();
    EXPECT_EQ(text(), "- [ ] a\n");
    redo();
    EXPECT_EQ(text(), "- [ ] abc\n");
    redo();
    EXPECT_EQ(text(), "- [ ] abc\n- [ ] \n");
    // Forward through the same steps: the typing in the row the step brought back.
    redo();
    EXPECT_EQ(text(), "- [ ] abc\n- [ ] de\n");
    redo();
    EXPECT_EQ(text(), "- [ ] abc\n- [ ] de\n");
    undo();
    EXPECT_EQ(text(), "- [ ] abc\n- [ ] \n");
}

// The field's own undo takes back a word, or a run of typing up to a pause, at a time.
TEST_F(OutlineView, TypingIsUndoneAWordOrARunAtATime)
{
    open("- [ ] x\n");
    RowField *row = field(0);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(300, 15));
    QTest::keyClicks(row, " buy milk");
    clock.advance(FieldHistory::pauseMs + 1);
    QTest::keyClicks(row, "now");
    const auto undo = [&] { QTest::keyClick(row, Qt::Key_Z, Qt::ControlModifier); };
    const auto redo = [&] { QTest::keyClick(row, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); };
    EXPECT_EQ(text(), "- [ ] x buy milknow\n");
    undo();
    EXPECT_EQ(text(), "- [ ] x buy milk\n");
    undo();
    EXPECT_EQ(text(), "- [ ] x buy \n");
    undo();
    EXPECT_EQ(text(), "- [ ] x \n");
    redo();
    EXPECT_EQ(text(), "- [ ] x buy \n");
    undo();
    undo();
    EXPECT_EQ(text(), "- [ ] x\n");
}

TEST_F(OutlineView, ComposedTextReachesTheDayWhenCommitted)
{
    open({});
    QTest::mouseClick(ghost(), Qt::LeftButton, {}, QPoint(120, 15));
    RowField *row = ghost();
    QInputMethodEvent compose(QStringLiteral("にほん"), {});
    QApplication::sendEvent(row, &compose);
    EXPECT_TRUE(store.day(date).items.isEmpty());
    EXPECT_TRUE(row->row()->composing());
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本"));
    QApplication::sendEvent(row, &commit);
    EXPECT_EQ(text(), "- [ ] 日本\n");
    EXPECT_EQ(row->row()->value(), TextValue::caret(QStringLiteral("日本"), 2));

    // A commit that comes with the next word's start is the row's text at once.
    QInputMethodEvent both(QStringLiteral("ご"), {});
    both.setCommitString(QStringLiteral("語"));
    QApplication::sendEvent(row, &both);
    EXPECT_EQ(text(), "- [ ] 日本語\n");
    EXPECT_TRUE(row->row()->composing());
}

// Changes made elsewhere (the assistant, undo) reach the rows at the next rebuild:
// the rows keep their fields, the focused one keeps focus and caret, and every row
// is as tall at each width as a freshly built outline of the same day lays it out.
TEST_F(OutlineView, ARebuildShowsWhatChangedElsewhereInTheRowsItKeeps)
{
    const QString words = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu");
    open("- [ ] short\n- [ ] other\n- [ ] typed in\n");
    const std::vector<RowField *> before = view->fields();
    RowField *focused = field(2);
    QTest::mouseClick(focused, Qt::LeftButton, {}, QPoint(300, 15));
    QTest::keyClick(focused, Qt::Key_Left);
    ASSERT_TRUE(focused->hasFocus());
    const TextValue caret = focused->row()->value();
    // The page measures the outline at more than one width.
    for (const int width : {360, 700}) {
        view->resize(width, 600);
        settle();
    }

    QList<Item> &items = store.day(date).items;
    items[0].text = words;
    items[1].depth = 1;
    items[1].done = true;
    items[1].text = words;
    store.changed(WeekId::of(date));
    view->refresh();
    settle();

    EXPECT_EQ(view->fields(), before);
    EXPECT_TRUE(focused->hasFocus());
    EXPECT_EQ(focused->row()->value(), caret);
    EXPECT_EQ(field(0)->row()->text(), words);
    EXPECT_EQ(field(1)->row()->text(), words);
    EXPECT_EQ(field(1)->inputs().depth, 1);
    EXPECT_TRUE(field(1)->inputs().done);
    EXPECT_GT(field(1)->markRect().left(), field(0)->markRect().left());

    Outline fresh(store, 26, date);
    fresh.show();
    for (const int width : {360, 700, 360}) {
        view->resize(width, 600);
        fresh.resize(width, 600);
        settle();
        ASSERT_EQ(fresh.fields().size(), view->fields().size());
        for (size_t i = 0; i < view->fields().size(); ++i)
            EXPECT_EQ(view->fields()[i]->geometry(), fresh.fields()[i]->geometry()) << "row " << i << " at " << width;
        EXPECT_EQ(view->heightForWidth(width), fresh.heightForWidth(width));
    }
    EXPECT_GT(field(0)->height(), field(2)->height());
}

TEST(OutlinePageTest, ShowsTheSelectedDayAndFollowsIt)
{
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(9, 0))};
    Store store{QString(), QString(), {}, clock};
    auto settings = Settings::at(dir.filePath("settings.json"));
    Nav nav{clock, {}, [](const QString &) {}};
    SyncLink sync;
    ShellContext context{store, *settings, nav, sync};
    store.day(QDate(2026, 3, 4)).items = parseItems("- [ ] today\n");
    store.day(QDate(2026, 3, 5)).items = parseItems("- [ ] tomorrow\n- [ ] more\n");
    OutlinePage page(context);
    page.resize(700, 500);
    page.show();
    QApplication::processEvents();
    EXPECT_EQ(page.outline()->fields().size(), 2u);
    page.outline()->state().edits().toggleDone(store.day(QDate(2026, 3, 4)).items[0].id);
    EXPECT_EQ(page.outline()->state().history().undoDepth(), 1);

    nav.setDate(QDate(2026, 3, 5));
    page.rebuild();
    EXPECT_EQ(page.outline()->state().date(), QDate(2026, 3, 5));
    EXPECT_EQ(page.outline()->state().history().undoDepth(), 0);
    EXPECT_EQ(page.outline()->fields().size(), 3u);
}

// A part of long work that falls due while something else holds the loop
// (a long save's slices) waits for the loop to rest: run back to back, each
// due as the other ends, they made one stretch of half a second.
TEST(OutlinePageTest, APartDueWhileTheLoopIsHeldWaitsForItToRest)
{
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(9, 0))};
    Store store{QString(), QString(), {}, clock};
    auto settings = Settings::at(dir.filePath("settings.json"));
    Nav nav{clock, {}, [](const QString &) {}};
    SyncLink sync;
    ShellContext context{store, *settings, nav, sync};
    store.day(QDate(2026, 3, 4)).items = parseItems("- [ ] today\n");
    OutlinePage page(context);
    page.resize(700, 500);
    page.show();
    QApplication::processEvents();
    Outline &outline = *page.outline();

    int ran = 0;
    const auto painted = [&] {
        outline.repaint();
        QApplication::processEvents();
    };
    // On time: the part runs a frame after the paint.
    outline.state().nextPart([&] { ++ran; });
    painted();
    clock.advance(theme::frameMs);
    EXPECT_EQ(ran, 1);

    // Due while the loop was held for 40 ms: it waits, and runs once the
    // loop has rested.
    outline.state().nextPart([&] { ++ran; });
    painted();
    clock.set(clock.nowMs() + 40);
    clock.advance(0);
    EXPECT_EQ(ran, 1);
    clock.advance(4);
    EXPECT_EQ(ran, 2);

    // A loop never at rest holds it back only so long.
    outline.state().nextPart([&] { ++ran; });
    painted();
    for (int i = 0; i < 100 && ran == 2; ++i) {
        clock.set(clock.nowMs() + 40);
        clock.advance(0);
    }
    EXPECT_EQ(ran, 3);
}

TEST(OutlineLook, RowsByKindDepthAndSize)
{
    const RowLook done = rowLook(0, false, true, false, false);
    EXPECT_EQ(done.mark, RowLook::Mark::check);
    EXPECT_EQ(done.markSize, 30);
    EXPECT_EQ(done.style.size, 19);
    EXPECT_EQ(done.style.weight, 600);
    EXPECT_EQ(done.style.color, palette::faded);
    EXPECT_TRUE(done.strike);
    const InkBox box = checkBox(true, done.markSize);
    EXPECT_EQ(box.fill, palette::violet);
    EXPECT_EQ(box.drop, 2);
    EXPECT_DOUBLE_EQ(checkMarkSize(done.markSize), 16.2);
    EXPECT_EQ(outlineLook::doneAngle, -4);
    EXPECT_EQ(checkBox(false, 30).fill, palette::white);
    EXPECT_EQ(checkBox(false, 30).drop, 3);

    for (bool isDone : {false, true}) {
        const RowLook note = rowLook(1, true, isDone, false, false);
        EXPECT_EQ(note.mark, RowLook::Mark::dot);
        EXPECT_EQ(note.markWidth, 30);
        EXPECT_EQ(note.style.weight, 400);
        EXPECT_EQ(note.style.size, 17);
        EXPECT_EQ(note.style.color, palette::inkSoft);
        EXPECT_FALSE(note.strike);
    }
    EXPECT_EQ(rowLook(3, false, false, false, true).padding.left(), 92);
    EXPECT_EQ(rowLook(3, false, false, false, false).padding.left(), 110);
    EXPECT_EQ(rowLook(1, false, false, false, true).style.size, 15.5);
    const RowLook ghost = rowLook(2, true, true, true, true);
    EXPECT_EQ(ghost.mark, RowLook::Mark::ghost);
    EXPECT_EQ(ghost.style.size, 17);
    EXPECT_EQ(ghost.markSize, 26);
}

} // namespace

// Type a to-do, press Return, paste a long list into the fresh row: the row
// pasted into goes as the first part lands, taking the focus from the rows,
// and the paste goes on landing in its parts all the same: the day ends with
// the to-do and every pasted line, once each and in order, and the caret on
// the last of them.
TEST_F(OutlineView, ALongPasteIntoAFreshRowLandsWholeAsTheRowGoes)
{
    open("- [ ] todo\n", 400);
    QTest::mouseClick(field(0), Qt::LeftButton, {}, QPoint(200, 15));
    QTest::keyClick(field(0), Qt::Key_End);
    QTest::keyClick(field(0), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(store.day(date).items.size(), 2);
    QStringList lines;
    for (int i = 0; i < 20'000; ++i)
        lines << QStringLiteral("line %1").arg(i);
    QGuiApplication::clipboard()->setText(lines.join(u'\n') + u'\n');
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    for (int i = 0; i < 1000 && view->state().edits().pasting(); ++i) {
        clock.advance(20);
        QApplication::processEvents();
    }
    ASSERT_FALSE(view->state().edits().pasting());
    QStringList texts;
    for (const Item &item : store.day(date).items)
        texts << item.text;
    EXPECT_EQ(texts, QStringList{"todo"} + lines);
    for (int i = 0; i < 200 && QApplication::focusWidget() != field(20'000); ++i) {
        clock.advance(20);
        QApplication::processEvents();
    }
    EXPECT_EQ(QApplication::focusWidget(), field(20'000));
}

// A quit takes the focus and then saves: a long paste still being read
// lands as the focus leaves the rows, and is in that save, the caret left
// where the focus went. Within the rows, the paste goes on in its parts.
TEST_F(OutlineView, ALongPasteStillBeingReadIsInTheSaveAfterTheFocusLeaves)
{
    open("- [ ] x\n", 400);
    QTest::mouseClick(field(0), Qt::LeftButton, {}, QPoint(80, 15));
    QString lines;
    for (int i = 0; i < 20'000; ++i)
        lines += QStringLiteral("line %1\n").arg(i);
    QGuiApplication::clipboard()->setText(lines);
    QTest::keyClick(field(0), Qt::Key_V, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_TRUE(view->state().edits().pasting()) << "the paste is read in parts";

    field(0)->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(view->state().edits().pasting()) << "a row of the same outline takes the focus";

    QApplication::focusWidget()->clearFocus();
    EXPECT_FALSE(view->state().edits().pasting());
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    store.save();
    EXPECT_EQ(store.rowsWritten(), 20'001u);
    EXPECT_EQ(store.day(date).items.last().text, "line 19999");
}
