/*
 * Tests the training week strip helpers: how a day's training text becomes a strip cell, how a
 * progress note compares today's first exercise with sets against the newest earlier day that has
 * it, and how a compare pick gathers two distinct days. Journal wraps a store on a manual clock
 * fixed at the test's "today", so dates counted back from it stay stable.
 */
#include "pages/training/training_week.h"

#include "core/clock.h"
#include "journal/store/store.h"
#include "kit/text/i18n.h"
#include "l10n/l10n.h"

#include <gtest/gtest.h>

namespace ovrin {
namespace {

// Each test builds its own Journal, so days written in one test never reach another; the
// three-week check relies on a fresh one.
struct Journal
{
    ManualClock clock{QDateTime(QDate(2026, 3, 31), QTime(9, 0))};
    Store store{QString(), QString(), {}, clock};

    Day &set(const QDate &date, const QString &training)
    {
        // The day is edited in place through the returned reference, so its week is reported as
        // changed only after the text is set.
        Day &day = store.day(date);
        day.training = training;
        store.changed(WeekId::of(date));
        return day;
    }
};

TEST(WeekStrip, CellTellsTheKindOfDay)
{
    struct Case
    {
        QString training;
        DayCell cell;
    } cases[] = {
        {u"Rest"_qs, {CellKind::rest, u"–"_qs}},
        {u""_qs, {}},
        {u"45m"_qs, {CellKind::gym, u""_qs}},
        {u"Push day\nBench | 10 10"_qs, {CellKind::planned, u"P"_qs}},
        {u"Core\nPlank 60 60"_qs, {CellKind::light, u"C"_qs}},
        {u"Push day\nBench 10 10"_qs, {CellKind::gym, u"P"_qs}},
        {u"Juggling 10 10"_qs, {CellKind::gym, u"J"_qs}},
    };
    for (const Case &c : cases) {
        Day day;
        day.training = c.training;
        // The parsed session is passed in; a null pointer below stands for a day whose text has
        // not been parsed yet.
        const Session session = parseTraining(day.training);
        // The training text is streamed on failure so the failing case can be told apart.
        EXPECT_EQ(dayCell(day, &session), c.cell) << c.training.toStdString();
    }
    // A day still being read shows that something comes; a blank one nothing.
    Day unread;
    unread.training = u"Squat 5x5"_qs;
    EXPECT_EQ(dayCell(unread, nullptr), (DayCell{CellKind::none, u"…"_qs}));
    EXPECT_EQ(dayCell(Day{}, nullptr), DayCell{});
}

TEST(WeekStrip, ProgressNoteComparesTheFirstSetWithTheLastTime)
{
    Journal j;
    const QDate today(2026, 3, 31);
    // Eight days back lies inside the three-week window, and the note names that day by its short
    // weekday name.
    const QDate then = today.addDays(-8);
    const QString day = weekdayShortName(then.dayOfWeek());
    j.set(then, u"Squats 10 10"_qs);
    // The first set 12 against last time's first set 10 gives "+2"; with "Squats 8" it gives "-2".
    EXPECT_EQ(progressNote(j.store, today, parseTraining(u"Squats 12 10"_qs)),
              l10n().trainingProgressChange(u"+2"_qs, u"Squats"_qs, day));
    EXPECT_EQ(progressNote(j.store, today, parseTraining(u"Squats 8"_qs)),
              l10n().trainingProgressChange(u"-2"_qs, u"Squats"_qs, day));
    EXPECT_EQ(progressNote(j.store, today, parseTraining(u"Squats 10"_qs)),
              l10n().trainingProgressSame(u"Squats"_qs, day));
    // Case counts, and a timed first exercise is passed over for the first with sets.
    EXPECT_FALSE(progressNote(j.store, today, parseTraining(u"squats 10"_qs)));
    EXPECT_EQ(progressNote(j.store, today, parseTraining(u"Walk 40min\nSquats 11"_qs)),
              l10n().trainingProgressChange(u"+1"_qs, u"Squats"_qs, day));
    // The newest earlier day counts, and nothing past three weeks.
    j.set(today.addDays(-2), u"Squats 11"_qs);
    // The day two days back, with 11, now shadows the one eight days back, so 11 reads as the
    // same.
    EXPECT_EQ(progressNote(j.store, today, parseTraining(u"Squats 11"_qs)),
              l10n().trainingProgressSame(u"Squats"_qs, weekdayShortName(today.addDays(-2).dayOfWeek())));
    Journal old;
    // Twenty-two days back is one past three weeks, so no note is given.
    old.set(today.addDays(-22), u"Squats 10"_qs);
    EXPECT_FALSE(progressNote(old.store, today, parseTraining(u"Squats 10"_qs)));
}

TEST(WeekStrip, ComparePickNeedsTwoDifferentDays)
{
    const QDate a(2026, 3, 30), b(2026, 3, 25);
    ComparePick pick;
    // Compare mode is off until the first toggle.
    pick.toggle();
    EXPECT_TRUE(pick.comparing());
    EXPECT_FALSE(pick.tap(a));
    EXPECT_EQ(pick.first(), a);
    EXPECT_FALSE(pick.tap(a)); // the same day again drops it
    EXPECT_FALSE(pick.first());
    pick.tap(a);
    // A second, different day returns both days in tap order and clears the first pick.
    EXPECT_EQ(pick.tap(b), (std::pair{a, b}));
    EXPECT_FALSE(pick.first());
    pick.toggle();
    EXPECT_FALSE(pick.comparing());
}

} // namespace
} // namespace ovrin
