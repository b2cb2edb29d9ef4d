/*
 * Tests trendWeeks, topTopics and topicKey against a Store whose ManualClock is fixed on a Sunday.
 * Each test edits days through Fixture::day, which marks the day's week changed before handing
 * back the mutable Day. The test then reads the twelve weeks that end with that Sunday's week and
 * checks their task counts, food sums, training states and topic tallies. The last test saves the
 * store and reports the written dates, so no week stays cached, and checks that figures read back
 * from day_figures match the cached ones.
 */
#include "pages/trends/trend_weeks.h"

#include "core/clock.h"
#include "journal/rows/model.h"
#include "journal/store/store.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// Sunday 15 March 2026.
const QDate sunday(2026, 3, 15);
// The Monday of the week holding sunday, six days before it. Offsets given to Fixture::day count
// from here, so 0..6 fall in the newest trend week and negative offsets fall in older weeks.
const QDate monday(2026, 3, 9);

struct Fixture
{
    ManualClock clock{QDateTime(sunday, QTime(12, 0))};
    Store store{QString(), QString(), {}, clock};

    // A day about to be changed, as screens tell the Store of their edits.
    Day &day(int offset)
    {
        // The week is marked changed before the reference is returned, because the caller edits
        // the Day only after this call.
        const QDate date = addDays(monday, offset);
        store.changed(WeekId::of(date));
        return store.day(date);
    }
    // The newest of the twelve weeks, the one holding sunday.
    TrendWeek last() { return trendWeeks(store, sunday).last(); }
};

QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

TEST(TrendWeeks, TwelveWeeksOldestFirstEndingWithTheDatesWeek)
{
    Fixture f;
    const QList<TrendWeek> weeks = trendWeeks(f.store, sunday);
    ASSERT_EQ(weeks.size(), 12);
    EXPECT_EQ(weeks.last().monday, monday);
    // 77 is 11 × 7, so the first of the twelve Mondays lies eleven weeks before the newest.
    EXPECT_EQ(weeks.first().monday, monday.addDays(-77));
    for (int k = 1; k < 12; ++k)
        EXPECT_EQ(weeks[k - 1].monday.daysTo(weeks[k].monday), 7);

    // An empty journal: nothing counted anywhere.
    for (const TrendWeek &w : weeks) {
        // The five counters are summed, so one check covers them all.
        EXPECT_EQ(w.tasksTotal + w.trainedDays + w.kcalDays + w.proteinDays + w.trainedMinutes, 0);
        EXPECT_FALSE(w.lastFoodDay);
        EXPECT_TRUE(w.dailyKcal.isEmpty());
        EXPECT_TRUE(w.topicDays.isEmpty());
        for (TrainDay d : w.trainDays)
            EXPECT_EQ(d, TrainDay::none);
    }
    EXPECT_TRUE(topTopics(weeks).isEmpty());
}

TEST(TrendWeeks, TrainingTextGivesTheDaysState)
{
    const struct
    {
        const char *training;
        TrainDay state;
        int minutes;
    } cases[] = {
        {"Rest", TrainDay::rest, 0},
        {"Leg day", TrainDay::none, 0},
        {"45m", TrainDay::trained, 45},
        {"Squat | 5x5", TrainDay::none, 0},        // a bar before the first set: nothing done
        {"Walk 30min", TrainDay::trained, 30},     // timed, done as a whole
        {"Yoga", TrainDay::trained, 0},            // a name alone counts
        {"Squat 5x5\nRun 20min\n50m", TrainDay::trained, 50}, // the session's own minutes win
        {"   ", TrainDay::none, 0},
    };
    // A fresh Fixture per case makes each training text the only one in the journal.
    for (const auto &c : cases) {
        Fixture f;
        // Offset 2 is the Wednesday, which is index 2 of trainDays.
        f.day(2).training = q(c.training);
        const TrendWeek w = f.last();
        EXPECT_EQ(toString(w.trainDays[2]), toString(c.state)) << c.training;
        // Only the trained state adds to trainedDays; rest and none add nothing.
        EXPECT_EQ(w.trainedDays, c.state == TrainDay::trained ? 1 : 0) << c.training;
        EXPECT_EQ(w.trainedMinutes, c.minutes) << c.training;
    }
}

TEST(TrendWeeks, FoodAndTodosAreSummed)
{
    Fixture f;
    // Days 0 and 1 carry kcal, so kcalDays is 2. Days 0 and 2 carry protein, 30 + 20 = 50. Day 5
    // has no figures but is still the last day with food.
    f.day(0).food = q("Breakfast\neggs 1999kcal P30 C1 F10");
    f.day(1).food = q("Lunch\nrice 2000kcal");
    f.day(3).food = q("Dinner\nsoup P20 C5 F3"); // protein without kcal
    f.day(5).food = q("Snack\napple");            // a meal without figures
    // The note is left out: a is done and b is open. With c done on day 6, that gives 2 of 3.
    f.day(0).items = {Item(q("a"), {.done = true}), Item(q("b")), Item(q("note"), {.note = true})};
    f.day(6).items = {Item(q("c"), {.done = true})};

    const TrendWeek w = f.last();
    EXPECT_EQ(w.kcalDays, 2);
    EXPECT_EQ(w.kcalSum, 3999);
    EXPECT_EQ(w.kcalADay(), 2000); // 1999.5 rounds up
    EXPECT_EQ(w.dailyKcal, (QList<int>{1999, 2000}));
    EXPECT_EQ(w.proteinDays, 2);
    EXPECT_DOUBLE_EQ(w.proteinSum, 50);
    EXPECT_EQ(w.lastFoodDay, addDays(monday, 5));
    EXPECT_EQ(w.tasksDone, 2);
    EXPECT_EQ(w.tasksTotal, 3);
}

TEST(TrendWeeks, TopicsCountOncePerDayAndShowTheNewestSpelling)
{
    Fixture f;
    // The depth-1 item is not a topic of its own.
    f.day(0).items = {Item(q("Gym")), Item(q("sub gym"), {.depth = 1})};
    f.day(1).items = {Item(q("gym "))};
    // The repeated " GYM" counts once for the day, so gym is counted on days 0, 1 and 2, three in
    // all. The blank item on day 3 gives no topic.
    f.day(2).items = {Item(q(" GYM")), Item(q(" GYM"), {.done = true}), Item(q("Read"), {.note = true})};
    // Full lower-casing joins spellings a one-to-one mapping keeps apart.
    f.day(3).items = {Item(q("STRASSE")), Item(q("   "))};
    f.day(4).items = {Item(q("strasse"))};

    const QList<TrendWeek> weeks = trendWeeks(f.store, sunday);
    const TrendWeek &w = weeks.last();
    EXPECT_EQ(w.topicDays.keys(), (QList<QString>{q("gym"), q("read"), q("strasse")}));
    EXPECT_EQ(w.topicDays.count(q("gym")), 3);
    EXPECT_EQ(w.topicDays.count(q("sub gym")), 0);

    const auto top = topTopics(weeks);
    ASSERT_EQ(top.size(), 3);
    // The shown spelling is the one from the newest day, day 2. Here the list runs from most days
    // to fewest: gym 3, strasse 2, read 1.
    EXPECT_EQ(top[0], std::make_pair(q("gym"), q("GYM")));
    EXPECT_EQ(top[1], std::make_pair(q("strasse"), q("strasse")));
    EXPECT_EQ(top[2], std::make_pair(q("read"), q("Read")));
    // Spelled from the read the counts came from: the journal is not read a second time.
    f.day(2).items = {Item(q("gYm"))};
    EXPECT_EQ(topTopics(weeks)[0], std::make_pair(q("gym"), q("GYM")));

    Item sharp(q("İstanbul"));
    EXPECT_EQ(topicKey(sharp), q("i̇stanbul")); // dotted capital I keeps its dot as a combining mark
}

TEST(TrendWeeks, TopTopicsKeepsTheEightMostFrequentInOrderOfFirstAppearance)
{
    Fixture f;
    // Topic t<k> comes up on k+1 days (k = 0..9), all in the newest week
    // and the one before.
    for (int k = 0; k < 10; ++k)
        for (int d = 0; d <= k; ++d)
            f.day(-7 + d).items.append(Item(QStringLiteral("t%1").arg(k)));
    // solo is on one day, tying with t0, and both fall below the eight kept.
    f.day(0).items.append(Item(q("solo")));
    const auto top = topTopics(trendWeeks(f.store, sunday));
    ASSERT_EQ(top.size(), 8);
    EXPECT_EQ(top.first().first, q("t9"));
    // t9, on 10 days, leads; t2 is the eighth. t1, t0 and solo are dropped.
    EXPECT_EQ(top.last().first, q("t2"));
}

// Weeks that are not cached are summed from the figures kept for their days, and
// give what the same days give cached; their text is not parsed again.
TEST(TrendWeeks, WeeksOfTheFileAreReadFromTheirKeptFigures)
{
    Fixture f;
    QSet<QString> dates;
    // Every third day from −60 to 6, 23 days in all, with mixed spellings, kcal-less meals and
    // rest days.
    for (int i = -60; i < 7; i += 3) {
        Day &day = f.day(i);
        day.items = {Item(q(i % 2 ? " Gym" : "GYM "), {.done = i % 2 == 0}), Item(q("Read")),
                     Item(q("read"), {.depth = 1})};
        day.food = i % 4 ? q("Lunch\nrice 700kcal P30") : q("Snack\napple");
        day.training = i % 5 ? q("Squat 3x5 | 60min") : q("Rest");
        // Marked again now that this day's edits are made.
        f.store.changed(WeekId::of(day.date));
        // The ISO dates are collected for Store::wrote once the journal is saved.
        dates.insert(isoDate(day.date));
    }
    // Puts each week's fields and the top topics into strings, so two reads can be compared whole.
    auto describe = [&f] {
        QStringList out;
        const QList<TrendWeek> weeks = trendWeeks(f.store, sunday);
        for (const TrendWeek &w : weeks) {
            QStringList days;
            for (TrainDay d : w.trainDays)
                days << toString(d);
            QStringList topics;
            for (const QString &key : w.topicDays.keys())
                topics << key + u'=' + QString::number(w.topicDays.count(key));
            out << QStringLiteral("%1 %2/%3 %4 %5 %6 %7 %8 %9 %10 %11 %12")
                       .arg(isoDate(w.monday))
                       .arg(w.tasksDone)
                       .arg(w.tasksTotal)
                       .arg(w.trainedDays)
                       .arg(w.trainedMinutes)
                       .arg(w.kcalSum)
                       .arg(w.proteinSum)
                       .arg(w.lastFoodDay ? isoDate(*w.lastFoodDay) : QString())
                       .arg(days.join(u','))
                       .arg(topics.join(u','))
                       .arg(w.dailyKcal.size())
                       .arg(w.proteinDays);
        }
        for (const auto &[key, shown] : topTopics(weeks))
            out << key + u'>' + shown;
        return out;
    };
    const QStringList cached = describe();
    f.store.save();
    f.store.wrote(dates);
    // Once the written dates are reported after the save, no week is held in the cache.
    ASSERT_EQ(f.store.cachedWeeks(), 0);
    EXPECT_EQ(describe(), cached);
    // Reading the weeks does not put them back in the cache.
    EXPECT_EQ(f.store.cachedWeeks(), 0);

    // In the newest week the loop filled days 0, 3 and 6. Setting every row's kcal to 1234 gives
    // 1234 × 3, even though day 0's text has no kcal, so the sum comes from the table.
    f.store.db().database().exec(QStringLiteral("UPDATE day_figures SET kcal = 1234"));
    EXPECT_EQ(f.last().kcalSum, 1234 * 3);
}
