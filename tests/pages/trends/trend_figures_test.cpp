/*
 * Tests the trend page's figure helpers: kcal bar and label colours and offset text against a
 * goal, the food chart's scale, protein rings, done and training summaries, topic bubbles, and
 * per-language number forms. twelve() gives twelve consecutive weeks seven days apart, indexed
 * oldest to newest, which several tests fill in before asking for figures.
 */
#include "pages/trends/trend_figures.h"

#include "kit/text/i18n.h"

#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// Index 11 is the newest week, which is why it wins when nothing is done.
QList<TrendWeek> twelve()
{
    QList<TrendWeek> weeks;
    for (int k = 0; k < 12; ++k)
        weeks.append(TrendWeek(QDate(2026, 1, 5).addDays(7 * k)));
    return weeks;
}

// With one counted day, the week's average kcal equals the given value.
TrendWeek kcalWeek(int average)
{
    TrendWeek w;
    w.kcalDays = 1;
    w.kcalSum = average;
    return w;
}

} // namespace

TEST(TrendFigures, KcalAgainstTheGoal)
{
    // Offset text depends on the active language, so English is set first; the language test
    // switches and then restores it.
    useLanguage(englishLanguage());
    const struct
    {
        int average;
        QRgb bar, label;
        const char *wide, *compact;
    } cases[] = {
        {2200, 0xFF3FBF7F, 0xFF0B5A35, "+200", "+200"},   // 110 %: still green
        {2201, 0xFFFF8F7A, 0xFFC2412D, "+201", "+201"},
        {1600, 0xFF3FBF7F, 0xFF0B5A35, "−400", "−400"},   // 80 %
        {1580, 0xFFB8ECD0, 0xFF5B5670, "−420", "−420"},
        {2000, 0xFF3FBF7F, 0xFF0B5A35, "±0", "±0"},
        {500, 0xFFB8ECD0, 0xFF5B5670, "−1,500", "−1.5k"},
        {3000, 0xFFFF8F7A, 0xFFC2412D, "+1,000", "+1.0k"},
        {2999, 0xFFFF8F7A, 0xFFC2412D, "+999", "+999"},
    };
    // The cases sit on the colour edges: 2200 is 110 % and still green while 2201 turns red; 1600
    // is 80 % and green while 1580 turns pale.
    for (const auto &c : cases) {
        EXPECT_EQ(kcalBarFill(c.average, 2000).rgba(), c.bar) << c.average;
        EXPECT_EQ(kcalLabelColor(c.average, 2000).rgba(), c.label) << c.average;
        EXPECT_EQ(kcalOffsetText(c.average - 2000, false), QString::fromUtf8(c.wide)) << c.average;
        // Compact text abbreviates from 1000 up: 1500 becomes "−1.5k", while 999 stays whole.
        EXPECT_EQ(kcalOffsetText(c.average - 2000, true), QString::fromUtf8(c.compact)) << c.average;
    }

    // The furthest week stands at 80 % of the rise; within 240 kcal the scale stays at 300.
    QList<TrendWeek> weeks = twelve();
    // 100 kcal off the goal is under 240, which is 80 % of 300, so the scale keeps its floor.
    weeks[3] = kcalWeek(2100);
    EXPECT_DOUBLE_EQ(foodFigures(weeks, 2000, 0).half, 300);
    weeks[5] = kcalWeek(1500);
    const FoodFigures f = foodFigures(weeks, 2000, 0);
    // A 500 kcal gap lands at −56, which is 80 % of the 70 that an out-of-range day is clamped to.
    EXPECT_DOUBLE_EQ(kcalRise(1500, 2000, f.half), -56);
    EXPECT_DOUBLE_EQ(kcalRise(9000, 2000, f.half), 70); // a day beyond the range is held at the edge
    EXPECT_EQ(f.kcalWeeks, 2);
    // Of the two weeks with kcal, only 2100 (105 %) lies in the 80–110 % band the colour cases
    // show green.
    EXPECT_EQ(f.nearWeeks, 1);
    EXPECT_EQ(trendKcalGoal(0), 2200);
}

TEST(TrendFigures, ProteinRings)
{
    TrendWeek w;
    w.proteinDays = 2;
    w.proteinSum = 240; // 120 a day
    const struct
    {
        int goal;
        RingLook look;
    } cases[] = {
        {140, {120.0 / 140, false, false, 120}},
        {120, {1, true, false, 120}},
        {0, {0, false, false, 120}}, // no goal: never reached, never filled
    };
    for (const auto &c : cases)
        EXPECT_EQ(ringLook(w, c.goal), c.look) << c.goal;
    EXPECT_TRUE(ringLook(TrendWeek(), 140).empty);
}

TEST(TrendFigures, DoneAndTrainingWeeks)
{
    // 7 of 9 is 77.8 %, rounded to 78, and falls short of a good week, while 8 of 10 counts.
    EXPECT_EQ(percentOf(7, 9), 78);
    EXPECT_FALSE(goodWeek(7, 9));
    EXPECT_TRUE(goodWeek(8, 10));

    // Nothing done anywhere: the newest week is the best, and no average.
    QList<TrendWeek> weeks = twelve();
    weeks[2].tasksTotal = 4;
    weeks[7].tasksTotal = 6;
    DoneFigures d = doneFigures(weeks);
    EXPECT_EQ(d.best, 11);
    EXPECT_EQ(d.average, 0);
    EXPECT_EQ(d.maxTotal, 6);
    weeks[2].tasksDone = 3;
    weeks[7].tasksDone = 3;
    d = doneFigures(weeks);
    // Both weeks have 3 done, so best compares done counts rather than rates (3/4 against 3/6),
    // and the tie goes to week 7.
    EXPECT_EQ(d.best, 7); // ties go to the later week
    // The mean is 3+3 over the two weeks with tasks, not over all twelve.
    EXPECT_DOUBLE_EQ(d.average, 3);

    for (int k : {0, 4, 9})
        weeks[k].trainDays[0] = TrainDay::trained;
    for (int k : {1, 4, 10})
        weeks[k].trainDays[3] = TrainDay::trained;
    weeks[6].trainDays[5] = TrainDay::rest;
    const TrainingFigures t = trainingFigures(weeks);
    // Index 0 is Monday and index 3 Thursday; equal counts resolve to the lower index.
    EXPECT_EQ(t.mostOften, 0); // three Mondays beat three Thursdays
    EXPECT_EQ(t.mostOftenCount, 3);
    // With no training days at all, the count is 0.
    EXPECT_EQ(trainingFigures(twelve()).mostOftenCount, 0);
}

TEST(TrendFigures, TopicBubbles)
{
    const struct
    {
        int days;
        QRgb fill;
        double diameter; // in a 32 px box
    } cases[] = {
        {0, 0xFFD6D0EC, 4},
        {1, 0xFFE3DBFF, 32 * std::sqrt(1 / 7.0)},
        {2, 0xFFB4A4FF, 32 * std::sqrt(2 / 7.0)},
        {3, 0xFF8B6DFF, 32 * std::sqrt(3 / 7.0)},
        {4, 0xFF8B6DFF, 32 * std::sqrt(4 / 7.0)},
        {5, 0xFF6D4AFF, 32 * std::sqrt(5 / 7.0)},
        {7, 0xFF6D4AFF, 32},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(bubbleFill(c.days).rgba(), c.fill) << c.days;
        // The diameter is the box times the square root of days over 7, so the area grows in step
        // with days; a seven-day week fills the box.
        EXPECT_DOUBLE_EQ(bubbleDiameter(c.days, 32), c.diameter) << c.days;
    }
    // 10 times √(1/7) is about 3.8, raised to the floor.
    EXPECT_EQ(bubbleDiameter(1, 10), 8); // never smaller than 8
}

// The tiles' figures in the UI's own number and unit forms.
TEST(TrendFigures, FiguresInTheLanguagesForm)
{
    FoodFigures protein;
    protein.proteinDaysAll = 3;
    // 31.6 a day rounds to 32 in every language.
    protein.averageProtein = 31.6;
    const struct
    {
        const char *code;
        const char *protein, *offset;
    } cases[] = {
        {"en", "32g", "−1.5k"},
        {"de", "32\u00A0g", "−1,5k"},
        {"ru", "32 г", "−1,5k"},
        {"ja", "32g", "−1.5k"},
    };
    for (const auto &c : cases) {
        useLanguage(resolveLanguage(QString::fromLatin1(c.code)));
        EXPECT_EQ(proteinADayText(protein), QString::fromUtf8(c.protein)) << c.code;
        EXPECT_EQ(kcalOffsetText(-1500, true), QString::fromUtf8(c.offset)) << c.code;
        // Empty figures show a dash instead of a number.
        EXPECT_EQ(proteinADayText(FoodFigures{}), "—") << c.code;
    }
    useLanguage(englishLanguage());
}
