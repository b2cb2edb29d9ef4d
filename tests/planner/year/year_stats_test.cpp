/*
 * Builds YearStats over in-memory journals written through test::YearJournal and checks the
 * per-month day lists, the year totals, the top topic and top food, the counts against the kcal
 * goal, and the pills made from them. YearStatsCache is checked to build once per journal change,
 * goal and year, and to keep a bounded number of years. The last test reads one year from the
 * saved file and again from cached weeks and requires the same figures. It then edits the stored
 * day figures to show which of the two the file path reads.
 */
#include "kit/text/i18n.h"
#include "l10n/l10n.h"
#include "planner/year/year_model.h"
#include "planner/year/year_stats.h"
#include "support/printers.h"
#include "year_testing.h"

#include <QSet>
#include <gtest/gtest.h>
#include <tuple>

using namespace ovrin;

namespace {

// Food text holds newlines between meal and item lines, so it is built from UTF-8 literals.
QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

TEST(YearStats, WalksEveryDayOfItsOwnYear)
{
    test::YearJournal j;
    // The week of Monday 29 December 2025 holds the first days of 2026.
    j.set(QDate(2025, 12, 31), {"x old", "old too"});
    j.set(QDate(2026, 1, 1), {"x new", "x new 2", "open"});
    j.set(QDate(2026, 12, 31), {"x last"});

    const YearStats s(j.store, 2026, 2200);
    int days = 0;
    // Each month's list starts on its 1st and holds exactly its days, 365 in all.
    for (int m = 0; m < 12; ++m) {
        ASSERT_FALSE(s.months[m].isEmpty());
        EXPECT_EQ(s.months[m].first().date, QDate(2026, m + 1, 1));
        EXPECT_EQ(s.months[m].size(), QDate(2026, m + 1, 1).daysInMonth());
        days += int(s.months[m].size());
    }
    EXPECT_EQ(days, 365);
    EXPECT_EQ(s.months[0][0].counts, (Counts{2, 3}));
    EXPECT_EQ(s.months[11][30].counts, (Counts{1, 1}));
    EXPECT_EQ(s.done, 3);
    EXPECT_EQ(s.total, 4);
    EXPECT_EQ(s.shareDone(), 75);
    EXPECT_EQ(s.monthTotals[0].done, 2);
    EXPECT_EQ(s.monthTotals[0].total, 3);
    // June has nothing written, yet it still has a totals entry whose counts are zero.
    EXPECT_EQ(s.monthTotals[5].total, 0);
    EXPECT_EQ(s.monthTotals[11].done, 1);

    // Reading the same journal as 2024 gives a 29-day February. With no rows the share comes out
    // as 0 and the optional figures stay empty.
    const YearStats leap(j.store, 2024, 2200);
    EXPECT_EQ(leap.months[1].size(), 29);
    EXPECT_EQ(leap.total, 0);
    EXPECT_EQ(leap.shareDone(), 0);
    EXPECT_FALSE(leap.topTopic);
    EXPECT_FALSE(leap.topFood);
    EXPECT_FALSE(leap.kcalAverage());
}

TEST(YearStats, TopTopicCountsDaysAndTiesGoToTheFirstWritten)
{
    test::YearJournal j;
    // "Gym" and "gym" are two topics; a text twice on a day counts once.
    j.set(QDate(2026, 1, 5), {"Gym", "gym", "B", "B"});
    // The padded "  B  " counts as B, so B reaches 3 days: 5 and 6 January and 4 February. Gym and
    // gym each get 2 days, and A gets 3 (1–3 February, where "x A" is the same day).
    j.set(QDate(2026, 1, 6), {"Gym", "gym", "  B  "});
    j.set(QDate(2026, 2, 1), {"A"});
    j.set(QDate(2026, 2, 2), {"A", "x A"});
    j.set(QDate(2026, 2, 3), {"A"});
    j.set(QDate(2026, 2, 4), {"B", ""});
    // Nested rows are no topics.
    Day &d = j.set(QDate(2026, 2, 5), {"C"});
    // If these depth-1 rows counted, A would reach 4 days and win outright, so the tie result
    // below also proves they are ignored.
    d.items.append(Item(QStringLiteral("A"), {.depth = 1}));
    d.items.append(Item(QStringLiteral("A"), {.depth = 1}));

    const YearStats s(j.store, 2026, 2200);
    // B was written first, on 5 January, and also reaches 3 days.
    ASSERT_TRUE(s.topTopic);
    EXPECT_EQ(*s.topTopic, (Tally{"B", 3}));

    // One more day of "A" puts it ahead.
    j.set(QDate(2026, 3, 1), {"A"});
    const YearStats more(j.store, 2026, 2200);
    EXPECT_EQ(*more.topTopic, (Tally{"A", 4}));
    EXPECT_EQ(yearPills(more, Layer::todos)[3].caption, "top topic · 4 days");
}

TEST(YearStats, TopTopicTieWithAFirst)
{
    // A is first written on 1–3 April, before B on 10–12 April, so A wins the 3-day tie.
    test::YearJournal j;
    for (int i = 0; i < 3; ++i)
        j.set(QDate(2026, 4, 1 + i), {"A"});
    for (int i = 0; i < 3; ++i)
        j.set(QDate(2026, 4, 10 + i), {"B"});
    const YearStats s(j.store, 2026, 2200);
    EXPECT_EQ(*s.topTopic, (Tally{"A", 3}));
    const auto pills = yearPills(s, Layer::todos);
    EXPECT_EQ(pills[3].value, "A");
    EXPECT_EQ(pills[3].caption, "top topic · 3 days");
}

TEST(YearStats, FoodAgainstTheGoal)
{
    // near means the kcal falls between 0.8 and 1.1 times the goal, both ends included: 1760 to
    // 2420 for 2200.
    const struct
    {
        const char *food;
        std::optional<qint64> kcal;
        bool near;
    } cases[] = {
        {"", std::nullopt, false},
        {"Lunch\nrice 1760 kcal", 1760, true},   // exactly 0.8 × goal
        {"Lunch\nrice 2420 kcal", 2420, true},   // exactly 1.1 × goal
        {"Lunch\nrice 1759 kcal", 1759, false},
        {"Lunch\nrice 2421 kcal", 2421, false},
        {"Breakfast\ntea\nwater", 0, false},      // meals without any kcal
        {"Dinner\nsoup 900 kcal\nbread 1100 kcal", 2000, true},
    };
    for (const auto &c : cases) {
        test::YearJournal j;
        j.set(QDate(2026, 3, 2), {}, q(c.food));
        const YearStats s(j.store, 2026, 2200);
        // March is months[2], and index 1 is the 2nd.
        const YearDay &day = s.months[2][1];
        EXPECT_EQ(day.kcal, c.kcal) << c.food;
        // The check tests whether the optional holds a value, not the value itself, so meals with
        // no kcal still make a food day holding 0.
        EXPECT_EQ(s.foodDays, c.kcal ? 1 : 0) << c.food;
        EXPECT_EQ(s.kcalSum, c.kcal.value_or(0)) << c.food;
        EXPECT_EQ(s.nearGoalDays, c.near ? 1 : 0) << c.food;
    }
}

TEST(YearStats, FoodFiguresAndMostEaten)
{
    test::YearJournal j;
    // Unlike topics, food is counted per line. apple appears twice on 1 January and once on 3
    // January (without kcal) for 3, which ties with rice's three days. Apple with a capital A is a
    // separate food.
    j.set(QDate(2026, 1, 1), {}, q("Breakfast\napple 100 kcal\napple 100 kcal\nLunch\nrice 500 kcal"));
    j.set(QDate(2026, 1, 2), {}, q("Lunch\nrice 1501 kcal\nApple 100 kcal"));
    j.set(QDate(2026, 1, 3), {}, q("Snack\napple\nrice 2000 kcal"));

    const YearStats s(j.store, 2026, 2200);
    EXPECT_EQ(s.foodDays, 3);
    EXPECT_EQ(s.kcalSum, 700 + 1601 + 2000);
    // The sum is 700 + 1601 + 2000 = 4301, and 4301 / 3 = 1433.67 rounds to 1434. Only 2000 lies
    // in 1760–2420 (1601 is below it), so 1 of 3 days is near the goal, which is 33%.
    EXPECT_EQ(s.kcalAverage(), 1434); // 1433.67
    EXPECT_EQ(s.nearGoalDays, 1);
    EXPECT_EQ(s.nearGoalShare(), 33);
    // Both were eaten three times ("Apple" is another food); apple came first.
    EXPECT_EQ(*s.topFood, (Tally{"apple", 3}));

    // The food pills are, in order: average kcal with grouping, food days, near-goal share, and
    // most eaten food.
    const auto pills = yearPills(s, Layer::food);
    EXPECT_EQ(pills[0].value, "1,434");
    EXPECT_EQ(pills[1].value, "3");
    EXPECT_EQ(pills[2].value, "33%");
    EXPECT_EQ(pills[3].value, "apple");
    EXPECT_EQ(pills[3].caption, "most eaten · 3 times");
}

// The pills write a share as the same language's month peek does ("33 %" in German).
TEST(YearStats, SharesTakeTheCatalogsPercentForm)
{
    test::YearJournal j;
    j.set(QDate(2026, 1, 1), {"x a", "b", "c"});
    const YearStats s(j.store, 2026, 2200);
    ASSERT_EQ(s.shareDone(), 33);
    for (const Language &lang : languages()) {
        useLanguage(lang);
        const QString value = yearPills(s, Layer::todos)[1].value;
        EXPECT_TRUE(value.startsWith(u"33")) << lang.code.toStdString();
        EXPECT_TRUE(l10n().monthKcalOfGoal(QStringLiteral("1"), 33).contains(value))
            << lang.code.toStdString() << ": " << value.toStdString();
    }
    // The language is global, so it is set back to English to keep the expected strings of later
    // tests valid.
    useLanguage(englishLanguage());
    EXPECT_EQ(yearPills(s, Layer::todos)[1].value, "33%");
}

TEST(YearStats, TrainingAndRestDays)
{
    test::YearJournal j;
    j.set(QDate(2026, 5, 4), {}, {}, QStringLiteral("Squat 5x5 80kg"));
    j.set(QDate(2026, 5, 5), {}, {}, QStringLiteral("Rest"));
    // Indices 3–6 of May are 4–7 May. A "Rest" entry sets rest and not trained. A planned line
    // alone is not trained, but the same form followed by another line is trained.
    j.set(QDate(2026, 5, 6), {}, {}, QStringLiteral("Squat | 5x5"));  // planned only
    j.set(QDate(2026, 5, 7), {}, {}, QStringLiteral("Walk | 30min\n35m"));

    const YearStats s(j.store, 2026, 2200);
    const QList<YearDay> &may = s.months[4];
    EXPECT_TRUE(may[3].trained);
    EXPECT_TRUE(may[4].rest);
    EXPECT_FALSE(may[4].trained);
    EXPECT_FALSE(may[5].trained);
    EXPECT_FALSE(may[5].rest);
    EXPECT_TRUE(may[6].trained);
    // Only 4 and 7 May are trained, and June's totals stay at zero.
    EXPECT_EQ(s.trainedDays, 2);
    EXPECT_EQ(s.monthTotals[4].trainedDays, 2);
    EXPECT_EQ(s.monthTotals[5].trainedDays, 0);
}

TEST(YearStatsCache, WalksTheYearOncePerChangeOfTheJournal)
{
    test::YearJournal j;
    j.set(QDate(2026, 1, 5), {"x a"});
    YearStatsCache cache;
    EXPECT_EQ(cache.stats(j.store, 2026, 2200).done, 1);
    cache.stats(j.store, 2026, 2200);
    EXPECT_EQ(cache.builds(), 1);
    // The goal is part of what the cache keys on, as the build count shows.
    cache.stats(j.store, 2026, 1800); // another goal is another figure
    EXPECT_EQ(cache.builds(), 2);

    // set() reports the week through store.changed, and that change is what makes the next request
    // build again.
    j.set(QDate(2026, 1, 6), {"x b"});
    EXPECT_EQ(cache.stats(j.store, 2026, 2200).done, 2);
    EXPECT_EQ(cache.builds(), 3);
}

// Walking the year page back through twenty years keeps only the years shown last:
// going back to one of them builds nothing, one given up is built again.
TEST(YearStatsCache, KeepsOnlyTheYearsShownLast)
{
    test::YearJournal j;
    j.set(QDate(2026, 1, 5), {"x a"});
    YearStatsCache cache;
    // Twenty years are built from 2026 back to 2007. 2007 was shown last and is still kept. 2026
    // was built first and has been dropped, so asking for it builds again while the number kept
    // stays at the bound.
    for (int year = 2026; year > 2006; --year)
        cache.stats(j.store, year, 2200);
    EXPECT_EQ(cache.kept(), YearStatsCache::kKeptYears);
    EXPECT_EQ(cache.builds(), 20);
    cache.stats(j.store, 2007, 2200);
    EXPECT_EQ(cache.builds(), 20);
    EXPECT_EQ(cache.stats(j.store, 2026, 2200).done, 1);
    EXPECT_EQ(cache.builds(), 21);
    EXPECT_EQ(cache.kept(), YearStatsCache::kKeptYears);
}

TEST(YearStats, RoundsHalvesAwayFromZero)
{
    // Halves round away from zero for both signs: 12.5 becomes 13 and -12.5 becomes -13. Other
    // quotients round to nearest, so 10/3 gives 3.
    EXPECT_EQ(roundedDiv(25, 2), 13);
    EXPECT_EQ(roundedDiv(-25, 2), -13);
    EXPECT_EQ(roundedDiv(100, 8), 13); // 12.5
    EXPECT_EQ(roundedDiv(10, 3), 3);
    EXPECT_EQ(roundedDiv(0, 7), 0);
}

TEST(YearStats, AYearReadFromTheFileMatchesItsCachedWeeksAndCachesNone)
{
    test::YearJournal j;
    const QDate days[] = {QDate(2025, 12, 31), QDate(2026, 1, 1), QDate(2026, 1, 4), QDate(2026, 6, 15),
                          QDate(2026, 12, 31)};
    QSet<QString> dates;
    for (const QDate &d : days) {
        // Each day gets three rows with one done, meals totalling 1600 kcal, and a training entry
        // that depends on whether the day of the month is odd or even.
        j.set(d, {"x Gym", "Email", "  call Anna"}, q("Lunch\nrice 700 kcal\nDinner\nsoup 900 kcal"),
              d.day() % 2 ? QStringLiteral("Squat 3x5 60kg") : QStringLiteral("Rest"));
        dates.insert(isoDate(d));
    }
    j.store.save();
    // After saving, wrote() drops the cached weeks, so the first YearStats has to read the year
    // from the file.
    j.store.wrote(dates);
    ASSERT_EQ(j.store.cachedWeeks(), 0);

    const YearStats streamed(j.store, 2026, 2200);
    // Reading from the file leaves the week cache empty.
    EXPECT_EQ(j.store.cachedWeeks(), 0);
    // Stepping by 7 days from Monday 29 December 2025 loads every week that touches 2026, so the
    // second YearStats reads from cached weeks.
    for (QDate d(2025, 12, 29); d <= QDate(2027, 1, 3); d = d.addDays(7))
        j.store.week(WeekId::of(d));
    const YearStats cached(j.store, 2026, 2200);

    for (int m = 0; m < 12; ++m) {
        ASSERT_EQ(streamed.months[m].size(), cached.months[m].size());
        for (qsizetype i = 0; i < cached.months[m].size(); ++i) {
            const YearDay &a = streamed.months[m][i], &b = cached.months[m][i];
            EXPECT_EQ(a.date, b.date);
            EXPECT_EQ(a.counts, b.counts) << b.date.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(a.trained, b.trained) << b.date.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(a.rest, b.rest) << b.date.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(a.kcal, b.kcal) << b.date.toString(Qt::ISODate).toStdString();
        }
    }
    // Four of the five days fall in 2026, giving 4 × 3 = 12 rows and 4 food days; 31 December 2025
    // is left out.
    EXPECT_EQ(cached.total, 12);
    EXPECT_EQ(cached.foodDays, 4);
    EXPECT_EQ(std::tie(streamed.done, streamed.total, streamed.trainedDays, streamed.kcalSum, streamed.foodDays,
                       streamed.nearGoalDays),
              std::tie(cached.done, cached.total, cached.trainedDays, cached.kcalSum, cached.foodDays,
                       cached.nearGoalDays));
    EXPECT_EQ(streamed.topTopic, cached.topTopic);
    EXPECT_EQ(streamed.topFood, cached.topFood);

    // What the file's days are read from is the figures kept for them, not their text.
    j.store.wrote(dates); // drops the weeks that hold them
    // The day text still totals 1600 kcal. Getting 4 × 1800, all near the goal, proves the kcal
    // came from the day_figures table.
    j.store.db().database().exec(QStringLiteral("UPDATE day_figures SET kcal = 1800"));
    const YearStats kept(j.store, 2026, 2200);
    EXPECT_EQ(kept.kcalSum, 1800 * 4);
    EXPECT_EQ(kept.nearGoalDays, 4);
}
