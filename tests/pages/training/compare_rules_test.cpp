/*
 * Checks how two training days are set side by side: a day's exercises merged by exact name, its
 * totals, signed numbers, the chips that say what changed from an earlier to a later exercise, and
 * the colour of each later set. Each text goes through parseTraining and then byName; chipsOf
 * looks the name up on both sides with findByName and hands the pair to changes.
 */
#include "pages/training/compare_rules.h"

#include "l10n/l10n.h"

#include <gtest/gtest.h>

namespace ovrin {
namespace {

std::vector<Exercise> merged(const QString &text)
{
    return byName(parseTraining(text));
}

std::vector<CompareChip> chipsOf(const QString &earlier, const QString &later, const QString &name)
{
    const auto a = merged(earlier), b = merged(later);
    return changes(findByName(a, name), findByName(b, name));
}

TEST(Compare, MergesByExactNameInFirstOrder)
{
    // Names match exactly, so the two Squat lines become one row of 5 + 3 = 8 sets, with index 5
    // the first 110 kg set. The two Walk lines sum to 20 + 10 = 30 minutes and 2 + 1 = 3 km, and
    // the slope reads 8.
    const auto m = merged(u"Squat 100kg 5x5\nBench 8\nSquat 110kg 3x3\nWalk 20min 2km 5%\nWalk 10min 1km 8%"_qs);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].name, u"Squat"_qs);
    EXPECT_EQ(m[0].sets.size(), 8);
    EXPECT_EQ(m[0].sets[5], (TSet{3, 110}));
    EXPECT_EQ(topKg(m[0]), 110);
    EXPECT_EQ(m[2].minutes, 30);
    EXPECT_EQ(m[2].km, 3);
    EXPECT_EQ(m[2].slope, 8);
    // The second day's names come first, then the names found only in the first; squat and Squat
    // stay two rows.
    EXPECT_EQ(rowNames(merged(u"Squat 5\nRow 5"_qs), merged(u"squat 5\nSquat 5"_qs)),
              (QStringList{u"squat"_qs, u"Squat"_qs, u"Row"_qs}));
}

TEST(Compare, TotalsOfADay)
{
    // Volume is weight times reps, 100 × (5 + 5) = 1000; Walk and Plank add no reps.
    const auto m = merged(u"Squat 100kg 5 5\nWalk 30min\nPlank"_qs);
    EXPECT_EQ(setsTotal(m), 3);
    EXPECT_EQ(repsTotal(m), 10);
    EXPECT_DOUBLE_EQ(volumeTotal(m), 1000);
}

TEST(Compare, SignedText)
{
    EXPECT_EQ(signedText(2), u"+2"_qs);
    // Negatives take the minus sign U+2212, and zero reads as ±0.
    EXPECT_EQ(signedText(-2.5), QStringLiteral("\u22122.5"));
    EXPECT_EQ(signedText(0), QStringLiteral("\u00B10"));
}

TEST(Compare, ChipsSayWhatChanged)
{
    using Chips = std::vector<CompareChip>;
    const auto &t = l10n();
    struct Case
    {
        QString earlier, later;
        Chips chips;
    } cases[] = {
        {u"Squat 100kg 5 5"_qs, u"Squat 110kg 5 6"_qs,
         {{u"+10 kg"_qs, true}, {t.trainingCompareRepsChange(1, u"+1"_qs), true}}},
        {u"Squat 100kg 5 5"_qs, u"Squat 100kg 5 5"_qs, {{t.trainingCompareSame(), std::nullopt}}},
        {u"Squat 10 8"_qs, u"Squat 8 10"_qs, {}},
        {u"Run 5km"_qs, u"Run 5km 30min"_qs, {{t.trainingCompareSame(), std::nullopt}}},
        {u"Run 5.001km"_qs, u"Run 5.004km"_qs, {{QStringLiteral("\u00B10 km"), true}}},
        {u"Walk 30min 5km/h 10%"_qs, u"Walk 25min 5.5km/h 11.5%"_qs,
         {{t.trainingMinutes(QStringLiteral("\u22125")), false},
          {u"+0.5 km/h"_qs, true},
          {t.trainingIncline(u"+1.5"_qs), true}}},
        // Weights without sets carry no heaviest weight, so the row reads the same.
        {u"Deadlift 100kg"_qs, u"Deadlift 120kg"_qs, {{t.trainingCompareSame(), std::nullopt}}},
    };
    for (const Case &c : cases) {
        const QString name = parseTraining(c.later).exercises[0].name;
        EXPECT_EQ(chipsOf(c.earlier, c.later, name), c.chips) << c.later.toStdString();
    }
    // A name found only on the later day reads as new, and one found only on the earlier day reads
    // as dropped.
    EXPECT_EQ(chipsOf(u"Squat 5"_qs, u"squat 5"_qs, u"squat"_qs), (Chips{{t.trainingCompareNew(), std::nullopt}}));
    EXPECT_EQ(chipsOf(u"Squat 5"_qs, u"squat 5"_qs, u"Squat"_qs), (Chips{{t.trainingCompareDropped(), std::nullopt}}));
}

TEST(Compare, LaterSetsAreColouredAgainstTheSamePosition)
{
    const Exercise earlier = merged(u"Squat 10 8"_qs)[0];
    // Each later set is measured against the earlier set at its index. One past the earlier sets,
    // or no earlier exercise at all, reads as the same.
    EXPECT_EQ(setTrend(&earlier, 0, 12), SetTrend::more);
    EXPECT_EQ(setTrend(&earlier, 1, 6), SetTrend::fewer);
    EXPECT_EQ(setTrend(&earlier, 1, 8), SetTrend::same);
    EXPECT_EQ(setTrend(&earlier, 2, 1), SetTrend::same);
    EXPECT_EQ(setTrend(nullptr, 0, 1), SetTrend::same);
}

} // namespace
} // namespace ovrin
