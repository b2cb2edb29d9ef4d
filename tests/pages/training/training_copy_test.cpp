/*
 * Checks which earlier days the training page offers to copy from, and what copying one of them
 * writes into today. It runs on a Store driven by a manual clock. Journal::set writes a day's
 * training text and then reports that day's week as changed.
 */
#include "pages/training/training_copy.h"

#include "core/clock.h"
#include "journal/store/store.h"
#include "kit/text/i18n.h"
#include "l10n/l10n.h"
#include "pages/training/exercise_rules.h"

#include <gtest/gtest.h>

namespace ovrin {
namespace {

struct Journal
{
    ManualClock clock{QDateTime(QDate(2026, 3, 31), QTime(9, 0))};
    Store store{QString(), QString(), {}, clock};

    void set(const QDate &date, const QString &training)
    {
        store.day(date).training = training;
        store.changed(WeekId::of(date));
    }
};

TEST(TrainingCopy, OffersTwelveEarlierDaysWithExercises)
{
    Journal j;
    const QDate today(2026, 3, 31);
    j.set(today, u"Squat 5"_qs);
    j.set(today.addDays(1), u"Squat 5"_qs);
    j.set(today.addDays(-1), u"Rest"_qs);
    j.set(today.addDays(-2), u"45m"_qs);
    for (int n = 3; n <= 15; ++n)
        j.set(today.addDays(-n), u"Bench 10"_qs);
    j.store.save();
    // A synced row whose date does not read is passed over.
    j.store.db().database().exec(
        u"INSERT INTO training (id, date, sort, text, hlc, deleted, dirty) VALUES ('x', '2026-02-30', 0, 'Row 5', '0', 0, 0)"_qs);

    const QList<QDate> offered = trainingSessions(j.store, today);
    // Today and tomorrow are left out, as are the Rest day and the day with only minutes. Of the
    // 13 Bench days, the nearest 12 are offered, newest first, running from 3 to 14 days back.
    ASSERT_EQ(offered.size(), 12);
    EXPECT_EQ(offered.front(), today.addDays(-3));
    EXPECT_EQ(offered.back(), today.addDays(-14));
}

TEST(TrainingCopy, CopiesAPlanWithEverySetOpen)
{
    Journal j;
    const QDate today(2026, 3, 31), then(2026, 3, 24);
    // The title line and the 45-minute total are not copied. The Bench sets keep their 20 kg but
    // arrive open. A second copy adds the exercise again rather than replacing it.
    j.set(then, u"Push day\nBench 20kg 10 10 10\n45m"_qs);
    EXPECT_EQ(copyTraining(j.store, then, today), l10n().trainingCopied(weekdayDayMonthShort(then)));
    const Session s = parseTraining(j.store.day(today).training);
    ASSERT_EQ(s.exercises.size(), 1);
    EXPECT_EQ(s.exercises[0].total(), 3);
    EXPECT_EQ(s.exercises[0].done(), 0);
    EXPECT_EQ(s.exercises[0].sets[2], (TSet{10, 20}));
    EXPECT_FALSE(s.minutes);
    copyTraining(j.store, then, today);
    EXPECT_EQ(parseTraining(j.store.day(today).training).exercises.size(), 2);
}

} // namespace
} // namespace ovrin
