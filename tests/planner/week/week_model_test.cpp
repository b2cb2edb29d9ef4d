/*
 * Exercises the week page's model without widgets: a day's percent, subtitle and banner, the week
 * tally against last week, the header's week line, day button labels, the last-week marker, the
 * training and food side cards, and the week note's binding to the store. Pure functions are
 * checked through case tables whose subtitle or source text labels each failure. The tally and
 * note tests share the Journal fixture, a store on a manual clock fixed at a Wednesday morning, so
 * today() is known and time only moves when a test advances it.
 */
#include "planner/week/week_model.h"

#include "core/clock.h"
#include "journal/grammar/markdown.h"
#include "journal/grammar/training.h"
#include "journal/store/store.h"
#include "kit/text/field_history.h"
#include "kit/theme.h"

#include <QObject>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// Literals go through UTF-8 so the Japanese strings in the note test compare as the same text the
// store holds.
QString q(const char *s) { return QString::fromUtf8(s); }

// n to-dos of which `done` are ticked.
QList<Item> todos(int done, int total)
{
    QList<Item> out;
    for (int i = 0; i < total; ++i)
        out << Item(QStringLiteral("t%1").arg(i), {.done = i < done});
    return out;
}

// Each TEST_F gets a fresh store bound to the manual clock, which WeekNote's writes and
// notifications are timed against.
struct Journal : ::testing::Test
{
    ManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(9, 0))}; // a Wednesday
    Store store{QString(), QString(), {}, clock};
};

} // namespace

// Percent rounds to the nearest whole: 2 of 3 is 66.7, so 67. 199 of 200 also shows 100, yet the
// banner stays off, because it asks that every to-do be done, not that the figure read 100.
TEST(WeekDay, PercentCheerSubtitleAndBanner)
{
    const struct
    {
        Counts counts;
        int percent;
        const char *subtitle;
        bool banner;
    } cases[] = {
        {{0, 0}, 0, "Nothing planned yet", false},
        {{0, 3}, 0, "0 of 3 done · Fresh start.", false},
        {{1, 4}, 25, "1 of 4 done · Warming up.", false},
        {{1, 8}, 13, "1 of 8 done · Fresh start.", false}, // 12.5 rounds away from zero
        {{2, 3}, 67, "2 of 3 done · Nice rhythm.", false},
        {{3, 4}, 75, "3 of 4 done · Almost there!", false},
        {{199, 200}, 100, "199 of 200 done · Perfect day.", false},
        {{4, 4}, 100, "4 of 4 done · Perfect day.", true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(percentDone(c.counts), c.percent) << c.subtitle;
        EXPECT_EQ(dayCardSubtitle(c.counts), q(c.subtitle));
        EXPECT_EQ(allDone(c.counts), c.banner) << c.subtitle;
    }
}

// Last week's Monday to Sunday have 1 to 7 of 8 done; this week has Monday 2 of 2 and Saturday 3
// of 5.
TEST_F(Journal, VsLastWeekCountsAsManyDaysOfLastWeekAsThisWeekHasHad)
{
    const QDate monday(2026, 3, 2);
    for (int i = 0; i < 7; ++i)
        store.day(addDays(monday, i - 7)).items = todos(i + 1, 8); // last week: 1 … 7 done
    store.day(monday).items = todos(2, 2);
    store.day(addDays(monday, 5)).items = todos(3, 5);

    const QDate today = clock.today();
    const WeekTally now = tallyWeek(store, today, today);
    EXPECT_EQ(now.done, 5);
    // Today is Wednesday, so only last Monday to Wednesday count: 6 against this week's 5, hence
    // −1.
    EXPECT_EQ(now.doneLastWeekSoFar, 1 + 2 + 3); // Monday to Wednesday
    EXPECT_EQ(now.vsLastWeek(), -1);
    // Day indexes start at Monday, so 5 is Saturday and 6 is Sunday.
    EXPECT_EQ(now.days[5], (Counts{3, 5}));
    EXPECT_EQ(now.lastWeek[6], (Counts{7, 8}));

    // Another day of the same week compares the same way; another week all seven days.
    EXPECT_EQ(tallyWeek(store, addDays(monday, 6), today).doneLastWeekSoFar, 6);
    // For the following week, "last week" is this one: Monday's 2 plus Saturday's 3 make 5,
    // against nothing done, so −5.
    const WeekTally next = tallyWeek(store, addDays(monday, 7), today);
    EXPECT_EQ(next.doneLastWeekSoFar, 5);
    EXPECT_EQ(next.vsLastWeek(), -5);
    // Three days before Monday falls in last week, whose seven days sum to 1 + … + 7 = 28; the
    // week before it is empty, so 0.
    const WeekTally past = tallyWeek(store, addDays(monday, -3), today);
    EXPECT_EQ(past.done, 28);
    EXPECT_EQ(past.doneLastWeekSoFar, 0);
}

TEST(WeekHeader, NumberLineAndSignedDifference)
{
    const QDate today(2026, 1, 2);
    const WeekId turn = WeekId::of(QDate(2025, 12, 30));
    // The expected text is built from WeekId's own week, week count and year, so the case holds
    // however the week across the new year is numbered; the week holding today shows no year.
    EXPECT_EQ(weekNumberLine(turn, today), QStringLiteral("week %1 of %2 · %3")
                                              .arg(turn.week)
                                              .arg(WeekId::weeksIn(turn.year))
                                              .arg(turn.year));
    EXPECT_EQ(weekNumberLine(WeekId::of(QDate(2026, 3, 4)), QDate(2026, 3, 4)), q("week 9 of 52"));

    // Zero falls on the non-negative side: it is signed "+0" and takes the same colour as gains
    // would.
    EXPECT_EQ(signedVsLastWeek(0), q("+0 vs last week"));
    EXPECT_EQ(vsLastWeekColor(0), QColor::fromRgba(0xFF0B5A35));
    EXPECT_EQ(signedVsLastWeek(4), q("+4 vs last week"));
    EXPECT_EQ(signedVsLastWeek(-3), q("-3 vs last week"));
    EXPECT_EQ(vsLastWeekColor(-3), QColor::fromRgba(0xFF8A3300));
}

// To-do counts lead when any exist and "gym" follows for training text that is not a lone rest
// word; with no counts, today's button says "today" even when there is training.
TEST(WeekStrip, DayButtonLabels)
{
    const struct
    {
        const char *training;
        Counts counts;
        bool today;
        const char *label;
    } cases[] = {
        {"", {0, 0}, true, "today"},
        {"Squats 5x5", {0, 0}, true, "today"},
        {"Squats 5x5", {0, 0}, false, "gym"},
        {"rest", {0, 0}, false, ""},
        {"Rest", {1, 3}, false, "1/3"},
        {"", {0, 0}, false, ""},
        {"Squats 5x5", {2, 5}, false, "2/5 · gym"},
        {"just a thought", {2, 5}, true, "2/5 · gym"}, // any text that is not a lone rest word
        {"  \n", {2, 5}, false, "2/5"},
    };
    for (const auto &c : cases) {
        Day day;
        day.training = q(c.training);
        EXPECT_EQ(dayButtonLabel(day, c.counts, c.today), q(c.label)) << c.training;
    }
}

TEST(WeekStrip, LastWeekMarkerStaysOnTheStrip)
{
    // All four cases fit (width − 2) × percent / 100, kept at least 0: 98 × 0.5 = 49, 98 × 1 = 98,
    // and a width of 1 gives 0.
    EXPECT_DOUBLE_EQ(lastWeekMarkerX(100, 50), 49);
    EXPECT_DOUBLE_EQ(lastWeekMarkerX(100, 0), 0);
    EXPECT_DOUBLE_EQ(lastWeekMarkerX(100, 100), 98);
    EXPECT_DOUBLE_EQ(lastWeekMarkerX(1, 100), 0);
}

// The gauge sets the goal at 0.84 of the card, and the level is the done share of sets times 0.84:
// 2 of 6 sets gives 0.28 and 1 of 2 gives 0.42; once all is done the level is 1 and no goal mark
// remains.
TEST(WeekSide, TrainingCard)
{
    using Kind = TrainingCardModel::Kind;
    const struct
    {
        const char *training;
        Kind kind;
        int rows;
        const char *footer;
        double level;
        std::optional<double> goal;
        bool done;
    } cases[] = {
        {"", Kind::empty, 0, "", 0, std::nullopt, false},
        {"Rest", Kind::rest, 0, "", 0, std::nullopt, false},
        {"Squat 5 | 5\nBench 8 | 8\nRow | 10\nCurl | 12", Kind::session, 3, "+1 more · 2/6 sets", 0.28, 0.84, false},
        {"Squat 5x2 |\n45m", Kind::session, 1, "45 min", 1, std::nullopt, true},
        {"Squat 5x2 |", Kind::session, 1, "2/2 sets", 1, std::nullopt, true},
        // Timed exercises count one set each, done unless the bar stands before them.
        {"Walk 40min\nRun | 20min", Kind::session, 2, "1/2 sets", 0.42, 0.84, false},
        // No sets and no extents: nothing to measure.
        {"Stretching\nYoga\n30m", Kind::session, 2, "30 min", 1, std::nullopt, false},
    };
    // Parsing first and passing its address is how a read day differs from one still being read,
    // which passes nullptr.
    const auto card = [](const Day &day) {
        const Session session = parseTraining(day.training);
        return trainingCard(day, &session);
    };
    for (const auto &c : cases) {
        const TrainingCardModel m = card(Day{.training = q(c.training)});
        EXPECT_EQ(m.kind, c.kind) << c.training;
        EXPECT_EQ(m.rows.size(), c.rows) << c.training;
        EXPECT_EQ(m.footer, q(c.footer)) << c.training;
        // Levels are products of fractions, so they are compared within a tolerance rather than
        // exactly.
        EXPECT_NEAR(m.gauge.level, c.level, 1e-9) << c.training;
        EXPECT_EQ(m.gauge.goal.has_value(), c.goal.has_value()) << c.training;
        // The dereference waits until both goals exist; a mismatch has already failed the check
        // above.
        if (c.goal && m.gauge.goal) {
            EXPECT_DOUBLE_EQ(*m.gauge.goal, *c.goal);
        }
        EXPECT_EQ(m.allDone, c.done) << c.training;
    }
    // A day still being read says so; a blank one is empty whatever its reading.
    EXPECT_EQ(trainingCard(Day{.training = q("Squat 5x5")}, nullptr).kind, Kind::reading);
    EXPECT_EQ(trainingCard(Day{.training = q(" \n")}, nullptr).kind, Kind::empty);
    // The 9 sets before the bar count as done and the 3 after it do not, so 9 of 12.
    const TrainingCardModel nine = card(Day{.training = q("Squat 5x9 | 5x3")});
    EXPECT_EQ(nine.rows[0].total, 12);
    EXPECT_EQ(nine.rows[0].done, 9);
    EXPECT_TRUE(nine.rows[0].pills);
}

// The goal mark sits at 0.84 and the level scales past it unclamped: 4400 of 2200 gives 1.68. Up
// to 10 % over the goal stays mint (2420), and one kcal beyond that (2421) turns coral.
TEST(WeekSide, FoodCardAgainstTheGoal)
{
    const QColor mint = QColor::fromRgba(0xFF8EE3B5);
    const QColor coral = QColor::fromRgba(0xFFFF8F7A);
    const struct
    {
        int kcal;
        int goal;
        const char *pill;
        QColor fill;
        double level;
        bool flag;
    } cases[] = {
        {2200, 2200, "0 left", mint, 0.84, true},
        {2201, 2200, "1 over", mint, 2201.0 / 2200 * 0.84, true},
        {2420, 2200, "220 over", mint, 2420.0 / 2200 * 0.84, true},
        {2421, 2200, "221 over", coral, 2421.0 / 2200 * 0.84, true},
        {4400, 2200, "2,200 over", coral, 1.68, true},
        {1100, 2200, "1,100 left", mint, 0.42, true},
        // A goal below 1 has no place for a flag; the card shows full.
        {300, 0, "300 over", coral, 1, false},
    };
    for (const auto &c : cases) {
        Day day;
        // Each case is a single lunch with one item carrying the whole kcal figure.
        day.food = QStringLiteral("Lunch\nsoup %1kcal\n").arg(c.kcal);
        const FoodDay food = parseFood(day.food);
        const FoodCardModel m = foodCard(day, &food, c.goal);
        EXPECT_FALSE(m.empty);
        EXPECT_EQ(m.pill, q(c.pill)) << c.kcal;
        EXPECT_EQ(m.fill, c.fill) << c.kcal;
        EXPECT_NEAR(m.gauge.level, c.level, 1e-9) << c.kcal;
        EXPECT_EQ(m.gauge.goal.has_value(), c.flag) << c.kcal;
    }
    const FoodDay none;
    EXPECT_TRUE(foodCard(Day{}, &none, 2200).empty);
    // Still being read: neither empty nor a figure.
    Day unread;
    unread.food = q("Lunch\nsoup 200kcal");
    EXPECT_TRUE(foodCard(unread, nullptr, 2200).reading);
    EXPECT_FALSE(foodCard(Day{}, nullptr, 2200).reading);
}

// The meals are entered out of order; the card sorts them Breakfast, Lunch, Dinner and drops the
// Snack as a fourth, while the total still counts it: 270 + 200 + 300 + 80 = 850.
TEST(WeekSide, FoodCardListsTheFirstThreeMealsInMealOrder)
{
    Day day;
    day.food = q("Snack\napple 80kcal\nDinner\nrice 300kcal\nsalad\nBreakfast\neggs 150kcal\ntoast 120kcal\nLunch\nsoup 200kcal");
    const FoodDay food = parseFood(day.food);
    const FoodCardModel m = foodCard(day, &food, 2200);
    ASSERT_EQ(m.rows.size(), 3);
    EXPECT_EQ(m.rows[0].title, q("Breakfast"));
    EXPECT_EQ(m.rows[0].kcal, 270);
    EXPECT_EQ(m.rows[1].title, q("Lunch"));
    EXPECT_EQ(m.rows[2].kcal, 300); // the salad without kcal counts nothing
    EXPECT_EQ(m.kcal, q("850 kcal"));
}

TEST_F(Journal, WeekNoteWritesUnlessComposingAndNeverHidesNewerText)
{
    const WeekId id = WeekId::of(clock.today());
    store.week(id).text = q("old");
    WeekNote note(store, id);
    int notified = 0;
    QObject::connect(&store, &Notifier::changed, [&] { ++notified; });

    // While an input method composes, nothing reaches the store; the commit that follows is
    // written whole.
    note.edited(q("old + にほ"), true);
    EXPECT_EQ(store.week(id).text, q("old"));
    note.edited(q("old + 日本"), false);
    EXPECT_EQ(store.week(id).text, q("old + 日本"));
    // The single notification is counted only once the clock has moved on after the write.
    clock.advance(1000);
    EXPECT_EQ(notified, 1);

    // Newer text from elsewhere reaches the field once no composition is under way.
    store.week(id).text = q("from sync");
    const auto shown = [](const std::optional<WeekNote::Shown> &s) { return s ? std::optional(s->text) : std::nullopt; };
    // A composition under way keeps the field as it is even though the store differs.
    EXPECT_EQ(note.refreshed(q("old + 日本"), true), std::nullopt);
    EXPECT_EQ(shown(note.refreshed(q("old + 日本"), false)), q("from sync"));
    // A field that already shows the store's text needs nothing shown.
    EXPECT_EQ(note.refreshed(q("from sync"), false), std::nullopt);

    // Text that changes under the field before it is refreshed is merged with what is
    // typed there, against what the field last wrote; nothing typed is lost.
    store.week(id).text = q("from sync, and the other device");
    // Three-way merge: base "from sync" as last written, the field's "! typed" and the store's ",
    // and the other device" are both kept.
    EXPECT_EQ(shown(note.edited(q("from sync! typed"), false)), q("from sync! typed, and the other device"));
    EXPECT_EQ(store.week(id).text, q("from sync! typed, and the other device"));
    EXPECT_EQ(note.refreshed(q("from sync! typed, and the other device"), false), std::nullopt);

    // The week read again holds the note without the space just typed at its end.
    note.edited(q("from sync! typed, and the other device "), false);
    store.week(id).text = q("from sync! typed, and the other device");
    // Nothing is shown, so the field keeps the trailing space the store's text lacks.
    EXPECT_EQ(note.refreshed(q("from sync! typed, and the other device "), false), std::nullopt);

    // Read again without that space but with the other device's words after it: the
    // space stays before them, and so does the caret, for the next word.
    store.week(id).text = q("plan");
    WeekNote typing(store, id);
    typing.edited(q("plan "), false, 5);
    store.week(id).text = q("plan today");
    const std::optional<WeekNote::Shown> came = typing.refreshed(q("plan "), false, 5);
    ASSERT_TRUE(came);
    QString field = came->text;
    // placeAfter carries caret 5 through the merge's changes, so "more" lands after the kept space
    // and before the other device's word.
    field.insert(placeAfter(came->changes, 5), q("more"));
    EXPECT_EQ(field.simplified(), q("plan more today"));
}

