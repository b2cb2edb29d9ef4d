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

namespace {

// A training day of `lines` lines, long enough to be read aside from some hundreds on.
QString trainingOf(int lines)
{
    QStringList out;
    for (int i = 0; i < lines; ++i)
        out << QStringLiteral("Squat 5x5 %1kg").arg(60 + i % 40);
    return out.join(u'\n');
}

int aLongDay()
{
    int lines = 1;
    while (trainingOf(lines).size() < DayReadings::kAsideChars)
        lines *= 2;
    return lines;
}

} // namespace

// However often the pages ask (figures of the week, the day's session and food), a
// day's texts are read once per change of each: a changed training is read again,
// the unchanged food is not; a save and the figures kept for it read nothing more.
TEST(DayReadings, ADayIsReadOncePerChangeOfItsText)
{
    QTemporaryDir dir;
    ManualClock clock{QDateTime(first, QTime(9, 0))};
    Store store(dir.path(), QString(), {}, clock);
    const QDate d = addDays(first, 2);
    const QDate sunday = addDays(first, 6);
    Day &day = store.day(d);
    day.training = QStringLiteral("Squat 5x5\nBench 3x8 | 3x8");
    day.food = QStringLiteral("Lunch\nrice 700 kcal, chicken 30p");
    store.changed(WeekId::of(d));
    store.figures(addDays(first, 7), addDays(first, 13)); // a week of nothing
    // Blank days share one reading of nothing, made the first time one is asked for.
    store.session(store.day(addDays(first, 8)));
    store.foodDay(store.day(addDays(first, 8)));
    const int training = trainingParses(), food = foodParses();
    const auto ask = [&](qsizetype exercises) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(store.figures(first, sunday)[2].trained);
            EXPECT_EQ(store.session(store.day(d))->exercises.size(), exercises);
            EXPECT_EQ(store.foodDay(store.day(d))->kcal, 700);
        }
    };
    ask(2);
    EXPECT_EQ(trainingParses() - training, 1);
    EXPECT_EQ(foodParses() - food, 1);

    store.day(d).training = QStringLiteral("Squat 5x5\nBench 3x8\nRow 3x10");
    store.changed(WeekId::of(d));
    ask(3);
    EXPECT_EQ(trainingParses() - training, 2);
    EXPECT_EQ(foodParses() - food, 1);

    // Saved, the week stands for the file: its figures are kept from what was read,
    // and the save writes the food's rows from it too.
    store.save();
    ask(3);
    EXPECT_EQ(trainingParses() - training, 2);
    EXPECT_EQ(foodParses() - food, 1);
}

// A long day is read on a thread of its own: until it is in, its figures say that
// they wait (and claim nothing of its training), the day has no session, and the
// Store tells its listeners once it is read. Its figures are kept in the file, so a
// reopened journal shows them without reading the day again.
TEST(DayReadings, ALongDayIsReadAsideAndItsFiguresKept)
{
    QTemporaryDir dir;
    ManualClock clock{QDateTime(first, QTime(9, 0))};
    const QDate d = addDays(first, 3);
    const int lines = aLongDay();
    {
        Store store(dir.path(), QString(), {}, clock);
        Day &day = store.day(d);
        day.training = trainingOf(lines);
        day.items = {Item(QStringLiteral("Gym"), {.done = true})};
        store.changed(WeekId::of(d));
        int notices = 0;
        QObject::connect(&store, &Notifier::changed, [&notices] { ++notices; });

        const DayFigures waiting = store.figures(d, d).first();
        EXPECT_TRUE(waiting.reading);
        EXPECT_FALSE(waiting.trained);
        EXPECT_EQ(waiting.counts, (Counts{1, 1})) << "what is known is there";
        EXPECT_EQ(store.session(store.day(d)), nullptr);

        store.finishReadings();
        EXPECT_EQ(notices, 1);
        const DayFigures read = store.figures(d, d).first();
        EXPECT_FALSE(read.reading);
        EXPECT_TRUE(read.trained);
        ASSERT_NE(store.session(store.day(d)), nullptr);
        EXPECT_EQ(store.session(store.day(d))->exercises.size(), lines);

        // A change is read afresh, aside again.
        store.day(d).training += QStringLiteral("\nBench 3x8");
        store.changed(WeekId::of(d));
        EXPECT_TRUE(store.figures(d, d).first().reading);
        store.finishReadings();
        EXPECT_EQ(store.session(store.day(d))->exercises.size(), lines + 1);

        store.save();
        store.figures(d, d); // kept once its rows are on disk
        store.finishReadings();
        EXPECT_FALSE(store.figures(d, d).first().reading);
    }
    Store store(dir.path(), QString(), {}, clock);
    store.day(d); // shown, as the start page shows today
    const int parses = trainingParses();
    const DayFigures kept = store.figures(first, addDays(first, 6))[3];
    EXPECT_FALSE(kept.reading);
    EXPECT_TRUE(kept.trained);
    EXPECT_EQ(trainingParses(), parses);
    EXPECT_EQ(store.db().database().query(QStringLiteral("SELECT date FROM figures_changed")).size(), 0);
}
