/*
 * Tests the month page's helpers: chips for each layer and their colour bands, calendar rows and
 * cell dates, month steps, header ticks, grid plans by width, fling steps and drag velocity, cell
 * dots, peek groups and lines, and month summaries. Chips and peek lines parse their days through
 * a DayParseCache against one shared Store from readings(). Summaries read a test::YearJournal
 * through a DayReader. Several tests count cache.parses() to check that unchanged days are not
 * parsed again, that an edited day alone is, and that the cache keeps the days read last.
 */
#include "journal/store/store.h"
#include "kit/text/i18n.h"
#include "kit/theme.h"
#include "planner/month/month_model.h"
#include "planner/swipe_step.h"
#include "planner/year/year_testing.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using namespace ovrin;

namespace {

QString kcalFood(int kcal)
{
    // One Lunch meal with a single line carrying the given kcal.
    return QStringLiteral("Lunch\nrice %1kcal").arg(kcal);
}

Day dayWith(const QList<Item> &items, const QString &food = {}, const QString &training = {})
{
    Day d;
    // A fixed date, since only the day's content matters to these helpers.
    d.date = QDate(2026, 3, 10);
    d.items = items;
    d.food = food;
    d.training = training;
    return d;
}

// Days read through a journal of their own, as the pages read theirs.
Store &readings()
{
    // A function-local static, built on the first call and shared by every later one.
    static Store store{QString(), QString()};
    return store;
}

std::optional<Chip> chipOf(const Day &day, Layer layer, int goal = 2200)
{
    // A fresh cache on each call, so no parse is reused between chips.
    DayParseCache cache;
    return dayChip(day, cache.parsed(readings(), day), layer, goal);
}

Item todo(const QString &text, bool done = false, int depth = 0)
{
    return Item(text, {.done = done, .depth = depth});
}

Item note(const QString &text, int depth = 0)
{
    return Item(text, {.note = true, .depth = depth});
}

} // namespace

TEST(MonthModel, KcalChipTextAndGoalBands)
{
    const struct
    {
        qint64 kcal;
        const char *text;
    } texts[] = {{0, "0"}, {999, "999"}, {1000, "1.0k"}, {1234, "1.2k"}, {1250, "1.3k"}, {1950, "1.9k"}, {12345, "12.3k"}, {2050, "2.0k"}, {1150, "1.1k"}};
    // Values below 1000 print whole; from 1000 up they print as thousands with one decimal and a
    // k.
    for (const auto &c : texts)
        EXPECT_EQ(kcalShort(c.kcal), c.text) << c.kcal;
    // German uses a decimal comma. English is restored afterwards, so later tests read English
    // text.
    useLanguage(resolveLanguage("de"));
    EXPECT_EQ(kcalShort(1250), "1,3k");
    EXPECT_EQ(kcalShort(999), "999");
    useLanguage(englishLanguage());

    const QColor pale = QColor::fromRgba(0xFFD6F7E5);
    const struct
    {
        int kcal;
        int goal;
        QColor fill;
    } bands[] = {{2420, 2200, palette::green}, {2421, 2200, palette::coral}, {1760, 2200, palette::green},
                 {1759, 2200, pale},           {2200, 0, palette::green}};
    for (const auto &c : bands) {
        const auto chip = chipOf(dayWith({}, kcalFood(c.kcal)), Layer::food, c.goal < 1 ? 2200 : c.goal);
        ASSERT_TRUE(chip) << c.kcal;
        EXPECT_EQ(chip->fill, c.fill) << c.kcal;
        // kcalBarColor matches the chip fill in every band except the pale one, which maps to its
        // own colour.
        EXPECT_EQ(kcalBarColor(c.kcal, c.goal < 1 ? 2200 : c.goal), c.fill == pale ? QColor::fromRgba(0xFFB8ECD0) : c.fill)
            << c.kcal;
    }
    // Food that is only whitespace gives no chip.
    EXPECT_FALSE(chipOf(dayWith({}, QStringLiteral("  ")), Layer::food));
}

TEST(MonthModel, TodoAndTrainingChips)
{
    // The blank to-do and the note are not counted, which leaves 1 done of 3.
    const auto some = chipOf(dayWith({todo("a", true), todo("b"), todo("c"), todo("  "), note("n")}), Layer::todos);
    ASSERT_TRUE(some);
    EXPECT_EQ(*some, (Chip{"1/3", palette::lavender, palette::deepViolet}));
    const auto all = chipOf(dayWith({todo("a", true), todo("b", true), todo("c", true)}), Layer::todos);
    // A day with every to-do done gets the violet fill with white text.
    EXPECT_EQ(*all, (Chip{"3/3", palette::violet, palette::white}));
    EXPECT_FALSE(chipOf(dayWith({note("only a note")}), Layer::todos));

    EXPECT_EQ(chipOf(dayWith({}, {}, "Rest"), Layer::training)->text, "rest");
    EXPECT_EQ(chipOf(dayWith({}, {}, "45 min"), Layer::training)->text, "45m");
    // A day with a named session gets the orange fill.
    EXPECT_EQ(chipOf(dayWith({}, {}, "Leg day\nSquat 5x5"), Layer::training)->fill, palette::orange);
    EXPECT_EQ(chipOf(dayWith({}, {}, "Squat 5x5"), Layer::training)->text, "legs");
    EXPECT_EQ(chipOf(dayWith({}, {}, "Juggling 3x10"), Layer::training)->text, "gym");
    // Empty training gives no chip.
    EXPECT_FALSE(chipOf(dayWith({}, {}, ""), Layer::training));
}

TEST(MonthModel, CalendarRowsAndMonthSteps)
{
    // February 2027 starts on a Monday and has 28 days, so it fills exactly four rows.
    EXPECT_EQ(weekRows(2027, 2), 4);
    EXPECT_EQ(cellDate(2027, 2, 0, 0), QDate(2027, 2, 1));
    EXPECT_EQ(cellDate(2027, 2, 3, 6), QDate(2027, 2, 28));
    EXPECT_EQ(weekRows(2026, 8), 6); // 31 days from a Saturday
    EXPECT_EQ(weekRows(2026, 3), 6); // 31 days from a Sunday
    // Rows start on Monday, so March 2026, which begins on a Sunday, opens with the Monday 23
    // February.
    EXPECT_EQ(cellDate(2026, 3, 0, 0), QDate(2026, 2, 23));

    const QDate today(2026, 3, 13);
    // A month step lands on the first of the target month.
    EXPECT_EQ(goMonthTarget(QDate(2026, 1, 31), -1, today), QDate(2025, 12, 1));
    EXPECT_EQ(goMonthTarget(QDate(2025, 12, 31), 1, today), QDate(2026, 1, 1));
    // If the target month holds today, the step lands on today instead.
    EXPECT_EQ(goMonthTarget(QDate(2026, 2, 2), 1, today), today);
    EXPECT_EQ(monthFirst(QDate(2026, 1, 20), -1), QDate(2025, 12, 1));
}

TEST(MonthModel, HeaderTicksAndDayText)
{
    const QDate today(2026, 3, 13);
    // The tick is today's day in the shown month, 32 for a past month and 0 for a future one. A
    // past month's header gives its length.
    EXPECT_EQ(currentTick(2026, 3, today), 13);
    EXPECT_EQ(headerDayText(2026, 3, today), "day 13 of 31");
    EXPECT_EQ(currentTick(2026, 1, today), 32);
    EXPECT_EQ(headerDayText(2026, 1, today), "31 days");
    EXPECT_EQ(currentTick(2026, 4, today), 0);
    EXPECT_EQ(currentTick(2025, 12, today), 32);

    // The title is split before the year's digits. Without the year, the whole title goes into
    // before.
    const TitleRuns runs = titleRuns(QStringLiteral("März 2026"), 2026);
    EXPECT_EQ(runs.before, "März ");
    EXPECT_EQ(runs.year, "2026");
    EXPECT_EQ(titleRuns(QStringLiteral("no year"), 2026).before, "no year");
}

TEST(MonthModel, GridPlanByWidth)
{
    const struct
    {
        double width;
        bool peek;
        bool compact;
        GridPlan plan;
    } cases[] = {
        {1083, true, false, {false, true}}, {1084, true, false, {true, true}}, {759, true, false, {false, false}},
        {760, false, false, {true, false}}, {759, false, false, {false, false}}, {500, true, true, {false, false}},
    };
    for (const auto &c : cases) {
        const GridPlan p = gridPlan(c.width, c.peek, c.compact);
        EXPECT_EQ(p.wideGrid, c.plan.wideGrid) << c.width;
        EXPECT_EQ(p.peekBeside, c.plan.peekBeside) << c.width;
    }
}

TEST(MonthModel, FlingAndItsVelocity)
{
    // A velocity of 250 or more in either direction steps one month, opposite to the drag's sign.
    EXPECT_EQ(flingStep(250), -1);
    EXPECT_EQ(flingStep(-250), 1);
    EXPECT_EQ(flingStep(249), 0);
    EXPECT_EQ(flingStep(-249.9), 0);
    EXPECT_TRUE(edgeAllows(10, 0));
    EXPECT_FALSE(edgeAllows(10, 24));

    // An even drag of 250 px/s in 10 ms steps reads exactly 250.
    VelocityTracker even;
    // 2.5 px every 10 ms is 250 px/s.
    for (int i = 0; i <= 30; ++i)
        even.add(100 + 2.5 * i, 1000 + 10 * i);
    EXPECT_DOUBLE_EQ(even.velocity(), 250);
    // Only the last 100 ms count: a slow start does not drag the end down.
    VelocityTracker late;
    // 200 ms of slow drift, then 12 steps of 5 px per 10 ms, which is 500 px/s.
    for (int i = 0; i <= 20; ++i)
        late.add(0.1 * i, 10 * i);
    for (int i = 1; i <= 12; ++i)
        late.add(2 + 5.0 * i, 200 + 10 * i);
    EXPECT_DOUBLE_EQ(late.velocity(), 500);
    // A pause before the release ends the drag at rest.
    VelocityTracker paused;
    for (int i = 0; i <= 10; ++i)
        paused.add(10.0 * i, 10 * i);
    // The position is unchanged 100 ms after the last move, so the velocity reads 0.
    paused.add(100, 200);
    EXPECT_EQ(paused.velocity(), 0);
}

TEST(MonthModel, CellDots)
{
    // Width 0 still gives one dot per line and two shown. Width 60 fits 5 per line, shown is
    // capped at 10, and it never exceeds the count given.
    EXPECT_EQ(dotsPerLine(0), 1);
    EXPECT_EQ(dotsShown(0, 14), 2);
    EXPECT_EQ(dotsPerLine(60), 5);
    EXPECT_EQ(dotsShown(60, 14), 10);
    EXPECT_EQ(dotsShown(500, 14), 10);
    EXPECT_EQ(dotsShown(60, 3), 3);
}

TEST(MonthModel, PeekGroups)
{
    // Four top-level items, so four groups, each taking in the deeper items below it.
    const Day day = dayWith({todo("Move", false), todo("pack", true, 1), todo("label", false, 1), note("n", 1),
                             todo("ship", false, 2), todo("   ", true, 1), todo("Call mum", true), note("Idea"),
                             todo("Buy milk")});
    const QList<PeekGroup> groups = peekGroups(day);
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(groups[0], (PeekGroup{1, "Move", 3}));
    EXPECT_EQ(groups[1], (PeekGroup{1, "Call mum", 1}));
    EXPECT_EQ(groups[2], (PeekGroup{0, "Idea", 0}));
    EXPECT_EQ(groups[3], (PeekGroup{0, "Buy milk", 1}));
}

TEST(MonthModel, PeekLines)
{
    const auto parsed = [](const QString &food, const QString &training) {
        DayParseCache cache;
        return cache.parsed(readings(), dayWith({}, food, training));
    };
    // 1101 of 2200 is 50.04%, shown as 50%.
    EXPECT_EQ(foodLine(2200, 2200), "2,200 kcal · 100% of goal");
    EXPECT_EQ(foodLine(1101, 2200), "1,101 kcal · 50% of goal");
    EXPECT_EQ(trainingLine(parsed({}, {})), "No training");
    EXPECT_EQ(trainingLine(parsed({}, "Rest")), "Rest day");
    // A session name with no sets reads as a rest day.
    EXPECT_EQ(trainingLine(parsed({}, "Leg day")), "Rest day");
    EXPECT_EQ(trainingLine(parsed({}, "Squat 5x5")), "1 exercise");
    // The duration line is not counted as an exercise and gives the session time.
    EXPECT_EQ(trainingLine(parsed({}, "Squat 5x5\nBench 3x8\n45 min")), "2 exercises · 45 min");

    // Meals sort breakfast first and snack last, whatever the written order. The milk line has no
    // figure, so breakfast is 300.
    const ParsedDay meals = parsed("Snack\napple 80kcal\nBreakfast\noats 300kcal\nmilk\nLunch\nrice 400kcal", {});
    const QList<Meal> sorted = sortedMeals(meals.food);
    ASSERT_EQ(sorted.size(), 3);
    EXPECT_EQ(sorted[0].key, MealKey::breakfast);
    EXPECT_EQ(sorted[2].key, MealKey::snack);
    EXPECT_EQ(mealKcal(sorted[0]), 300);
}

TEST(MonthModel, MonthSummaryAndItsFigures)
{
    test::YearJournal j;
    // The items prefixed "x " count as done, 2 of 3. The April day is outside the month, and the
    // rest day is not trained.
    j.set(QDate(2026, 3, 2), {"x a", "b"}, "Lunch\nrice 500kcal", "Squat 5x5\n125 min");
    j.set(QDate(2026, 3, 3), {"x c"}, "Dinner\nsoup 300kcal", "Rest");
    j.set(QDate(2026, 4, 1), {"x d"}, "Dinner\nsoup 300kcal", "45 min");
    DayParseCache cache;
    DayReader reader(j.store, &cache);
    const MonthSummary s = summarize(reader, 2026, 3);
    EXPECT_EQ(s.days, 31);
    EXPECT_EQ(s.done, 2);
    EXPECT_EQ(s.total, 3);
    EXPECT_EQ(s.trainedDays, 1);
    EXPECT_EQ(s.trainedMinutes, 125);
    EXPECT_EQ(s.foodDays, 2);
    const QList<StatText> wide = monthStats(s, false), compact = monthStats(s, true);
    EXPECT_EQ(wide[0].value, "2 / 3");
    EXPECT_EQ(compact[0].value, "2/3");
    EXPECT_EQ(wide[1].value, "1 day");
    EXPECT_EQ(wide[1].caption, "trained · 2h 5m");
    EXPECT_EQ(compact[1].caption, "2h 5m");
    // (500 + 300) / 2 food days gives 400.
    EXPECT_EQ(wide[2].value, "400");
    EXPECT_EQ(wide[2].caption, "kcal a day · 2 logged");
    const QList<StatText> none = monthStats(MonthSummary{}, false);
    EXPECT_EQ(none[2].value, "—");
    EXPECT_EQ(none[2].caption, "kcal a day · 0 logged");

    // The same month again parses nothing; an edited day alone is read again.
    const int parses = cache.parses();
    summarize(reader, 2026, 3);
    EXPECT_EQ(cache.parses(), parses);
    j.set(QDate(2026, 3, 3), {}, "Dinner\nsoup 900kcal", "Rest");
    // The edited day is parsed once more: 500 + 900 = 1400.
    EXPECT_EQ(summarize(reader, 2026, 3).kcalSum, 1400);
    EXPECT_EQ(cache.parses(), parses + 1);
}

// A long day is read aside: until it is in, the figures it would change say that
// they wait, its cell shows that something comes, and nothing claims a value.
TEST(MonthModel, ALongDayWaitsToBeReadWithoutAFigure)
{
    test::YearJournal j;
    QStringList lines;
    // Adds lines until the joined text reaches kAsideChars, so the day's training is long enough
    // to be read aside.
    for (int i = 0; lines.join(u'\n').size() < DayReadings::kAsideChars; ++i)
        lines << QStringLiteral("Squat 5x5 %1kg").arg(60 + i % 40);
    j.set(QDate(2026, 3, 2), {"x a"}, "Lunch\nrice 500kcal", "Squat 5x5");
    j.set(QDate(2026, 3, 3), {}, {}, lines.join(u'\n'));
    DayParseCache cache;
    DayReader reader(j.store, &cache);
    const MonthSummary waiting = summarize(reader, 2026, 3);
    // Only the training waits; that day has no food.
    EXPECT_TRUE(waiting.trainingReading);
    EXPECT_FALSE(waiting.foodReading);
    const QList<StatText> shown = monthStats(waiting, false);
    EXPECT_EQ(shown[1].value, "…");
    EXPECT_EQ(shown[1].caption, "Reading…");
    EXPECT_EQ(shown[2].value, "500") << "the food is known";
    const ParsedDay &day = reader.parsed(j.store.day(QDate(2026, 3, 3)));
    EXPECT_EQ(trainingLine(day), "Reading…");
    EXPECT_EQ(dayChip(j.store.day(QDate(2026, 3, 3)), day, Layer::training, 2200)->text, "…");

    // Once the readings are finished, both training days count.
    j.store.finishReadings();
    const MonthSummary read = summarize(reader, 2026, 3);
    EXPECT_FALSE(read.trainingReading);
    EXPECT_EQ(read.trainedDays, 2);
    EXPECT_EQ(monthStats(read, false)[1].value, "2 days");
}

// The month's time agrees with the training page and trends: a duration line
// counts alone, else the exercises' minutes add up; a plan counts nothing.
TEST(MonthModel, TrainedMinutesAreTheSessionsTotals)
{
    struct Case
    {
        const char *training;
        qint64 minutes;
    };
    // The minutes of these cases sum to 165, shown as 2h 45m below.
    const Case cases[] = {
        {"Run 5km 28min", 28},
        {"Walk 30min\nRun 20min", 50},
        {"Walk 30min\n45 min", 45},
        {"Squat 5x5\n42m", 42},
        {"Squat 5x5", 0},
        {"Run | 30min", 0},
    };
    test::YearJournal j;
    qint64 all = 0;
    for (const Case &c : cases) {
        // Each case overwrites the same date, so each summary sees one day only.
        j.set(QDate(2026, 5, 1), {}, {}, c.training);
        DayReader reader(j.store);
        EXPECT_EQ(summarize(reader, 2026, 5).trainedMinutes, c.minutes) << c.training;
        all += c.minutes;
    }
    // All cases again, now on separate days of May.
    for (int i = 0; i < int(std::size(cases)); ++i)
        j.set(QDate(2026, 5, 1 + i), {}, {}, cases[i].training);
    DayReader reader(j.store);
    const MonthSummary s = summarize(reader, 2026, 5);
    EXPECT_EQ(s.trainedMinutes, all);
    EXPECT_EQ(monthStats(s, false)[1].caption, "trained · 2h 45m");
}

TEST(MonthModel, ParsedDaysStayBoundedAndKeepTheDaysReadLast)
{
    DayParseCache cache;
    Day d = dayWith({}, kcalFood(500));
    const QDate first(2025, 1, 1);
    // Two years of days are parsed one by one, to check the cache's size against its bound.
    for (int i = 0; i < 730; ++i) {
        d.date = first.addDays(i);
        cache.parsed(readings(), d);
    }
    EXPECT_LE(cache.kept(), DayParseCache::kKeptDays);
    const int parses = cache.parses();
    // The 40 days read last are still kept, so reading them again adds no parse.
    for (int i = 690; i < 730; ++i) {
        d.date = first.addDays(i);
        EXPECT_EQ(cache.parsed(readings(), d).food.kcal, 500);
    }
    EXPECT_EQ(cache.parses(), parses);
}
