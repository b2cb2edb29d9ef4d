/*
 * Tests Demo, which fills a Store with sample to-dos, meals, training lines and a week note around
 * a pinned today, and later removes them. Each test builds a Fixture whose ManualClock fixes the
 * time. Its helpers query the database directly for live rows and for the "demo" setting, a JSON
 * list of "table/id" entries naming what the sample wrote. The tests check the generated content,
 * that two stores on the same day get identical choices, and that a second add writes nothing.
 * They also check that removal keeps rows the user changed, and that a malformed record makes
 * remove throw before deleting anything.
 */
#include "journal/sample/demo.h"

#include "core/json.h"
#include "journal/db/db.h"
#include "journal/store/store.h"
#include "l10n/l10n.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <set>

using namespace ovrin;

namespace {

// Wednesday 15 January 2025: the sample runs from Wednesday 25 December to Friday 17 January.
const QDate today(2025, 1, 15);

struct Fixture
{
    // Every sample date is counted from this clock's day, and the time of nine o'clock is what the
    // today checks below assume.
    ManualClock clock{QDateTime(today, QTime(9, 0))};
    Store store{QString(), QString(), {}, clock};

    // Deleted rows stay in the table flagged, so only deleted = 0 rows count, ordered by sort as
    // they display. The table name is spliced in, so callers pass literal names only.
    QVariantList live(const QString &table, const QString &date)
    {
        return store.db().database().query(
            QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE date = ? AND deleted = 0 ORDER BY sort"),
            {date});
    }
    std::set<QString> meals(const QDate &day)
    {
        std::set<QString> out;
        for (const QVariant &r : live("food", isoDate(day)))
            out.insert(r.toMap().value("meal").toString());
        return out;
    }
    QStringList training(const QDate &day)
    {
        QStringList out;
        for (const QVariant &r : live("training", isoDate(day)))
            out << r.toMap().value("text").toString();
        return out;
    }
    // Counts live rows across the four tables the sample writes, to compare against the length of
    // the record.
    int liveRows()
    {
        return store.db().database().query("SELECT count(*) AS n FROM (SELECT id FROM items WHERE deleted = 0 "
                                           "UNION ALL SELECT id FROM food WHERE deleted = 0 UNION ALL SELECT id "
                                           "FROM training WHERE deleted = 0 UNION ALL SELECT id FROM notes WHERE "
                                           "deleted = 0)")[0]
            .toMap()
            .value("n")
            .toInt();
    }
    // The demo setting's value is a JSON array of strings such as "notes/2025-W02". The row is
    // dereferenced directly, so the setting must already exist.
    QStringList record()
    {
        const auto row = store.db().row("settings", "demo");
        QStringList out;
        const Json list = parseJson(row->value("value").toString().toUtf8()).value();
        for (const Json &e : list)
            out << jsonString(e);
        return out;
    }
};

// Switches the current catalog for the test's length.
struct Language
{
    explicit Language(const char *code) { setL10n(lookupAppLocalizations(Locale{code, {}, {}})); }
    // Restores English, so later tests see the English topic texts.
    ~Language() { setL10n(lookupAppLocalizations(Locale{"en", {}, {}})); }
};

} // namespace

TEST(Demo, EveryKindAroundToday)
{
    Fixture f;
    // The number is the goal passed to Demo; the 1600 goal in the next test leaves out snacks.
    Demo::add(f.store, {.food = true, .training = true, .todos = true}, 2200, f.clock);
    EXPECT_TRUE(Demo::present(f.store));

    const std::set<QString> all = {"Breakfast", "Lunch", "Dinner", "Snack"};
    // Three weeks back through two days ahead of today.
    for (int offset = -21; offset <= 2; ++offset) {
        const QDate day = addDays(today, offset);
        SCOPED_TRACE(isoDate(day).toStdString());
        const QVariantList items = f.live("items", isoDate(day));
        // Past days get all four meals and today only breakfast; days ahead get no meals or
        // training, but still to-dos.
        if (offset < 0) {
            EXPECT_EQ(f.meals(day), all);
        } else if (offset == 0) {
            EXPECT_EQ(f.meals(day), (std::set<QString>{"Breakfast"}));
        } else {
            EXPECT_TRUE(f.meals(day).empty());
            EXPECT_TRUE(f.training(day).isEmpty());
            EXPECT_FALSE(items.isEmpty()); // weekdays ahead still get to-dos
        }
        if (offset <= 0) {
            EXPECT_FALSE(f.training(day).isEmpty());
            // Qt numbers Monday as 1, so 4 and 7 are Thursday and Sunday, the rest days.
            if (day.dayOfWeek() == 4 || day.dayOfWeek() == 7) {
                EXPECT_EQ(f.training(day), QStringList{"Rest"});
            }
        }

        // Topics at depth 0 with children below; a topic is done when all its children are.
        bool childrenDone = true;
        // Walking backwards sees each depth-1 child before its topic, so childrenDone holds
        // exactly that topic's children. For example, a topic followed by one done child and one
        // open child must itself be open. The flag then resets for the next topic up.
        for (qsizetype i = items.size() - 1; i >= 0; --i) {
            const QVariantMap row = items[i].toMap();
            if (offset >= 0) {
                // Nothing from today onward is ticked.
                EXPECT_EQ(row.value("done").toInt(), 0);
            }
            if (row.value("depth").toInt() == 1) {
                childrenDone = childrenDone && row.value("done").toInt() == 1;
            } else {
                EXPECT_EQ(row.value("depth").toInt(), 0);
                EXPECT_EQ(row.value("done").toInt() == 1, childrenDone);
                EXPECT_TRUE(row.value("text") == l10n().demoTopicWork() || row.value("text") == l10n().demoTopicHome());
                childrenDone = true;
            }
        }
        // dayOfWeek 6 and 7 are Saturday and Sunday, when the first topic is Home rather than
        // Work.
        const bool weekend = day.dayOfWeek() >= 6;
        if (!items.isEmpty()) {
            EXPECT_EQ(items.first().toMap().value("text"), weekend ? l10n().demoTopicHome() : l10n().demoTopicWork());
        }
    }
    // Today is in the fourth sample week: Wednesday's bench is at its heaviest.
    EXPECT_EQ(f.training(today), (QStringList{"Bench 60 8x3", "Dips 10 10 8", "40m"}));
    EXPECT_EQ(f.training(QDate(2024, 12, 30)), (QStringList{"Pull-ups 8 7 6 5", "Rows 40 10x3", "45m"}));
    // On Wednesday 1 January, two weeks before today, the bench is 57.5 rather than 60.
    EXPECT_EQ(f.training(QDate(2025, 1, 1)), (QStringList{"Bench 57.5 8x3", "Dips 10 10 8", "40m"}));

    // The record names every row written, and the week note.
    EXPECT_EQ(f.record().size(), f.liveRows());
    EXPECT_TRUE(f.record().contains("notes/2025-W02"));
    EXPECT_EQ(f.store.week(WeekId(2025, 2)).text, Demo::note());
    // The store's day view must reflect rows the sample wrote straight into the database.
    EXPECT_FALSE(f.store.day(today).food.isEmpty()); // the week cache sees the rows

    const int rows = f.liveRows();
    // With the sample already present, a second add must leave the live row count unchanged.
    Demo::add(f.store, {.food = true, .training = true, .todos = true}, 2200, f.clock);
    EXPECT_EQ(f.liveRows(), rows);
}

TEST(Demo, SameDaySameChoicesAndNoSnackOnALowGoal)
{
    Fixture a, b;
    // Training is off here, so 270 expects none today.
    Demo::add(a.store, {.food = true, .todos = true}, 1600, a.clock);
    Demo::add(b.store, {.food = true, .todos = true}, 1600, b.clock);
    for (int offset = -21; offset <= 0; ++offset) {
        const QString date = isoDate(addDays(today, offset));
        EXPECT_FALSE(a.meals(addDays(today, offset)).count("Snack")) << date.toStdString();
        // Each row's text, name and done are joined, and the two independent stores must match row
        // for row: the choices depend only on the day and the options.
        for (const char *table : {"items", "food"}) {
            QStringList x, y;
            for (const QVariant &r : a.live(table, date))
                x << r.toMap().value("text").toString() + r.toMap().value("name").toString()
                        + r.toMap().value("done").toString();
            for (const QVariant &r : b.live(table, date))
                y << r.toMap().value("text").toString() + r.toMap().value("name").toString()
                        + r.toMap().value("done").toString();
            EXPECT_EQ(x, y) << table << date.toStdString();
        }
    }
    EXPECT_TRUE(a.training(today).isEmpty());
}

TEST(Demo, NoKindsStillRecordsTheSampleAndAUserNoteStays)
{
    Fixture f;
    // A user's own week note is saved before the sample is added.
    f.store.week(WeekId(2025, 2)).text = "mine";
    f.store.changed(WeekId(2025, 2));
    f.store.save();
    Demo::add(f.store, {}, 2000, f.clock);
    EXPECT_TRUE(Demo::present(f.store));
    // With no kinds and the note already taken, nothing is recorded, yet the sample still counts
    // as present and the user's note is left alone.
    EXPECT_TRUE(f.record().isEmpty());
    EXPECT_EQ(f.store.week(WeekId(2025, 2)).text, "mine");

    Fixture g;
    Demo::add(g.store, {}, 2000, g.clock);
    // On an empty store, the sample note is the one thing written and recorded.
    EXPECT_EQ(g.record(), QStringList{"notes/2025-W02"});
}

TEST(Demo, RemoveTakesWhatIsLeftOfTheSample)
{
    Fixture f;
    {
        // The sample is written in German and English is restored afterwards; the kept topic at
        // 311 is still the German text.
        const Language german("de");
        Demo::add(f.store, {.food = true, .training = true, .todos = true}, 2200, f.clock);
    }
    // The user ticks a sample to-do and retypes a training line; neither edit is
    // saved yet, and neither may bring a removed row back. Both are theirs now.
    Day &day = f.store.day(today);
    ASSERT_FALSE(day.items.isEmpty());
    // Item 1 is the first to-do under the day's opening topic.
    day.items[1].done = true;
    const QString ticked = day.items[1].text;
    day.training.replace("Dips 10 10 8", "Dips 12 12 10");
    f.store.changed(WeekId::of(today));

    Demo::remove(f.store);
    EXPECT_FALSE(Demo::present(f.store));
    EXPECT_EQ(f.liveRows(), 3); // the changed training line, the ticked to-do and its topic
    EXPECT_EQ(f.store.day(today).training, "Dips 12 12 10");
    const QList<Item> &left = f.store.day(today).items;
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].text, lookupAppLocalizations(Locale{"de", {}, {}}).demoTopicWork());
    EXPECT_EQ(left[1].text, ticked);
    EXPECT_TRUE(left[1].done);
    // The untouched sample note is cleared to an empty text.
    EXPECT_EQ(f.store.week(WeekId(2025, 2)).text, "");
    // With no sample left, a second remove must not throw.
    EXPECT_NO_THROW(Demo::remove(f.store));

    // A note the user edited is theirs.
    Fixture g;
    Demo::add(g.store, {}, 2000, g.clock);
    // A single appended character is enough for the note to count as the user's.
    g.store.week(WeekId(2025, 2)).text = Demo::note() + "!";
    g.store.changed(WeekId(2025, 2));
    Demo::remove(g.store);
    EXPECT_EQ(g.store.week(WeekId(2025, 2)).text, Demo::note() + "!");
}

TEST(Demo, AMalformedRecordRemovesNothing)
{
    Fixture f;
    Demo::add(f.store, {.todos = true}, 2000, f.clock);
    const int rows = f.liveRows();
    QStringList record = f.record();
    // The list is rewritten with an extra "settings/kcalGoal" entry and stored back as the demo
    // setting.
    record.append("settings/kcalGoal");
    Json list = Json::array();
    for (const QString &e : record)
        list.push_back(toJson(e));
    f.store.db().put("settings", {{"id", "demo"}, {"value", QString::fromUtf8(dumpJson(list))}});
    // remove must throw std::runtime_error and leave every row and the sample marker in place, so
    // the record is checked before anything is deleted.
    EXPECT_THROW(Demo::remove(f.store), std::runtime_error);
    EXPECT_EQ(f.liveRows(), rows);
    EXPECT_TRUE(Demo::present(f.store));
}

TEST(Demo, SampleRowsFollowTheUsersOwnRows)
{
    Fixture f;
    Day &day = f.store.day(today);
    // The user's own topic and two children are already on today before the sample arrives.
    day.items = {Item("Errands", {}), Item("post office", {.depth = 1}), Item("bank", {.depth = 1})};
    f.store.changed(WeekId::of(today));
    f.store.save();

    Demo::add(f.store, {.todos = true}, 2000, f.clock);
    const QList<Item> &items = f.store.day(today).items;
    ASSERT_GT(items.size(), 3);
    QStringList texts;
    for (const Item &item : items)
        texts << item.text;
    // The sample's to-dos follow the user's rows rather than going before them.
    EXPECT_EQ(texts.mid(0, 3), (QStringList{"Errands", "post office", "bank"}));
    EXPECT_EQ(texts[3], l10n().demoTopicWork());
}

// "Delete sample days" promises that what the person wrote stays: a sample row
// they changed is theirs, with the topic it stands under; the rest goes.
TEST(Demo, RemoveKeepsTheSampleRowsThePersonChanged)
{
    struct Case
    {
        const char *name;
        std::function<void(Day &)> change;
        // An entry "#n" stands for the text of item n before the change, resolved at 395.
        QStringList items; // what the day keeps, in order
        bool mealKept; // and of its four meals, the corrected one alone
    };
    const QString work = l10n().demoTopicWork();
    const QList<Case> cases = {
        {"retyped topic", [](Day &d) { d.items[0].text += " and my own words"; }, {work + " and my own words"}, false},
        {"ticked to-do", [](Day &d) { d.items[2].done = !d.items[2].done; }, {work, "#2"}, false},
        {"indented to-do", [](Day &d) { d.indent(2); }, {work, "#1", "#2"}, false},
        {"corrected kcal",
         [](Day &d) {
             // Finds the first number followed by "kcal", with or without a space, in the day's
             // food text and replaces it with "505 kcal".
             const QRegularExpressionMatch kcal = QRegularExpression("\\d+ ?kcal").match(d.food);
             d.food.replace(kcal.capturedStart(), kcal.capturedLength(), "505 kcal");
         },
         {},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        Demo::add(f.store, {.food = true, .todos = true}, 2200, f.clock);
        // Edits made below happen at a later clock time than the sample was written.
        f.clock.advance(1000);
        // A Tuesday of the sample: to-dos under the work topic, and four meals.
        const QDate tuesday = addDays(today, -1);
        Day &day = f.store.day(tuesday);
        ASSERT_GE(day.items.size(), 3);
        ASSERT_EQ(f.live("food", isoDate(tuesday)).size(), 4);
        QStringList expected = c.items;
        // Indexes are resolved before the change, because the change may alter the texts.
        for (QString &text : expected)
            if (text.startsWith('#'))
                text = day.items[text.mid(1).toInt()].text;
        const QString food = day.food;
        c.change(day);
        // Guards that the kcal case really altered the food text; otherwise that case would test
        // nothing.
        ASSERT_TRUE(c.name != QLatin1String("corrected kcal") || day.food != food);
        f.store.changed(WeekId::of(tuesday));
        f.store.save();

        Demo::remove(f.store);
        QStringList texts;
        for (const Item &item : f.store.day(tuesday).items)
            texts << item.text;
        EXPECT_EQ(texts, expected);
        // Only the corrected meal survives; the other three go.
        EXPECT_EQ(f.live("food", isoDate(tuesday)).size(), c.mealKept ? 1 : 0);
        // Today was not edited, so none of its sample items may remain.
        EXPECT_TRUE(f.live("items", isoDate(today)).isEmpty()); // untouched days go whole
        EXPECT_FALSE(Demo::present(f.store));
    }
}

// A sample written before its rows carried fill-in stamps cannot tell edits
// apart: it still goes whole.
TEST(Demo, AnOlderSampleStillGoesWhole)
{
    Fixture f;
    Demo::add(f.store, {.food = true, .training = true, .todos = true}, 2200, f.clock);
    Db &db = f.store.db();
    // Each recorded row is written back through put with its own contents. Afterwards remove is
    // expected to delete every live row.
    for (const QString &entry : f.record()) {
        const QStringList parts = entry.split('/');
        db.put(parts[0], *db.row(parts[0], parts[1]));
    }
    Demo::remove(f.store);
    EXPECT_EQ(f.liveRows(), 0);
}
