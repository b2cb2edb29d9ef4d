/*
 * Tests the planner's month page and the pieces it shares with other screens. Covered here are the
 * header's day text, ticks, pills and pager; how the grid and peek lay out at each width; cell
 * clicks and keyboard walking; the peek for each layer; steps between months; compact flings;
 * SwipeStep; DayPicker; DayTile; and painting while squeezed. Each MonthViewTest case fills the
 * journal `j`, then calls `open`, which builds the page through the PlannerPage fixture. It then
 * drives `nav` and calls `settle` before reading widgets or `nav.date()` back. Changing
 * `pageWidth` and calling `settle` again lays out the same view at a new width.
 */
#include "journal/settings/settings.h"
#include "kit/controls/pager.h"
#include "kit/controls/pills.h"
#include "kit/sheets/phone_sheet.h"
#include "kit/text/text_paint.h"
#include "planner/day_picker.h"
#include "planner/day_tile.h"
#include "planner/month/day_peek.h"
#include "planner/month/month_area.h"
#include "planner/month/month_header.h"
#include "planner/month/month_stats.h"
#include "planner/month/month_view.h"
#include "planner/planner_page_testing.h"
#include "planner/swipe_step.h"
#include "planner/year/year_testing.h"
#include "support/printers.h"
#include "support/widgets.h"

#include <QApplication>
#include <QMouseEvent>
#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// Runs posted events, then forces deferred deletes and runs events once more, so that a widget
// closed with deleteLater is gone before a test asks `firstOf<DayPicker>` for it.
void settleEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Any negative x in `at` means the widget's centre.
void click(QWidget *w, QPointF at = {-1, -1})
{
    const QPoint p = at.x() < 0 ? w->rect().center() : at.toPoint();
    QTest::mouseClick(w, Qt::LeftButton, {}, p);
}

// A horizontal drag on w from x0 by `speed` px/s for 120 ms, in 10 ms steps.
void fling(QWidget *w, double x0, double speed)
{
    // The local y stays at 20. Moves carry no button but hold the left one, and the release holds
    // none. The explicit timestamps set the speed: with speed -250, each of the 12 moves goes -2.5
    // px in 10 ms, which is -30 px in 120 ms.
    const auto send = [w](QEvent::Type type, double x, qint64 ms) {
        const QPointF local(x, 20);
        QMouseEvent e(type, local, w->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
        e.setTimestamp(quint64(ms));
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, x0, 1000);
    double x = x0;
    for (int i = 1; i <= 12; ++i) {
        x += speed / 100;
        send(QEvent::MouseMove, x, 1000 + 10 * i);
    }
    send(QEvent::MouseButtonRelease, x, 1120);
}

// Page fixture on the month screen; `view`, `nav`, `j` and `settings` come from PlannerPage.
class MonthViewTest : public ::testing::Test, protected test::PlannerPage<MonthView, DayParseCache>
{
protected:
    // 13 March 2026 is the day the tests treat as today, as the peek's "FRIDAY · TODAY" shows.
    MonthViewTest() : PlannerPage(QDate(2026, 3, 13), Screen::month) {}

    // Builds a new page each call, so a second `open` gives a fresh page for the current `nav`
    // date to compare against a stepped one.
    MonthView &open(int width = 1300)
    {
        pageWidth = width;
        make(width);
        settle();
        return *view;
    }

    // The resize sits between two flushes: the first lets pending rebuilds land, and the second
    // lets the relayout the resize posts finish.
    void settle()
    {
        settleEvents();
        if (view)
            view->resize(pageWidth, 1400);
        settleEvents();
    }

    // Read by `settle` on every call; tests change it to relayout without rebuilding.
    int pageWidth = 1300;
};

} // namespace

TEST_F(MonthViewTest, HeaderFiguresAndThePager)
{
    // The "x " prefix marks a done row, so 1 of 2 is done. 125 min shows as 2h 5m, and 2200kcal as
    // "2,200".
    j.set(QDate(2026, 3, 2), {"x a", "b"}, QStringLiteral("Lunch\nrice 2200kcal"), QStringLiteral("Squat 5x5\n125 min"));
    MonthView &v = open();
    EXPECT_EQ(v.dayText()->text(), "day 13 of 31");
    EXPECT_EQ(v.ticks()->current(), 13);
    // The current tick is 7×18; every other tick is 4×10.
    EXPECT_EQ(v.ticks()->tickRect(13).size(), QSizeF(7, 18));
    EXPECT_EQ(v.ticks()->tickRect(12).size(), QSizeF(4, 10));
    EXPECT_EQ(v.title()->runs().year, "2026");
    ASSERT_EQ(v.pills().size(), 3u);
    EXPECT_EQ(v.pills()[0]->valueLabel()->text(), "1 / 2");
    EXPECT_EQ(v.pills()[1]->captionLabel()->text(), "trained · 2h 5m");
    EXPECT_EQ(v.pills()[2]->valueLabel()->text(), "2,200");

    // Stepping to a month other than today's lands on its first day.
    click(v.pager()->previousButton());
    settle();
    EXPECT_EQ(nav.date(), QDate(2026, 2, 1));
    EXPECT_EQ(v.dayText()->text(), "28 days");
    // 29 is one past the 28 ticks of February, so all show as past.
    EXPECT_EQ(v.ticks()->current(), 29); // every tick past

    // From 31 January, the previous step crosses the year to 1 December 2025.
    nav.setDate(QDate(2026, 1, 31));
    settle();
    click(v.pager()->previousButton());
    settle();
    EXPECT_EQ(nav.date(), QDate(2025, 12, 1));
    // Stepping back into today's month lands on today.
    nav.setDate(QDate(2026, 2, 20));
    settle();
    click(v.pager()->nextButton());
    settle();
    EXPECT_EQ(nav.date(), QDate(2026, 3, 13));
}

TEST_F(MonthViewTest, GridAndPeekFollowTheWidth)
{
    const struct
    {
        int width;
        bool wide;
        // Between 1083 and 1084 the wide grid turns on; between 800 and 759 the peek moves from
        // beside the grid to below it.
        bool beside;
    } cases[] = {{1083, false, true}, {1084, true, true}, {800, false, true}, {759, false, false}};
    MonthView &v = open();
    for (const auto &c : cases) {
        pageWidth = c.width;
        settle();
        EXPECT_EQ(v.area()->plan().wideGrid, c.wide) << c.width;
        EXPECT_EQ(v.area()->plan().peekBeside, c.beside) << c.width;
        EXPECT_EQ(v.wideGrid()->isVisible(), c.wide) << c.width;
        EXPECT_EQ(v.grid()->isVisible(), !c.wide) << c.width;
        // The cast gives both arms of the conditional one pointer type.
        const QRect grid = (c.wide ? static_cast<QWidget *>(v.wideGrid()) : v.grid())->geometry();
        if (c.beside)
            EXPECT_EQ(v.peek()->geometry().top(), grid.top()) << c.width;
        else
            EXPECT_GE(v.peek()->geometry().top(), grid.bottom() + 24) << c.width;
    }
}

TEST_F(MonthViewTest, CellsSelectDaysAndLayersSwapChips)
{
    // One of 3 rows is done, so the chip for 4 March reads "1/3". 4 March is a Wednesday in the
    // second row: row 1, column 2.
    j.set(QDate(2026, 3, 4), {"x a", "b", "c"});
    MonthView &v = open(900);
    MonthGrid *grid = v.grid();
    ASSERT_TRUE(grid->isVisible());
    // March 2026 starts on a Sunday: the first row is mostly February.
    EXPECT_TRUE(grid->look(0, 0).outside);
    EXPECT_FALSE(grid->chip(0, 0));
    EXPECT_EQ(grid->chip(1, 2)->text, "1/3");

    // Cell (0, 0) is Monday 23 February. Clicking a dimmed day picks it, and the grid refills with
    // February.
    click(grid, grid->cellRect(0, 0).center());
    settle();
    EXPECT_EQ(nav.date(), QDate(2026, 2, 23));
    EXPECT_EQ(v.grid(), grid); // the same grid, now on February
    // February's rows begin on Monday 26 January, so the 23rd is in row 4, column 0.
    EXPECT_TRUE(grid->look(4, 0).selected); // February 2026 starts on a Sunday too

    nav.go(Screen::month, QDate(2026, 3, 4), Layer::training);
    settle();
    EXPECT_EQ(v.grid(), grid);
    // On the training layer the grid swaps its chips, and the to-do chip of 4 March is gone.
    EXPECT_TRUE(grid->swapping());
    EXPECT_FALSE(grid->chip(1, 2));
}

TEST_F(MonthViewTest, TheKeyboardWalksTheGridsDaysAndPicksOne)
{
    MonthView &v = open(900);
    MonthGrid *grid = v.grid();
    EXPECT_TRUE(grid->focusPolicy() & Qt::TabFocus);
    // From the day selected, the 13th: on a day, a week down, and picked.
    QApplication::setActiveWindow(grid->window());
    grid->setFocus(Qt::TabFocusReason);
    // The 13th is Friday, row 2, column 4. Right goes to Saturday the 14th, and Down goes to
    // Saturday the 21st, row 3, column 5.
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(nav.date(), QDate(2026, 3, 13)) << "walking picks nothing";
    // A screen reader is told of the day the keyboard stands on.
    if (grid->hasFocus()) {
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(grid);
        ASSERT_TRUE(table);
        QAccessibleInterface *day = table->focusChild();
        ASSERT_TRUE(day);
        EXPECT_TRUE(day->state().focused);
        EXPECT_EQ(day->text(QAccessible::Name), grid->cellName(3 * 7 + 5)); // Saturday the 21st
    } else {
        ADD_FAILURE() << "the grid did not take the focus";
    }
    QTest::keyClick(grid, Qt::Key_Return);
    settle();
    EXPECT_EQ(nav.date(), QDate(2026, 3, 21));
    // Up past the first row stays there; the day picked is February's, shown in March.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(grid, Qt::Key_Up);
    QTest::keyClick(grid, Qt::Key_Space);
    settle();
    EXPECT_EQ(nav.date(), QDate(2026, 2, 28));
}

TEST_F(MonthViewTest, PeekShowsTheLayer)
{
    // Seven one-row groups, none done, each showing 0/1; the peek lists only the first five.
    const QStringList groups{"a", "b", "c", "d", "e", "f", "g"};
    QStringList exercises;
    for (int i = 1; i <= 8; ++i)
        exercises << QStringLiteral("Lift%1 3x5").arg(i);
    j.set(QDate(2026, 3, 13), groups, QStringLiteral("Snack\napple 100kcal\nBreakfast\noats 2100kcal"),
          exercises.join('\n'));
    // Even with the goal at 0, the food line below reads 100% of goal.
    settings->kcalGoal = 0;
    MonthView &v = open();
    QStringList texts = v.peek()->texts();
    EXPECT_EQ(texts[0], "FRIDAY · TODAY");
    EXPECT_EQ(texts.size(), 2 + 1 + 5); // eyebrow, date, count line, five groups
    EXPECT_EQ(texts.last(), "e 0/1");

    nav.go(Screen::month, std::nullopt, Layer::training);
    settle();
    texts = v.peek()->texts();
    EXPECT_EQ(texts[2], "8 exercises");
    // Eyebrow, date, count line, one more line, six exercises and "+2 more" for the other two of
    // the 8.
    EXPECT_EQ(texts.size(), 2 + 2 + 6 + 1);
    EXPECT_EQ(texts.last(), "+2 more");

    nav.go(Screen::month, std::nullopt, Layer::food);
    settle();
    texts = v.peek()->texts();
    // The two meals add up to 100 + 2100 = 2200 kcal. Oats, under Breakfast, is listed before the
    // apple, though it was written after.
    EXPECT_EQ(texts[2], "2,200 kcal · 100% of goal");
    EXPECT_EQ(texts[3], "oats");
    EXPECT_EQ(texts[4], "apple");

    // A tap on the peek opens the food screen on the peek's day.
    click(v.peek());
    EXPECT_EQ(nav.screen(), Screen::food);
    EXPECT_EQ(nav.date(), QDate(2026, 3, 13));
}

// A step to another month keeps the page's widgets, the header's sticker and pager
// among them, and changes what the month shows: the page looks as one made for it.
TEST_F(MonthViewTest, AStepKeepsThePageAndShowsTheNewMonth)
{
    j.set(QDate(2026, 3, 13), {"a", "b"}, QStringLiteral("Lunch\nsoup 600kcal"), QStringLiteral("Squat 3x5"));
    j.set(QDate(2026, 2, 13), {"c"}, QStringLiteral("Lunch\nbread 300kcal"), QString());
    j.set(QDate(2026, 2, 3), {"d", "e", "f"}, QString(), QStringLiteral("Run 30min"));
    MonthView &v = open();
    Pager *pager = v.pager();
    MonthTitle *title = v.title();
    nav.setDate(QDate(2026, 2, 13));
    settle();
    EXPECT_EQ(v.pager(), pager);
    EXPECT_EQ(v.title(), title);
    // The stepped page is compared pixel for pixel, and by its peek texts, with one built fresh by
    // `open` on 13 February.
    const QImage stepped = v.grab().toImage();
    const QStringList texts = v.peek()->texts();
    MonthView &fresh = open();
    EXPECT_EQ(fresh.peek()->texts(), texts);
    EXPECT_EQ(fresh.ticks()->count(), 28);
    EXPECT_TRUE(fresh.grab().toImage() == stepped);
}

// The peek is made per build from what it read: laying out the page, which asks its
// height at several widths, and painting it make its pieces once.
TEST_F(MonthViewTest, PeekMakesItsPiecesOncePerBuild)
{
    j.set(QDate(2026, 3, 13), {"a", "b"}, QStringLiteral("Lunch\nsoup 600kcal"), QStringLiteral("Squat 3x5"));
    MonthView &v = open();
    // The grab paints, after layout has already asked the peek's height; both still leave one
    // build.
    v.grab();
    EXPECT_EQ(v.peek()->piecesMade(), 1);
    nav.setDate(QDate(2026, 2, 13));
    settle();
    v.grab();
    // The step rebuilds the peek, and the count starts over at one.
    EXPECT_EQ(v.peek()->piecesMade(), 1);
}

// The page is built again on every notice; a key in a row of a long day
// leaves that day's tally as it was, and the page does not count it again.
// An edit that changes a row's state is counted, and shows.
TEST_F(MonthViewTest, AKeyInALongDayDoesNotCountItAgain)
{
    const QDate day(2026, 3, 13);
    QStringList rows{u"x first"_qs};
    // 2001 rows with one done, so a recount would show in `rowsCounted`.
    for (int i = 0; i < 2000; ++i)
        rows << u"row"_qs;
    Day &d = j.set(day, rows);
    MonthView &v = open();
    ASSERT_EQ(v.pills()[0]->valueLabel()->text(), "1 / 2001");
    const QStringList peek = v.peek()->texts();

    const qint64 before = rowsCounted();
    d.items[5].text += u"x"_qs;
    // Marks the week as typed in, then advances the clock past the notify delay so the notice
    // fires.
    j.store.typed(WeekId::of(day), true);
    j.clock.advance(Store::kNotifyMs);
    settle();
    v.grab();
    EXPECT_EQ(rowsCounted(), before);
    EXPECT_EQ(v.pills()[0]->valueLabel()->text(), "1 / 2001");
    EXPECT_EQ(v.peek()->texts(), peek);

    // Ticking a row is a change of state, so this one is counted: 2 of 2001.
    d.items[6].done = true;
    j.store.changed(WeekId::of(day));
    settle();
    v.grab();
    EXPECT_GT(rowsCounted(), before);
    EXPECT_EQ(v.pills()[0]->valueLabel()->text(), "2 / 2001");
}

TEST_F(MonthViewTest, CompactPageStepsByAFling)
{
    // At width 500 the page is compact: it steps by swipe, shows the layer stats box and has no
    // pager.
    MonthView &v = open(500);
    ASSERT_TRUE(v.isCompact());
    ASSERT_TRUE(v.swipe());
    ASSERT_TRUE(v.layerStats());
    EXPECT_FALSE(v.pager());

    // -249 px/s is just under the step speed; -250 steps to 1 April, and a fling back lands on
    // today.
    fling(v.grid(), 300, -249);
    settle();
    EXPECT_EQ(nav.date(), QDate(2026, 3, 13));
    fling(v.grid(), 300, -250);
    settle();
    EXPECT_EQ(nav.date(), QDate(2026, 4, 1));
    fling(v.grid(), 100, 400);
    settle();
    EXPECT_EQ(nav.date(), QDate(2026, 3, 13));

    // The stats box chooses a layer on the press, also the one already chosen.
    int notified = 0;
    QObject::connect(&nav, &Notifier::changed, [&] { ++notified; });
    LayerStats *stats = v.layerStats();
    // The layer changes on the press alone, before the release.
    QTest::mousePress(stats, Qt::LeftButton, {}, stats->segmentRect(2).center().toPoint());
    EXPECT_EQ(nav.layer(), Layer::food);
    QTest::mouseRelease(stats, Qt::LeftButton, {}, stats->segmentRect(2).center().toPoint());
    settle();
    // A second press on the already chosen food segment still notifies, so the count is one per
    // press.
    QTest::mousePress(v.layerStats(), Qt::LeftButton, {}, stats->segmentRect(2).center().toPoint());
    EXPECT_EQ(notified, 2);
}

TEST(SwipeStep, FlingsStepOnlyWhenEnabledAndClearOfTheEdge)
{
    const struct
    {
        bool enabled;
        bool poppable;
        double startX;
        double speed;
        int step;
    } cases[] = {
        {true, false, 300, -250, 1}, {true, false, 100, 250, -1}, {true, false, 300, -249, 0},
        {false, false, 300, -600, 0}, {true, true, 10, 600, 0},   {true, false, 10, 600, -1},
        {true, false, 300, 30, 0}, // slow, however far
    };
    for (const auto &c : cases) {
        QWidget window;
        window.resize(600, 200);
        int stepped = 0;
        auto *child = new QWidget;
        // The callback stores the step it is handed; 0 means no step was taken. `fling` sends to
        // the child, not to the swipe.
        auto *swipe = new SwipeStep([&](int s) { stepped = s; }, child, c.enabled, c.poppable, &window);
        swipe->setGeometry(window.rect());
        window.show();
        fling(child, c.startX, c.speed);
        EXPECT_EQ(stepped, c.step) << c.startX << " " << c.speed << " " << c.enabled;
    }
}

TEST(DayPicker, PagesMonthsPicksAndCloses)
{
    test::YearJournal j;
    j.clock.set(QDateTime(QDate(2026, 3, 13), QTime(9, 0)));
    j.set(QDate(2025, 12, 31), {"x a"});
    // Nav is on the week screen on 20 January, while the clock says 13 March.
    Nav nav{j.clock, {Screen::week, QDate(2026, 1, 20), {}}, [](const QString &) {}};
    QWidget window;
    window.resize(420, 900);
    window.show();
    auto picker = [&] { return test::firstOf<DayPicker>(&window); };

    showDayPicker(&window, 0, Layer::todos, nav, j.store);
    ASSERT_TRUE(picker());
    EXPECT_EQ(picker()->month(), QDate(2026, 1, 1));
    // Paging the picker leaves nav's date as it was.
    click(picker()->previousButton());
    EXPECT_EQ(picker()->month(), QDate(2025, 12, 1));
    EXPECT_EQ(nav.date(), QDate(2026, 1, 20));
    // December 2025 starts on a Monday, so the 31st is in row 4, column 2.
    EXPECT_EQ(picker()->grid()->chip(4, 2)->text, "1/1"); // 31 December
    // Nav's day keeps its look as a dimmed day of the next month.
    EXPECT_TRUE(picker()->grid()->look(4, 6).outside || picker()->grid()->look(4, 3).outside);
    // Today sets nav to the clock's day and closes the picker once the deferred delete runs.
    click(picker()->todayButton());
    settleEvents();
    EXPECT_EQ(nav.date(), QDate(2026, 3, 13));
    EXPECT_FALSE(picker());

    // Each opening starts on Nav's month; a dimmed day of the next month picks too.
    showDayPicker(&window, 0, Layer::todos, nav, j.store);
    ASSERT_TRUE(picker());
    click(picker()->nextButton());
    EXPECT_EQ(picker()->month(), QDate(2026, 4, 1));
    // Escape closes without picking; the next opening is on March again, not April.
    QTest::keyClick(picker(), Qt::Key_Escape);
    settleEvents();
    EXPECT_FALSE(picker());
    EXPECT_EQ(nav.date(), QDate(2026, 3, 13));
    showDayPicker(&window, 0, Layer::todos, nav, j.store);
    ASSERT_TRUE(picker());
    EXPECT_EQ(picker()->month(), QDate(2026, 3, 1));
    MonthGrid *grid = picker()->grid();
    // March 2026 has six rows. The last one, 30 March to 5 April, ends on Sunday 5 April, which is
    // dimmed but can be picked.
    const int last = grid->rows() - 1;
    ASSERT_TRUE(grid->look(last, 6).outside);
    click(grid, grid->cellRect(last, 6).center());
    settleEvents();
    EXPECT_EQ(nav.date(), QDate(2026, 4, 5));
}

TEST(DayTile, OpensThePickerOnATapOnly)
{
    test::YearJournal j;
    Nav nav{j.clock, {Screen::food, QDate(2026, 3, 10), {}}, [](const QString &) {}};
    QWidget window;
    window.resize(420, 900);
    auto *tile = new DayTile(j.store, nav, 2200, Layer::food, palette::green, -4, &window);
    tile->move(20, 20);
    window.show();
    EXPECT_EQ(tile->objectName(), "day-tile");
    EXPECT_EQ(tile->accessibleName(), "Choose a day");

    QTest::mousePress(tile, Qt::LeftButton, {}, tile->rect().center());
    EXPECT_TRUE(tile->pressed());
    // The move leaves the tile with the button still held, so the release far off cancels the
    // press without opening the picker.
    QMouseEvent away(QEvent::MouseMove, QPointF(200, 200), tile->mapToGlobal(QPointF(200, 200)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(tile, &away);
    QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_FALSE(tile->pressed());
    EXPECT_FALSE(test::firstOf<DayPicker>(&window));

    click(tile);
    ASSERT_TRUE(test::firstOf<DayPicker>(&window));
    EXPECT_EQ(test::firstOf<DayPicker>(&window)->month(), QDate(2026, 3, 1));
}

namespace {
// The painter warnings printed while it lives.
struct PainterWarnings
{
    PainterWarnings() { previous = qInstallMessageHandler(&PainterWarnings::take); }
    ~PainterWarnings() { qInstallMessageHandler(previous); }
    static void take(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtWarningMsg && message.contains(u"QPainter"_qs))
            seen().append(message);
    }
    // A function-local static, because the handler is a plain function pointer with no object to
    // hold the list.
    static QStringList &seen()
    {
        static QStringList messages;
        return messages;
    }
    QtMessageHandler previous;
};
} // namespace

// Pieces that paint through an image of their own size, squeezed to nothing
// by a layout not yet settled, paint nothing rather than into a null image.
TEST(SqueezedPainting, PrintsNoPainterWarning)
{
    PainterWarnings warnings;
    // The list is static and outlives earlier tests, so it is emptied first.
    PainterWarnings::seen().clear();
    LayerStats stats(Layer::todos, [](Layer) {});
    stats.setStats({{u"12"_qs, u"done"_qs}, {u"1,800"_qs, u"kcal a day"_qs}, {u"3"_qs, u"sessions"_qs}});
    stats.show();
    // 20×90 squeezes the three segments; 1×1 leaves nearly nothing to paint into.
    for (const QSize size : {QSize(20, 90), QSize(1, 1)}) {
        stats.resize(size);
        QApplication::processEvents();
        stats.grab();
        EXPECT_TRUE(PainterWarnings::seen().isEmpty())
            << "the layer switch at " << size.width() << "x" << size.height() << ": " << PainterWarnings::seen().size()
            << " warnings, first " << PainterWarnings::seen().value(0).toStdString();
        PainterWarnings::seen().clear();
    }
}
