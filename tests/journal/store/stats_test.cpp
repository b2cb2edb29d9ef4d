/*
 * Tests the day-level readings of training text, the best and current streak over a Store,
 * carrying open to-dos over from the previous day, and a day's topics. Fixture gives each test a
 * Store with an empty path and a ManualClock fixed at noon on a Wednesday. Its train() sets a
 * day's training and marks that week changed, which the streak checks need before calling streak.
 * Row and its two converters turn Item lists into plain values with a defaulted ==, so expected
 * lists can be written inline and printed on failure.
 */
#include "journal/grammar/training_days.h"
#include "journal/store/stats.h"

#include "journal/grammar/training.h"
#include "journal/store/store.h"

#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// The day is taken from a Week built for its id, so it is set up as a week sets its days; a copy
// is returned.
Day dayWithTraining(const char *text)
{
    Week w(WeekId(2025, 2));
    w.days[0].training = QString::fromUtf8(text);
    return w.days[0];
}

struct Row
{
    std::string text;
    bool done = false;
    bool note = false;
    int depth = 0;
    bool operator==(const Row &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Row &r)
{
    return os << '{' << r.text << (r.done ? " done" : "") << (r.note ? " note" : "") << " @" << r.depth << '}';
}

std::vector<Row> rowsOf(const QList<Item> &items)
{
    std::vector<Row> out;
    for (const Item &i : items)
        out.push_back({i.text.toStdString(), i.done, i.note, i.depth});
    return out;
}

// Only text, done, note and depth are set; ids are left to Item, which the carry-over test relies
// on when comparing ids.
QList<Item> itemsOf(const std::vector<Row> &rows)
{
    QList<Item> out;
    for (const Row &r : rows)
        out.append(Item(QString::fromStdString(r.text), {.done = r.done, .note = r.note, .depth = r.depth}));
    return out;
}

// Wednesday 15 January 2025, at noon.
const QDate today(2025, 1, 15);

struct Fixture
{
    ManualClock clock{QDateTime(today, QTime(12, 0))};
    Store store{QString(), QString(), {}, clock};

    void train(int offset, const char *text)
    {
        const QDate d = addDays(today, offset);
        store.day(d).training = QString::fromUtf8(text);
        store.changed(WeekId::of(d));
    }
};

} // namespace

TEST(Stats, DayTestsReadTheTrainingText)
{
    // Per the table, text after a bar is written but not trained, the same line with the bar at
    // its end is trained, "Rest" is rest only, and "Leg day" or blank text is no training at all.
    const struct
    {
        const char *training;
        bool has, rest, trained;
    } cases[] = {
        {"", false, false, false},
        {"  \n ", false, false, false},
        {"Rest", false, true, false},
        {"42m", true, false, true},
        {"Leg day", false, false, false},
        {"Squat | 5x5", true, false, false},
        {"Squat 5x5 |", true, false, true},
        {"Squat 5x5", true, false, true},
        {"Yoga", true, false, true},
        {"Walk | 30min", true, false, false},
        {"Walk | 30min\n35m", true, false, true},
    };
    for (const auto &c : cases) {
        const Day d = dayWithTraining(c.training);
        EXPECT_EQ(hasTraining(d), c.has) << c.training;
        EXPECT_EQ(isRest(d), c.rest) << c.training;
        EXPECT_EQ(trainedOn(d), c.trained) << c.training;
        // The quick text-only check must equal rest-or-trained as the Day tests read it, for every
        // case.
        EXPECT_EQ(activeTraining(d.training), c.rest || c.trained) << c.training;
    }
}

// The streak asks each day whether it counts, and the first lines of a long day
// answer: the answer stays what the whole day reads as.
TEST(Stats, ActiveTrainingReadsAsTheWholeDay)
{
    const struct
    {
        const char *training;
        bool active;
    } cases[] = {
        {"Squat 5x5\nBench | 3x8", true},
        {"Squat | 5x5\nBench 3x8", true},
        {"Squat | 5x5\nBench | 3x8", false},
        {"Squat | 5x5\n3x8\nBench | 3x8", false},
        {"Squat | 5x5\nBench | 3x8\n40m", true},
        {"Squat 5x5 |\n| 3x8\nBench | 3x8", true},
        {"Squat |\n5x5\nBench | 3x8", false},
        {"Rest\nSquat | 5x5", false},
        {"Rest\n\n", true},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.training);
        EXPECT_EQ(activeTraining(text), c.active) << c.training;
        const Day d = dayWithTraining(c.training);
        // Each multi-line case is checked against both its expected value and the Day tests, so
        // the short read and the full parse cannot drift apart.
        EXPECT_EQ(activeTraining(text), trainedOn(d) || isRest(d)) << c.training;
    }
    // Read no further than the first exercise done and the start of the next.
    const QString head = QStringLiteral("Squat 5x5\nBench | 3x8\n");
    // The predicate stops once the first exercise has a done set and a second has begun; with a
    // thousand "Row" lines after the head, a size of 2 shows the rest were never read.
    const Session read = parseTrainingUntil(head + QStringLiteral("Row 3x8\n").repeated(1000), [](const Session &s) {
        return s.exercises.size() >= 2 && s.exercises[0].done() >= 1;
    });
    EXPECT_EQ(read.exercises.size(), 2);
}

TEST(Stats, StreaksCountActiveDays)
{
    Fixture f;
    EXPECT_EQ(streak(f.store, f.clock), (Streak{0, 0}));

    // Six days from -6 to -1 with -3 a rest day: rest counts as active, and with today still empty
    // the current run counts back from yesterday, giving 6.
    for (int offset = -6; offset <= -1; ++offset)
        f.train(offset, offset == -3 ? "Rest" : "Run 5k");
    EXPECT_EQ(streak(f.store, f.clock), (Streak{6, 6})); // today not logged yet
    f.train(0, "Squat | 5x5");                             // only planned
    EXPECT_EQ(streak(f.store, f.clock), (Streak{6, 6}));
    f.train(0, "Squat 5x5");
    EXPECT_EQ(streak(f.store, f.clock), (Streak{7, 7}));

    // An older, longer run sets the best streak; a gap ends the current one.
    for (int offset = -30; offset <= -21; ++offset)
        f.train(offset, "42m");
    // Clearing yesterday leaves today alone as the current run (1), while the ten days from -30 to
    // -21 outrun the five from -6 to -2 and set best to 10.
    f.train(-1, "");
    EXPECT_EQ(streak(f.store, f.clock), (Streak{10, 1}));
    f.train(0, "");
    EXPECT_EQ(streak(f.store, f.clock), (Streak{10, 0}));

    // A lone row from long ago neither hangs the walk nor joins a run across the gap.
    const QDate ancient(1, 1, 1);
    // A saved row in year 1 must not change either figure.
    f.store.day(ancient).training = QStringLiteral("Run 5k");
    f.store.changed(WeekId::of(ancient));
    f.store.save();
    EXPECT_EQ(streak(f.store, f.clock), (Streak{10, 0}));
}

TEST(Stats, CarryOverTakesOpenToDosWithTheirAncestors)
{
    Fixture f;
    Day &yesterday = f.store.day(addDays(today, -1));
    yesterday.items = itemsOf({{"Work", false, true, 0}, {"report", false, false, 1}, {"mail", true, false, 1},
                               {"call", false, false, 0}});
    f.store.changed(WeekId::of(yesterday.date));

    // Yesterday has "Work" (a note) over open "report" and done "mail", then open "call": the open
    // rows are carried with the note parent of an open child, and "mail" stays.
    const auto carry = carryOverFrom(f.store, today);
    ASSERT_TRUE(carry);
    EXPECT_EQ(carry->from, addDays(today, -1));
    EXPECT_EQ(rowsOf(carry->carried),
              (std::vector<Row>{{"Work", false, true, 0}, {"report", false, false, 1}, {"call", false, false, 0}}));
    EXPECT_EQ(rowsOf(carry->copies),
              (std::vector<Row>{{"Work", false, true, 0}, {"report", false, false, 1}, {"call", false, false, 0}}));
    // Copies are new rows: no uid and an id unlike any of yesterday's.
    for (const Item &copy : carry->copies) {
        EXPECT_FALSE(copy.uid);
        for (const Item &row : yesterday.items)
            EXPECT_NE(copy.id, row.id);
    }

    // Taking removes the carried rows from yesterday but keeps "Work", which still heads the done
    // "mail".
    takeCarried(f.store, *carry);
    EXPECT_EQ(rowsOf(f.store.day(addDays(today, -1)).items),
              (std::vector<Row>{{"Work", false, true, 0}, {"mail", true, false, 1}}));
}

TEST(Stats, CarryOverOfDoneParentsAndDoneChildren)
{
    Fixture f;
    Day &yesterday = f.store.day(addDays(today, -1));
    yesterday.items = itemsOf({{"trip", true, false, 0},
                               {"tickets", false, false, 1},
                               {"taxes", false, false, 0},
                               {"forms", true, false, 1},
                               {"   ", false, false, 0}});
    const auto carry = carryOverFrom(f.store, today);
    ASSERT_TRUE(carry);
    // A done parent of an open child is copied with done cleared; the done child "forms" and the
    // blank row are not carried.
    EXPECT_EQ(rowsOf(carry->copies),
              (std::vector<Row>{{"trip", false, false, 0}, {"tickets", false, false, 1}, {"taxes", false, false, 0}}));
    takeCarried(f.store, *carry);
    // With "taxes" gone, "forms" is left at depth 0 beside the done "trip".
    EXPECT_EQ(rowsOf(yesterday.items),
              (std::vector<Row>{{"trip", true, false, 0}, {"forms", true, false, 0}, {"   ", false, false, 0}}));

    Day &before = f.store.day(addDays(today, -2));
    before.items = itemsOf({{"done", true}, {"a note", false, true}, {"  "}});
    // A day of only a done row, a note and a blank row offers nothing, and nor does asking from
    // five days ahead.
    EXPECT_FALSE(carryOverFrom(f.store, addDays(today, -1)));
    EXPECT_FALSE(carryOverFrom(f.store, addDays(today, 5)));
}

TEST(Stats, TopicsAreTheTopLevelTexts)
{
    Week w(WeekId(2025, 2));
    // Topics trim top-level texts, skip blank ones and children, and keep notes and done rows.
    w.days[0].items = itemsOf({{"  Gym  "}, {""}, {"Notes", false, true}, {"child", false, false, 1}, {"Done", true}});
    EXPECT_EQ(topics(w.days[0]), (QStringList{"Gym", "Notes", "Done"}));
}
