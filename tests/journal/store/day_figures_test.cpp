#include "journal/store/day_figures.h"
#include "journal/store/store.h"
#include "support/printers.h"

#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace ovrin;

namespace ovrin {
void PrintTo(const DayFigures &f, std::ostream *os)
{
    *os << isoDate(f.date).toStdString() << " {" << f.counts.done << '/' << f.counts.total << " trained "
        << f.trained << " rest " << f.rest << " minutes " << f.minutes.value_or(-1) << " meals " << f.meals
        << " kcal " << f.kcal << " protein " << f.protein << " heads " << f.heads.join(u'|').toStdString()
        << " foods " << f.foods.join(u'|').toStdString() << '}';
}
} // namespace ovrin

namespace {

const QDate first(2025, 12, 22); // a Monday; the weeks run into 2026

const char *const kTraining[] = {"Rest", "42m", "Squat 5x5", "Squat 5x5 |", "Leg day", "Run 30min 5km\nPlank 3x60", ""};
const char *const kFood[] = {
    "Lunch\nrice 700 kcal, chicken 30p\nDinner\nsoup 900 kcal",
    "Breakfast\n2 eggs\ntoast 120 kcal",
    "apple",
    "",
};

// Three weeks of varied days, saved.
QSet<QString> write(Store &store)
{
    QSet<QString> dates;
    for (int i = 0; i < 21; ++i) {
        const QDate d = addDays(first, i);
        Day &day = store.day(d);
        day.items = {Item(QStringLiteral("  Gym "), {.done = i % 2 == 0}), Item(QStringLiteral("gym")),
                     Item(QStringLiteral("call Anna"), {.depth = 1}), Item(QStringLiteral("idea"), {.note = true}),
                     Item(QStringLiteral("   "))};
        day.items.resize(i % 6);
        day.training = QString::fromUtf8(kTraining[i % 7]);
        day.food = QString::fromUtf8(kFood[i % 4]);
        store.changed(WeekId::of(d));
        dates.insert(isoDate(d));
    }
    store.save();
    return dates;
}

// Each day's figures worked out from the week as the Store reads it.
QList<DayFigures> parsed(Store &store, const QDate &from, const QDate &to)
{
    QList<DayFigures> out;
    for (QDate d = from; d <= to; d = addDays(d, 1))
        out.append(figuresOf(store.peek(WeekId::of(d)).days[d.dayOfWeek() - 1]));
    return out;
}

int kept(Store &store)
{
    return store.db().database().query(QStringLiteral("SELECT date FROM day_figures")).size();
}

} // namespace

// Figures read back from the file are those of the days as the Store reads them,
// whether the file was just written, reopened, or written before the figures were kept.
TEST(DayFigures, KeptFiguresAreTheDaysAsRead)
{
    QTemporaryDir dir;
    ManualClock clock{QDateTime(first, QTime(9, 0))};
    const QDate last = addDays(first, 27);
    {
        // Written without asking for figures, as a file of an older version is.
        Store store(dir.path(), QString(), {}, clock);
        write(store);
    }
    for (const char *step : {"figures made for an older file", "figures kept"}) {
        SCOPED_TRACE(step);
        Store store(dir.path(), QString(), {}, clock);
        ASSERT_EQ(store.cachedWeeks(), 0);
        const QList<DayFigures> read = store.figures(first, last);
        EXPECT_EQ(store.cachedWeeks(), 0);
        EXPECT_EQ(read, parsed(store, first, last));
        // Days without anything are not kept.
        EXPECT_EQ(read.size(), 28);
        EXPECT_EQ(kept(store), std::count_if(read.cbegin(), read.cend(), [](const DayFigures &f) { return !f.empty(); }));
        EXPECT_EQ(kept(store), 21);
    }
    Store store(dir.path(), QString(), {}, clock);
    // A range across the year's end and one of a single day.
    EXPECT_EQ(store.figures(QDate(2025, 12, 30), QDate(2026, 1, 2)), parsed(store, QDate(2025, 12, 30), QDate(2026, 1, 2)));
    EXPECT_EQ(store.figures(first, first), parsed(store, first, first));
    EXPECT_TRUE(store.figures(last, first).isEmpty());
}

// Whichever way rows change (a save, a direct write as a pull makes, a deletion), the
// next read sees it; a cached week is read as it stands, unsaved edits included.
TEST(DayFigures, FiguresFollowEveryChangeOfTheRows)
{
    ManualClock clock{QDateTime(first, QTime(9, 0))};
    Store store(QString(), QString(), {}, clock);
    const QSet<QString> dates = write(store);
    const QDate last = addDays(first, 20);
    store.wrote(dates);
    ASSERT_EQ(store.cachedWeeks(), 0);
    ASSERT_EQ(store.figures(first, last), parsed(store, first, last));

    const QDate d = addDays(first, 9);
    Day &day = store.day(d);
    day.food = QStringLiteral("Dinner\npasta 800 kcal");
    day.training = QStringLiteral("Rest");
    day.items = {Item(QStringLiteral("x"), {.done = true})};
    store.changed(WeekId::of(d));
    const QList<DayFigures> unsaved = store.figures(first, last);
    EXPECT_EQ(unsaved[9].kcal, 800);
    EXPECT_TRUE(unsaved[9].rest);
    store.save();
    store.wrote({isoDate(d)});
    ASSERT_EQ(store.cachedWeeks(), 0);
    EXPECT_EQ(store.figures(first, last), unsaved);

    // Rows written straight to the file, as a pull writes them.
    const QDate other = addDays(first, 16);
    store.db().transaction([&] {
        store.db().put(QStringLiteral("items"), DbRow{{"id", QStringLiteral("p1")}, {"date", isoDate(other)},
                                                      {"sort", QStringLiteral("a")}, {"depth", 0},
                                                      {"text", QStringLiteral("Pulled")}, {"done", 0}, {"note", 0}});
        store.db().deleteRow(QStringLiteral("training"),
                             store.db().rows(QStringLiteral("training"), isoDate(first), isoDate(first)).value(0)
                                 .value(QStringLiteral("id")).toString());
    });
    store.wrote({isoDate(other), isoDate(first)});
    const QList<DayFigures> pulled = store.figures(first, last);
    EXPECT_EQ(pulled, parsed(store, first, last));
    EXPECT_TRUE(pulled[16].heads.contains(QStringLiteral("Pulled")));
    EXPECT_FALSE(pulled[0].rest);
}

// A file that cannot be written has its days read and parsed instead, whether the
// figures could never be made or could not be brought up to date.
TEST(DayFigures, AFileThatCannotBeWrittenIsReadDayByDay)
{
    ManualClock clock{QDateTime(first, QTime(9, 0))};
    const QDate last = addDays(first, 20);
    for (const bool made : {false, true}) {
        SCOPED_TRACE(made);
        Store store(QString(), QString(), {}, clock);
        if (made)
            store.figures(first, last);
        store.wrote(write(store));
        store.db().database().exec(QStringLiteral("PRAGMA query_only = ON"));
        EXPECT_EQ(store.figures(first, last), parsed(store, first, last));
        EXPECT_EQ(store.cachedWeeks(), 0);
    }
}
