#include "core/json.h"
#include "core/slice_turns.h"
#include "journal/grammar/food_rows.h"
#include "journal/store/store.h"
#include "support/printers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <thread>
#include <gtest/gtest.h>

using namespace ovrin;

// Readable failures; internal linkage keeps it clear of other test files.

namespace {

const QDate kMonday(2025, 1, 6); // 2025-W01
const WeekId kWeek = WeekId::of(kMonday);

class StoreTest : public ::testing::Test
{
protected:
    ManualClock clock{QDateTime(QDate(2025, 1, 8), QTime(10, 0))};
    Store store{QString(), QString(), {}, clock};
    int notified = 0;
    int wroteCalls = 0;

    void SetUp() override
    {
        QObject::connect(&store, &Notifier::changed, [this] { ++notified; });
        store.onWrote = [this] { ++wroteCalls; };
    }

    Db &db() { return store.db(); }

    // Clears every dirty flag, as a successful push would, so the next dirty() shows
    // exactly the rows a save wrote.
    void acknowledge()
    {
        for (auto batch = db().dirty(); !batch.empty(); batch = db().dirty())
            db().pushed(batch);
    }

    QStringList written()
    {
        QStringList out;
        for (const Json &r : db().dirty())
            out << QString::fromStdString(r["table"].get<std::string>() + ":" + r["id"].get<std::string>()
                                          + (r["deleted"] == 1 ? " deleted" : ""));
        return out;
    }

    QList<DbRow> live(const QString &table)
    {
        QList<DbRow> out;
        for (const QVariant &v : db().database().query(QStringLiteral("SELECT * FROM ") + table
                                                       + QStringLiteral(" WHERE deleted = 0 ORDER BY date, sort")))
            out << v.toMap();
        return out;
    }

    void addItems(const QDate &date, const QStringList &texts)
    {
        for (const QString &t : texts)
            store.day(date).items.append(Item(t));
        store.changed(WeekId::of(date));
        store.save();
    }

    QStringList texts(const QDate &date)
    {
        QStringList out;
        for (const Item &i : store.day(date).items)
            out << i.text;
        return out;
    }
};

Json itemWire(const QString &id, const QString &date, const QString &text, const QString &hlc, const char *sort = "V")
{
    return Json{{"table", "items"}, {"id", id.toStdString()}, {"date", date.toStdString()}, {"sort", sort},
                {"depth", 0},       {"text", text.toStdString()}, {"done", 0},           {"note", 0},
                {"hlc", hlc.toStdString()}, {"deleted", 0}};
}

QString remoteStamp(int n)
{
    return Hlc::format(1'900'000'000'000 + n, 0, QStringLiteral("remote0000"));
}

} // namespace

TEST_F(StoreTest, TypingNotifiesAfterThePauseAndSavesLater)
{
    store.day(kMonday).items.append(Item(QStringLiteral("b")));
    for (int i = 0; i < 5; ++i) {
        store.day(kMonday).items[0].text += u'x';
        store.typed(kWeek);
        clock.advance(200);
    }
    EXPECT_EQ(notified, 0);
    clock.advance(99);
    EXPECT_EQ(notified, 0);
    clock.advance(1); // 300 ms after the last keystroke
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(live("items").isEmpty());
    clock.advance(299);
    EXPECT_TRUE(live("items").isEmpty());
    clock.advance(1); // 600 ms after it
    ASSERT_EQ(live("items").size(), 1);
    EXPECT_EQ(live("items")[0]["text"], "bxxxxx");
    EXPECT_EQ(wroteCalls, 1);

    // A structural edit during a burst notifies at once and cancels the pending notification.
    notified = 0;
    store.typed(kWeek);
    store.changed(kWeek);
    EXPECT_EQ(notified, 1);
    clock.advance(1000);
    EXPECT_EQ(notified, 1);

    // save() with nothing dirty writes nothing but still delivers a pending notification.
    notified = wroteCalls = 0;
    store.typed(kWeek);
    store.save();
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(wroteCalls, 1);
    store.save();
    EXPECT_EQ(wroteCalls, 1);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

// A crash loses at most the longest wait: typing that never pauses still saves.
TEST_F(StoreTest, TypingWithoutPauseIsSavedWithinTheLongestWait)
{
    store.day(kMonday).items.append(Item(QString()));
    const qint64 start = clock.nowMs();
    for (int key = 1; key <= 50; ++key) { // a key every 100 ms for 5 s
        store.day(kMonday).items[0].text += u'x';
        store.typed(kWeek);
        clock.advance(100);
        const qint64 typedFor = clock.nowMs() - start;
        // Every key typed kLongestWaitMs ago or earlier is in the database.
        const qint64 due = std::max<qint64>(0, (typedFor - Store::kLongestWaitMs) / 100 + 1);
        const QList<DbRow> rows = live("items");
        const qint64 saved = rows.isEmpty() ? 0 : rows[0]["text"].toString().size();
        ASSERT_GE(saved, std::min<qint64>(due, key)) << "after " << typedFor << " ms of typing";
    }
    EXPECT_LE(wroteCalls, 3) << "saves wait for a pause or the longest wait, not for each key";
    clock.advance(Store::kSaveMs);
    EXPECT_EQ(live("items")[0]["text"].toString().size(), 50);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(StoreTest, ItemsAreSavedAsARowDiff)
{
    addItems(kMonday, {"a", "b", "c"});
    const QList<DbRow> before = live("items");
    ASSERT_EQ(before.size(), 3);
    const QString idA = before[0]["id"].toString(), idB = before[1]["id"].toString(), idC = before[2]["id"].toString();
    acknowledge();

    // Reorder within a day: only the moved row is rewritten.
    Day &mon = store.day(kMonday);
    mon.items.move(2, 0); // c, a, b
    store.changed(kWeek);
    store.save();
    EXPECT_EQ(written(), QStringList{"items:" + idC});
    acknowledge();

    // Ticking keeps the row id.
    mon.items[1].done = true;
    store.changed(kWeek);
    store.save();
    EXPECT_EQ(written(), QStringList{"items:" + idA});
    EXPECT_EQ(db().row("items", idA)->value("done").toLongLong(), 1);
    acknowledge();

    // Monday to Tuesday: a new row dated Tuesday and a tombstone on Monday.
    store.day(kMonday.addDays(1)).items.append(mon.items.takeAt(2));
    store.changed(kWeek);
    store.save();
    const QString moved = *store.day(kMonday.addDays(1)).items[0].uid;
    EXPECT_NE(moved, idB);
    QStringList w = written();
    w.sort();
    QStringList want = {"items:" + idB + " deleted", "items:" + moved};
    want.sort();
    EXPECT_EQ(w, want);
    EXPECT_EQ(db().row("items", moved)->value("date"), "2025-01-07");
    acknowledge();

    // Nothing changed: nothing written; the order read back matches the screen.
    store.changed(kWeek);
    store.save();
    EXPECT_TRUE(written().isEmpty());
    store.wrote({"2025-01-06"});
    EXPECT_EQ(texts(kMonday), (QStringList{"c", "a"}));

    // A copied item shares its uid: the later copy becomes a row of its own.
    Day &again = store.day(kMonday);
    again.items.append(Item(QStringLiteral("a"), {.uid = again.items[1].uid}));
    store.changed(kWeek);
    store.save();
    EXPECT_EQ(written().size(), 1);
    EXPECT_NE(again.items[2].uid, again.items[1].uid);
    EXPECT_EQ(live("items").size(), 4);
}

// An undo puts back items that a save already deleted: on their own day they
// return under their own ids; anywhere else, or twice, they are new rows.
TEST_F(StoreTest, ItemsPutBackOnTheirDayReviveTheirRows)
{
    const QDate tuesday = kMonday.addDays(1);
    addItems(kMonday, {"a", "b"});
    const QList<Item> was = store.day(kMonday).items;
    const QString idB = *was[1].uid;
    store.day(kMonday).items.removeAt(1);
    store.day(tuesday).items.append(was[0]);
    store.day(kMonday).items.removeAt(0);
    store.changed(kWeek);
    store.save();
    ASSERT_EQ(db().row("items", idB)->value("deleted"), 1);
    const QString onTuesday = *store.day(tuesday).items[0].uid;
    acknowledge();

    store.day(kMonday).items = {was[0], was[1], was[1]};
    store.changed(kWeek);
    store.save();
    const QList<Item> &back = store.day(kMonday).items;
    EXPECT_EQ(back[0].uid, was[0].uid); // its copy on Tuesday became a row of its own
    EXPECT_EQ(back[1].uid, idB);
    EXPECT_NE(back[2].uid, idB);
    const DbRow revived = *db().row("items", idB);
    EXPECT_EQ(revived["deleted"], 0);
    EXPECT_EQ(revived["date"], "2025-01-06");
    EXPECT_EQ(revived["text"], "b");
    EXPECT_EQ(written().size(), 3);
    EXPECT_EQ(live("items").size(), 4);
    EXPECT_EQ(*store.day(tuesday).items[0].uid, onTuesday);

    // Put back on another day, a deleted row stays deleted and a new row is written.
    acknowledge();
    store.day(kMonday).items.removeAt(1);
    store.changed(kWeek);
    store.save();
    store.day(tuesday).items.append(was[1]);
    store.changed(kWeek);
    store.save();
    EXPECT_EQ(db().row("items", idB)->value("deleted"), 1);
    EXPECT_NE(store.day(tuesday).items.last().uid, idB);
}

TEST_F(StoreTest, ReadingKeepsItemIdsAndListsEditedWeeks)
{
    addItems(kMonday, {"a", "b"});
    const int id = store.day(kMonday).items[1].id;
    store.wrote({"2025-01-06"}); // dropped; read again on next use
    EXPECT_EQ(store.day(kMonday).items[1].id, id);
    EXPECT_EQ(store.day(kMonday).items[1].uid, live("items")[1]["id"].toString());

    const WeekId later = kWeek.add(3);
    EXPECT_EQ(store.weeks(), QList<WeekId>{kWeek});
    store.week(later).text = QStringLiteral("plan");
    store.typed(later);
    EXPECT_EQ(store.weeks(), (QList<WeekId>{kWeek, later}));

    // Rows this run only read keep theirs too.
    const QDate elsewhere = kMonday.addDays(15);
    db().pull({itemWire("R1", isoDate(elsewhere), "read", remoteStamp(1)),
               itemWire("R2", isoDate(elsewhere), "only", remoteStamp(1), "W")});
    const int readId = store.day(elsewhere).items.value(1).id;
    store.wrote({isoDate(elsewhere)});
    EXPECT_EQ(store.day(elsewhere).items.value(1).id, readId);
}

TEST_F(StoreTest, TrimmingAfterBrowsingKeepsTheWeeksBeingEditedAndTheirIds)
{
    addItems(kMonday, {"saved"});
    const int savedId = store.day(kMonday).items[0].id;
    clock.advance(Store::kSettleMs); // left alone since
    const QDate edited = kMonday.addDays(7);
    Day &typing = store.day(edited);
    typing.items.append(Item(QStringLiteral("typed, not saved yet")));
    store.typed(WeekId::of(edited));
    notified = 0;
    EXPECT_FALSE(store.trim());
    EXPECT_EQ(notified, 0);

    for (int w = 1; w <= 200; ++w)
        store.day(kMonday.addDays(-7 * w));
    EXPECT_TRUE(store.trim());
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(store.cachedWeeks(), Store::kCachedWeeks);
    // Still the same object, and its edit is saved as typed.
    ASSERT_EQ(&store.day(edited), &typing);
    store.save();
    EXPECT_EQ(live("items").value(1).value("text").toString(), QStringLiteral("typed, not saved yet"));
    // The week edited earlier was dropped; read again, its rows keep their Item.ids.
    EXPECT_EQ(store.day(kMonday).items.value(0).id, savedId);
}

TEST_F(StoreTest, PeekShowsTheWeekAsItStandsWithoutCachingIt)
{
    const QDate other = kMonday.addDays(14);
    addItems(other, {"from the file"});
    store.wrote({isoDate(other)}); // no longer cached
    addItems(kMonday, {"saved"});
    store.day(kMonday).items.append(Item(QStringLiteral("unsaved")));
    store.typed(kWeek);
    const size_t cached = store.cachedWeeks();

    const Week mine = store.peek(kWeek);
    EXPECT_EQ(mine.days[0].items.size(), 2);
    EXPECT_EQ(mine.days[0].items.value(1).text, QStringLiteral("unsaved"));
    const Week read = store.peek(WeekId::of(other));
    EXPECT_EQ(read.days[0].items.value(0).text, QStringLiteral("from the file"));
    EXPECT_EQ(store.cachedWeeks(), cached);
}

TEST_F(StoreTest, TrainingAndNotesAreStoredAsWritten)
{
    store.day(kMonday).training = QStringLiteral("  a  \n\n b \n   ");
    store.week(kWeek).text = QStringLiteral("  plan  ");
    store.changed(kWeek);
    store.save();
    EXPECT_EQ(db().row("notes", "2025-W01")->value("text"), "plan");
    store.wrote({"2025-01-06"});
    EXPECT_EQ(store.day(kMonday).training, "  a\n b");
    EXPECT_EQ(store.week(kWeek).text, "plan");

    // Two equal lines are two rows; deleting one tombstones the later-matched row.
    store.day(kMonday).training = QStringLiteral("x\nx");
    store.changed(kWeek);
    store.save();
    const QList<DbRow> rows = live("training");
    ASSERT_EQ(rows.size(), 2);
    acknowledge();
    store.day(kMonday).training = QStringLiteral("x");
    store.changed(kWeek);
    store.save();
    EXPECT_EQ(written(), QStringList{"training:" + rows[1]["id"].toString() + " deleted"});
    acknowledge();

    // A note of spaces only compares equal to no note; clearing a stored note writes "".
    store.week(kWeek).text = QStringLiteral("   ");
    store.changed(kWeek);
    store.save();
    EXPECT_EQ(written(), QStringList{"notes:2025-W01"});
    EXPECT_EQ(db().row("notes", "2025-W01")->value("text"), "");
    EXPECT_EQ(store.week(kWeek).text, "   ");
    store.day(kMonday).training.clear();
    store.changed(kWeek);
    store.save();
    EXPECT_TRUE(store.weeks().isEmpty());
}

TEST_F(StoreTest, FoodIsOneRowPerItemAndComesBackNormalised)
{
    store.day(kMonday).food = QStringLiteral("tea\nBreakfast: 2 eggs 150kcal, toast P4 C22 F2\nLunch\nsoup 200kcal");
    store.changed(kWeek);
    store.save();
    const QList<DbRow> rows = live("food");
    ASSERT_EQ(rows.size(), 4);
    store.wrote({"2025-01-06"});
    EXPECT_EQ(store.day(kMonday).food, "tea\nBreakfast\n2 eggs 150kcal\ntoast P4 C22 F2\nLunch\nsoup 200kcal");
    acknowledge();

    // The normalised text read back writes nothing; one changed kcal is one tombstone and one new row.
    store.changed(kWeek);
    store.save();
    EXPECT_TRUE(written().isEmpty());
    store.day(kMonday).food.replace(QStringLiteral("150kcal"), QStringLiteral("160kcal"));
    store.changed(kWeek);
    store.save();
    QStringList w = written();
    ASSERT_EQ(w.size(), 2);
    EXPECT_TRUE(w.contains("food:" + rows[1]["id"].toString() + " deleted")) << w.join(", ").toStdString();
    for (const DbRow &r : {rows[0], rows[2], rows[3]})
        EXPECT_EQ(db().row("food", r["id"].toString())->value("hlc"), r["hlc"]);
    EXPECT_EQ(live("food").size(), 4);
}

TEST_F(StoreTest, FailedSaveKeepsTheWeekDirtyAndWritesTheSameRowsAgain)
{
    addItems(kMonday, {"a"});
    const QString id = live("items")[0]["id"].toString();
    db().database().exec("CREATE TRIGGER refuse BEFORE INSERT ON items BEGIN SELECT RAISE(ABORT, 'disk full'); END");

    store.day(kMonday).items[0].text = QStringLiteral("edited");
    store.day(kMonday).items.append(Item(QStringLiteral("new")));
    store.day(kMonday).training = QStringLiteral("run");
    store.changed(kWeek);
    wroteCalls = 0;
    EXPECT_THROW(store.save(), sql::SqlError);
    EXPECT_EQ(wroteCalls, 0);
    EXPECT_EQ(db().row("items", id)->value("text"), "a");
    EXPECT_TRUE(live("training").isEmpty());

    // The retry has no caller: it logs, keeps the week dirty and tries again.
    clock.advance(Store::kRetryMs);
    EXPECT_EQ(db().row("items", id)->value("text"), "a");
    EXPECT_EQ(store.weeks(), QList<WeekId>{kWeek});
    db().database().exec("DROP TRIGGER refuse");
    clock.advance(Store::kRetryMs);
    EXPECT_EQ(db().row("items", id)->value("text"), "edited");
    EXPECT_EQ(live("items").size(), 2);
    EXPECT_EQ(live("training").size(), 1);
    EXPECT_EQ(wroteCalls, 1);
}

// A real "database or disk is full": the database may not grow by a page.
TEST_F(StoreTest, AFullDiskIsAFailureStateUntilASaveGetsThrough)
{
    addItems(kMonday, {"a"});
    const int pages = db().database().query("PRAGMA page_count")[0].toMap().value("page_count").toInt();
    db().database().exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));

    store.day(kMonday).items.append(Item(QString(20000, u'x')));
    store.changed(kWeek);
    notified = 0;
    EXPECT_FALSE(store.saveFailure());
    clock.advance(Store::kSaveMs);
    ASSERT_TRUE(store.saveFailure());
    EXPECT_EQ(store.saveFailure()->message, "database or disk is full");
    EXPECT_EQ(store.saveFailure()->cause(), "The disk is full.");
    EXPECT_EQ(notified, 1) << "listeners hear of the failure";
    EXPECT_THROW(store.save(), sql::SqlError);
    clock.advance(Store::kRetryMs);
    EXPECT_EQ(notified, 1) << "the same failure again is no news";
    EXPECT_EQ(store.day(kMonday).items.size(), 2) << "the text is kept";

    db().database().exec("PRAGMA max_page_count = 1073741823");
    clock.advance(Store::kRetryMs);
    EXPECT_FALSE(store.saveFailure());
    EXPECT_EQ(notified, 2) << "and of its end";
    EXPECT_EQ(live("items").size(), 2);
}

TEST_F(StoreTest, PulledRowsDropIdleWeeksAndNotify)
{
    const QDate nextWeek = kMonday.addDays(7);
    addItems(kMonday, {"a"});
    store.week(kWeek.add(1));
    const QString id = live("items")[0]["id"].toString();
    clock.advance(Store::kSettleMs);
    notified = 0;

    // Weeks never read: nothing in memory changes, yet the figures drawn from them
    // do, so listeners hear of it once for a burst of pages.
    db().pull({itemWire("X", "2025-03-03", "far", remoteStamp(1))});
    db().pull({itemWire("Y", "2025-03-04", "farther", remoteStamp(1))});
    EXPECT_EQ(notified, 0);
    clock.advance(Store::kNotifyMs);
    EXPECT_EQ(notified, 1);
    clock.advance(Store::kNotifyMs);
    EXPECT_EQ(notified, 1);

    // A synced setting notifies at once although no week changed.
    db().pull({Json{{"table", "settings"}, {"id", "name"}, {"value", "\"Ann\""}, {"hlc", remoteStamp(2).toStdString()},
                    {"deleted", 0}}});
    EXPECT_EQ(notified, 2);

    // A to-do moved by another device to next week drops both weeks.
    db().pull({itemWire(id, "2025-01-14", "a", remoteStamp(3))});
    EXPECT_EQ(notified, 3);
    EXPECT_TRUE(store.day(kMonday).items.isEmpty());
    EXPECT_EQ(texts(nextWeek.addDays(1)), QStringList{"a"});

    // A pulled week note drops the week of that note.
    db().pull({Json{{"table", "notes"}, {"id", "2025-W02"}, {"text", "remote"}, {"hlc", remoteStamp(4).toStdString()},
                    {"deleted", 0}}});
    EXPECT_EQ(store.week(kWeek.add(1)).text, "remote");
    EXPECT_EQ(store.weeks(), (QList<WeekId>{kWeek.add(1), WeekId::of(QDate(2025, 3, 3))}));

    // Focus with nothing stale neither saves nor notifies.
    notified = wroteCalls = 0;
    store.reload();
    EXPECT_EQ(notified + wroteCalls, 0);
}

TEST_F(StoreTest, PulledChangeToTheWeekBeingTypedWaitsUntilTheUserStops)
{
    addItems(kMonday, {"mine", "theirs"});
    const QString theirs = live("items")[1]["id"].toString();
    Day &mon = store.day(kMonday);

    mon.items[0].text = QStringLiteral("mine typed");
    store.typed(kWeek);
    clock.advance(1000);
    db().pull({itemWire(theirs, "2025-01-06", "theirs pulled", remoteStamp(1), "l")});
    EXPECT_EQ(texts(kMonday), (QStringList{"mine typed", "theirs"}));

    // Typing again within the 8 s pushes the reload back.
    clock.advance(5000);
    mon.items[0].text = QStringLiteral("mine typed more");
    store.typed(kWeek);
    const qint64 lastKey = clock.nowMs();
    clock.advance(7900);
    EXPECT_EQ(texts(kMonday), (QStringList{"mine typed more", "theirs"}));
    clock.advance(Store::kSettleMs);
    EXPECT_GE(clock.nowMs() - lastKey, Store::kSettleMs);
    EXPECT_EQ(texts(kMonday), (QStringList{"mine typed more", "theirs pulled"}));
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(StoreTest, FocusDropsStaleWeeksAfterSaving)
{
    addItems(kMonday, {"a"});
    store.day(kMonday).items.append(Item(QStringLiteral("typed")));
    store.changed(kWeek);
    db().pull({itemWire("R", "2025-01-08", "remote", remoteStamp(1))});
    EXPECT_EQ(store.day(kMonday.addDays(2)).items.size(), 0);
    notified = 0;
    store.reload();
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(texts(kMonday), (QStringList{"a", "typed"}));
    EXPECT_EQ(texts(kMonday.addDays(2)), QStringList{"remote"});
}

TEST_F(StoreTest, OddPulledRowsNeverBreakReading)
{
    const auto stamp = remoteStamp(1).toStdString();
    db().pull({
        Json{{"table", "items"}, {"id", "D1"}, {"date", "2025-13-01"}, {"sort", "V"}, {"depth", 0}, {"text", "bad month"},
             {"done", 0}, {"note", 0}, {"hlc", stamp}, {"deleted", 0}},
        Json{{"table", "items"}, {"id", "D2"}, {"date", "2025-01-06x"}, {"sort", "V"}, {"depth", 0}, {"text", "suffix"},
             {"done", 0}, {"note", 0}, {"hlc", stamp}, {"deleted", 0}},
        Json{{"table", "items"}, {"id", "D3"}, {"date", "garbage"}, {"sort", "V"}, {"depth", 0}, {"text", "x"},
             {"done", 0}, {"note", 0}, {"hlc", stamp}, {"deleted", 0}},
        Json{{"table", "items"}, {"id", "D4"}, {"date", "2025-01-06"}, {"sort", 7}, {"depth", "deep"}, {"text", 42},
             {"done", "yes"}, {"note", Json::array()}, {"hlc", stamp}, {"deleted", 0}},
        Json{{"table", "training"}, {"id", "T1"}, {"date", "2025-01-07"}, {"sort", "V"}, {"text", 3.5}, {"hlc", stamp},
             {"deleted", 0}},
        Json{{"table", "notes"}, {"id", "not a week"}, {"text", "n"}, {"hlc", stamp}, {"deleted", 0}},
        // A sort key outside the key digits cannot be placed between others.
        Json{{"table", "items"}, {"id", "D5"}, {"date", "2025-01-07"}, {"sort", "~"}, {"depth", 0}, {"text", "odd key"},
             {"done", 0}, {"note", 0}, {"hlc", stamp}, {"deleted", 0}},
        // A week text whose year has no calendar date here.
        Json{{"table", "notes"}, {"id", "0000-W01"}, {"text", "n"}, {"hlc", stamp}, {"deleted", 0}},
        Json{{"table", "food"}, {"id", "F1"}, {"date", "2025-01-08"}, {"meal", 5}, {"sort", "V"}, {"qty", Json::object()},
             {"name", "soup"}, {"kcal", 12.5}, {"protein", "x"}, {"carbs", true}, {"fat", 1}, {"fiber", nullptr},
             {"hlc", stamp}, {"deleted", 0}},
    });
    EXPECT_EQ(store.weeks(), QList<WeekId>{kWeek});
    ASSERT_EQ(store.day(kMonday).items.size(), 1);
    EXPECT_EQ(store.day(kMonday).items[0].text, "42");
    EXPECT_EQ(store.day(kMonday.addDays(1)).training, "3.5");
    EXPECT_TRUE(store.day(kMonday.addDays(2)).food.contains(QStringLiteral("soup")));

    // Editing the week leaves rows it could not read alone, and rows added after an
    // odd key are saved in order.
    store.day(kMonday).items.append(Item(QStringLiteral("new")));
    store.day(kMonday.addDays(1)).items.append(Item(QStringLiteral("p")));
    store.day(kMonday.addDays(1)).items.append(Item(QStringLiteral("q")));
    store.changed(kWeek);
    ASSERT_NO_THROW(store.save());
    for (const char *id : {"D1", "D2", "D3"})
        EXPECT_EQ(db().row("items", id)->value("deleted").toLongLong(), 0) << id;
    store.wrote({"2025-01-07"});
    EXPECT_EQ(texts(kMonday.addDays(1)), (QStringList{"odd key", "p", "q"}));
}

TEST_F(StoreTest, AWeeksRowsReadAsTheirColumnsSay)
{
    // Rows as a database may hold them, of every kind a column can take.
    struct Row
    {
        const char *id, *date, *sort, *depth, *text, *done, *note;
        int deleted = 0;
    };
    const Row rows[] = {
        {"'A1'", "'2025-01-06'", "'a'", "0", "'plain'", "0", "0"},
        {"'A2'", "'2025-01-06'", "'b'", "1", "'child'", "1", "0"},
        {"'A3'", "'2025-01-06'", "'c'", "5", "'too deep'", "1.0", "0"},
        {"'A4'", "'2025-01-06'", "'d'", "-3", "''", "0", "1.0"},
        {"'A5'", "'2025-01-06'", "'e'", "'2'", "'ünï 日本 👍🏽'", "2", "'1'"},
        {"'A6'", "'2025-01-06'", "'f'", "0", "'gone'", "0", "0", 1},
        {"'A7'", "'2025-01-06 '", "'g'", "0", "'odd date'", "0", "0"},
        {"'A8'", "X'323032352D30312D3036'", "'h'", "0", "'blob date'", "0", "0"},
        {"'A9'", "'2025-01-06'", "'i'", "1.5", "X'68C3A9'", "X'31'", "'yes'"},
        {"7", "'2025-01-06'", "'j'", "'deep'", "42", "0", "0"},
        {"'B2'", "'2025-01-07'", "'a'", "0", "'a' || char(0) || 'b'", "0", "0"},
        {"'B1'", "'2025-01-07'", "'a'", "1", "3.5", "0", "1"},
        {"'C1'", "'2025-01-12'", "'a'", "0", "'sunday'", "1", "0"},
        {"'C2'", "'2025-01-13'", "'a'", "0", "'next week'", "0", "0"},
    };
    for (const Row &r : rows)
        db().database().exec(QStringLiteral("INSERT INTO items (id, date, sort, depth, text, done, note, hlc, deleted) "
                                             "VALUES (%1, %2, %3, %4, %5, %6, %7, '%8', %9)")
                                 .arg(r.id, r.date, r.sort, r.depth, r.text, r.done, r.note, remoteStamp(1))
                                 .arg(r.deleted));

    // What each day holds, decoded from the rows as maps of columns.
    QList<Day> expected;
    const QList<DbRow> maps = db().rows(QStringLiteral("items"), isoDate(kMonday), isoDate(kMonday.addDays(6)));
    for (int i = 0; i < 7; ++i) {
        Day d{.date = kMonday.addDays(i)};
        for (const DbRow &m : maps) {
            if (m["date"].typeId() != QMetaType::QString || m["date"].toString() != isoDate(d.date))
                continue;
            const auto one = [](const QVariant &v) {
                return (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double) && v.toDouble() == 1;
            };
            d.items.append(Item(m["text"].toString(),
                                {.uid = m["id"].toString(),
                                 .done = one(m["done"]),
                                 .note = one(m["note"]),
                                 .depth = int(std::clamp<qint64>(m["depth"].toLongLong(), 0, 1 << 20))}));
        }
        d.normalize();
        expected.append(d);
    }
    for (int i = 0; i < 7; ++i) {
        const QList<Item> &read = store.day(kMonday.addDays(i)).items;
        ASSERT_EQ(read.size(), expected[i].items.size()) << i;
        for (qsizetype k = 0; k < read.size(); ++k) {
            const Item &a = read[k], &b = expected[i].items[k];
            const std::string row = b.uid->toStdString();
            EXPECT_EQ(a.uid, b.uid) << row;
            EXPECT_EQ(a.text, b.text) << row;
            EXPECT_EQ(a.text.isNull(), b.text.isNull()) << row;
            EXPECT_EQ(a.done, b.done) << row;
            EXPECT_EQ(a.note, b.note) << row;
            EXPECT_EQ(a.depth, b.depth) << row;
        }
    }
    // The maps say what the columns hold.
    EXPECT_EQ(texts(kMonday),
              (QStringList{"plain", "child", "too deep", "", u"ünï 日本 👍🏽"_qs, u"hé"_qs, "42"}));
    EXPECT_EQ(texts(kMonday.addDays(1)), (QStringList{"3.5", QStringLiteral("a") + QChar(0) + "b"}));
    QList<std::tuple<bool, bool, int>> flags;
    for (const Item &item : store.day(kMonday).items)
        flags.append({item.done, item.note, item.depth});
    EXPECT_EQ(flags, (QList<std::tuple<bool, bool, int>>{
                         {false, false, 0}, {true, false, 1}, {true, false, 2}, {false, true, 0}, {false, true, 1},
                         {false, false, 2}, {false, false, 0}}));
    EXPECT_EQ(store.day(kMonday.addDays(6)).items.value(0).text, "sunday");
}

// Rows of a day as a database may hold them: a save compares each with its item
// column by column, so only the rows whose columns differ from what the item would
// write are written again, under their own ids and keys.
TEST_F(StoreTest, AnEditRewritesOnlyTheStoredRowsThatDifferFromTheirItems)
{
    struct Row
    {
        const char *id, *sort, *depth, *text, *done, *note;
    };
    const Row rows[] = {
        {"'P1'", "'b'", "0", "'plain'", "0", "0"},
        {"'P2'", "'c'", "1", "'child'", "1", "0"},
        {"'F1'", "'d'", "1.0", "'real depth'", "1.0", "0.0"},
        {"'S1'", "'e'", "'1'", "'text depth'", "0", "0"},
        {"'S2'", "'f'", "0", "'text flag'", "'1'", "0"},
        {"'N1'", "'g'", "0", "'two done'", "2", "0"},
        {"'N2'", "'h'", "5", "'too deep'", "0", "0"},
        {"'N3'", "'i'", "-3", "'below'", "0", "1"},
        {"'K1'", "'j0'", "0", "'key ends in 0'", "0", "0"},
        {"'K2'", "7", "0", "'number key'", "0", "0"},
        {"7", "'k'", "0", "'number id'", "0", "0"},
        {"'T1'", "'l'", "0", "42", "0", "0"},
        {"'P3'", "'m'", "0", "'last'", "0", "0"},
    };
    for (const Row &r : rows)
        db().database().exec(QStringLiteral("INSERT INTO items (id, date, sort, depth, text, done, note, hlc, deleted) "
                                            "VALUES (%1, '2025-01-06', %2, %3, %4, %5, %6, '%7', 0)")
                                 .arg(r.id, r.sort, r.depth, r.text, r.done, r.note, remoteStamp(1)));
    acknowledge();
    // The first edit of the week, on another day.
    store.day(kMonday.addDays(1)).items.append(Item(QStringLiteral("elsewhere")));
    store.changed(kWeek);
    store.save();
    QStringList rewritten = written();
    QStringList expected = {"items:N1", "items:N2", "items:N3", "items:K1",
                            "items:" + *store.day(kMonday.addDays(1)).items[0].uid};
    rewritten.sort();
    expected.sort();
    EXPECT_EQ(rewritten, expected);

    // Later edits compare with what that save left: of the rows between two new
    // ones, only the one changed is written.
    acknowledge();
    QList<Item> &monday = store.day(kMonday).items;
    const auto p2 = std::find_if(monday.begin(), monday.end(), [](const Item &i) { return i.uid == "P2"; });
    ASSERT_NE(p2, monday.end());
    p2->done = false;
    const qsizetype at = p2 - monday.begin();
    monday.insert(at + 3, Item(QStringLiteral("after")));
    monday.insert(at - 1, Item(QStringLiteral("before")));
    store.changed(kWeek);
    store.save();
    expected = {"items:P2", "items:" + *monday[at - 1].uid, "items:" + *monday[at + 4].uid};
    rewritten = written();
    rewritten.sort();
    expected.sort();
    EXPECT_EQ(rewritten, expected);
}

TEST(StoreFile, FirstRunDecisionAndDataDirectory)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("a/b/Ovrin"));
    ManualClock clock(QDateTime(QDate(2025, 1, 8), QTime(10, 0)));
    QStringList runs;
    const Store::FirstRun run = [&](Store &s, const QString &journal) {
        runs << journal;
        s.day(kMonday).items.append(Item(QStringLiteral("imported")));
        s.changed(kWeek);
        s.save();
    };
    {
        Store store(dir, QStringLiteral("journal"), run, clock);
        EXPECT_EQ(runs, QStringList{"journal"});
        EXPECT_EQ(store.db().meta("imported"), "2025-01-08T10:00:00.000");
    }
    ASSERT_TRUE(QFile::exists(dir + QStringLiteral("/ovrin.db")));
    {
        Store store(dir, QStringLiteral("journal"), run, clock);
        EXPECT_EQ(runs.size(), 1);
        EXPECT_EQ(store.day(kMonday).items[0].text, "imported");
    }

    // A database that already holds rows is never imported into; the decision is still recorded.
    QTemporaryDir other;
    {
        auto db = Db::open(other.filePath(QStringLiteral("ovrin.db")));
        db->put("settings", {{"id", "name"}, {"value", "\"Ann\""}});
    }
    Store store(other.path(), QStringLiteral("journal"), run, clock);
    EXPECT_EQ(runs.size(), 1);
    EXPECT_TRUE(store.db().meta("imported"));
}

TEST(StoreFile, FailedImportNeverStopsStartUpAndIsTriedAgain)
{
    QTemporaryDir tmp;
    ManualClock clock(QDateTime(QDate(2025, 1, 8), QTime(10, 0)));
    int runs = 0;
    const Store::FirstRun failing = [&](Store &, const QString &) {
        ++runs;
        throw std::runtime_error("disk gone");
    };
    {
        Store store(tmp.path(), QStringLiteral("journal"), failing, clock);
        EXPECT_FALSE(store.db().meta("imported"));
    }
    Store again(tmp.path(), QStringLiteral("journal"), failing, clock);
    EXPECT_EQ(runs, 2);
}

// A file damaged where start-up does not read: the week whose rows lie behind the
// damaged page is shown as far as it can be read, never written over, and said.
TEST(StoreFile, ADamagedPageNeverEndsTheProgramNorIsWrittenOver)
{
    QTemporaryDir tmp;
    ManualClock clock(QDateTime(QDate(2025, 1, 8), QTime(10, 0)));
    const WeekId old = kWeek.add(-20);
    {
        Store store(tmp.path(), QString(), {}, clock);
        for (int i = 0; i < 7; ++i)
            for (int n = 0; n < 100; ++n)
                store.day(addDays(old.monday(), i)).items.append(Item(QStringLiteral("old %1").arg(n)));
        store.week(old).text = QStringLiteral("a note of that week");
        store.changed(old);
        store.day(kMonday).items.append(Item(QStringLiteral("this week")));
        store.changed(kWeek);
        store.save();
        store.db().database().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    // Overwrite a page of the index by which the old week's to-dos are found: one
    // of the pages (an index leaf) that holds its Thursday's date.
    QFile file(tmp.filePath(QStringLiteral("ovrin.db")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    const int page = 4096;
    const QByteArray thursday = isoDate(addDays(old.monday(), 3)).toUtf8();
    qsizetype at = -1;
    for (qsizetype from = 0; (from = bytes.indexOf(thursday, from)) >= 0; ++from)
        if (bytes[from / page * page] == '\x0a') {
            at = from / page * page;
            break;
        }
    ASSERT_GT(at, 0);
    ASSERT_TRUE(file.seek(at));
    file.write(QByteArray(page, '\x5a'));
    file.close();

    Store store(tmp.path(), QString(), {}, clock);
    int notified = 0;
    QObject::connect(&store, &Notifier::changed, [&] { ++notified; });
    EXPECT_EQ(store.day(kMonday).items[0].text, "this week");
    EXPECT_FALSE(store.readFailure());

    Week *shown = nullptr;
    ASSERT_NO_THROW(shown = &store.week(old));
    ASSERT_TRUE(store.readFailure());
    EXPECT_EQ(store.readFailure()->cause(), "The file is damaged.");
    EXPECT_EQ(shown->text, "a note of that week") << "what can be read is shown";
    clock.advance(0);
    EXPECT_EQ(notified, 1) << "listeners hear of it once the read is done";
    EXPECT_NO_THROW(store.weeks());
    EXPECT_NO_THROW(store.peek(old.add(1)));
    EXPECT_NO_THROW(store.figures(old.monday(), kMonday));
    EXPECT_NO_THROW(store.activeDays());

    // An edit there stays in memory: saving it would delete the rows it cannot show.
    shown->text = QStringLiteral("changed");
    shown->days[1].items.append(Item(QStringLiteral("typed on a damaged week")));
    store.changed(old);
    store.day(kMonday).items.append(Item(QStringLiteral("and another")));
    store.changed(kWeek);
    EXPECT_THROW(store.save(), sql::SqlError);
    ASSERT_TRUE(store.saveFailure()) << "quitting asks";
    EXPECT_EQ(store.saveFailure()->cause(), "The file is damaged.");
    EXPECT_EQ(store.db().row("notes", old.toString())->value("text"), "a note of that week");
    EXPECT_TRUE(store.db().database().query("SELECT id FROM items WHERE deleted = 1").isEmpty());
    EXPECT_EQ(store.db().database().query("SELECT id FROM items WHERE text = 'and another'").size(), 1)
        << "the other weeks are saved";
    EXPECT_EQ(shown->days[1].items.last().text, "typed on a damaged week") << "and the edit is kept";
}

namespace {

QStringList liveTexts(Db &db, const QString &date)
{
    QStringList out;
    for (const QVariant &v : db.database().query(
             QStringLiteral("SELECT text FROM items WHERE deleted = 0 AND date = ? ORDER BY sort"), {date}))
        out << v.toMap().value("text").toString();
    return out;
}

} // namespace

// Each edit of a long day, saved: the rows it changed are written, and the day on
// disk reads back as the outline shows it.
TEST_F(StoreTest, EditsOfALongDayWriteTheRowsTheyChange)
{
    struct Case
    {
        const char *name;
        std::function<void(QList<Item> &)> edit;
        quint64 rows;
    };
    const Case cases[] = {
        {"text", [](QList<Item> &l) { l[25].text = QStringLiteral("changed"); }, 1},
        {"tick at the end", [](QList<Item> &l) { l.last().done = true; }, 1},
        {"insert first", [](QList<Item> &l) { l.prepend(Item(QStringLiteral("new first"))); }, 1},
        {"insert inside", [](QList<Item> &l) { l.insert(20, Item(QStringLiteral("new inside"))); }, 1},
        {"insert last", [](QList<Item> &l) { l.append(Item(QStringLiteral("new last"))); }, 1},
        {"delete", [](QList<Item> &l) { l.removeAt(30); }, 1},
        {"indent", [](QList<Item> &l) { l[12].depth = 1; }, 1},
        {"move down", [](QList<Item> &l) { l.move(5, 40); }, 1},
        {"two apart", [](QList<Item> &l) { l[3].text = QStringLiteral("a"); l[44].text = QStringLiteral("b"); }, 2},
        // A copy of a row keeps the row where it comes first; the later one is new.
        {"copy before", [](QList<Item> &l) { l.insert(5, l[30]); }, 2},
    };
    QStringList base;
    for (int i = 0; i < 50; ++i)
        base << QStringLiteral("row %1").arg(i);
    addItems(kMonday, base);
    for (const Case &c : cases) {
        const quint64 before = store.rowsWritten();
        c.edit(store.day(kMonday).items);
        store.changed(kWeek);
        store.save();
        EXPECT_EQ(store.rowsWritten() - before, c.rows) << c.name;
        EXPECT_EQ(liveTexts(db(), isoDate(kMonday)), texts(kMonday)) << c.name;
        QSet<QString> uids;
        for (const Item &item : store.day(kMonday).items)
            uids.insert(item.uid.value_or(QString()));
        EXPECT_EQ(uids.size(), store.day(kMonday).items.size()) << c.name << ": every row has its own id";
    }
}

// Rows added and moved between the slices of a long insertion, among rows written
// and rows not yet written: the day on disk ends as the outline shows it.
TEST_F(StoreTest, EditsBetweenSlicesKeepTheDayInOrder)
{
    addItems(kMonday, {"first", "last"});
    QList<Item> &items = store.day(kMonday).items;
    const qsizetype pasted = 3 * Store::kSliceRows;
    for (qsizetype i = 0; i < pasted; ++i)
        items.insert(1 + i, Item(QStringLiteral("pasted %1").arg(i)));
    store.changed(kWeek);
    clock.advance(Store::kSaveMs);
    items.insert(Store::kSliceRows / 2, Item(QStringLiteral("among the written")));
    items.insert(2 * Store::kSliceRows, Item(QStringLiteral("among the waiting")));
    items.move(items.size() - 1, 1);
    store.changed(kWeek);
    for (int turn = 0; turn < 10; ++turn)
        clock.advance(Store::kSliceGapMs);
    EXPECT_FALSE(store.saveFailure());
    EXPECT_EQ(liveTexts(db(), isoDate(kMonday)), texts(kMonday));
}

namespace {

// A store on a file, where the journal has its own thread.
struct FileStore
{
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2025, 1, 8), QTime(10, 0))};
    Store store{dir.path(), QString(), {}, clock};

    void note(const QString &text, bool timed = true)
    {
        store.week(kWeek).text = text;
        store.typed(kWeek);
        if (timed)
            clock.advance(Store::kSaveMs);
        else
            store.save();
    }
    QString saved()
    {
        store.db().finishAside();
        const auto row = store.db().row(QStringLiteral("notes"), kWeek.toString());
        return row ? row->value(QStringLiteral("text")).toString() : QString();
    }
};

} // namespace

namespace {

// The day as another connection to the file reads it once the journal's thread is
// done: what a crash would leave.
QStringList textsOnDisk(FileStore &f, const QDate &date)
{
    f.store.db().finishAside();
    const auto other = sql::Connection::open(QDir(f.dir.path()).filePath(QStringLiteral("ovrin.db")));
    QStringList out;
    for (const QVariant &v : other->query(
             QStringLiteral("SELECT text FROM items WHERE deleted = 0 AND date = ? ORDER BY sort"), {isoDate(date)}))
        out << v.toMap().value("text").toString();
    return out;
}

QStringList textsOf(const Day &day)
{
    QStringList out;
    for (const Item &i : day.items)
        out << i.text;
    return out;
}

// Turns of the save's timer until a long save has written everything, each after
// the journal's thread has made the commit the last part handed it.
void finishLongSave(FileStore &f)
{
    for (int turn = 0; turn < 50; ++turn) {
        f.store.db().finishAside();
        QCoreApplication::processEvents();
        f.clock.advance(Store::kSliceGapMs);
    }
    f.store.db().finishAside();
}

// A saved day of two rows with a long paste between them, saved by the timer.
QList<Item> &pasteInto(FileStore &f, qsizetype pasted)
{
    QList<Item> &items = f.store.day(kMonday).items;
    items = {Item(QStringLiteral("first")), Item(QStringLiteral("last"))};
    f.store.changed(kWeek);
    f.store.save();
    for (qsizetype i = 0; i < pasted; ++i)
        items.insert(1 + i, Item(QStringLiteral("pasted %1").arg(i)));
    f.store.changed(kWeek);
    return items;
}

} // namespace

// A long paste saved by the timer is written in parts with a wait between them, so
// the UI thread is never held long, and each part commits as it goes: what a crash
// leaves (another connection's view) holds the parts written so far. A part the
// disk refuses rolls back alone; the retry writes the rest, each row once.
TEST(StoreLongPaste, IsWrittenInPartsThatLandAsTheyGo)
{
    FileStore f;
    const qsizetype pasted = 3 * Store::kSliceRows + 10;
    QList<Item> &items = pasteInto(f, pasted);
    const quint64 rows = f.store.rowsWritten();
    f.clock.advance(Store::kSaveMs);
    EXPECT_EQ(textsOnDisk(f, kMonday).size(), 2 + Store::kSliceRows) << "the first part is on disk";
    // The next part waits on the clock, so the event loop idles between parts.
    QCoreApplication::processEvents();
    EXPECT_EQ(textsOnDisk(f, kMonday).size(), 2 + Store::kSliceRows) << "not before its wait";
    f.clock.advance(Store::kSliceGapMs);
    EXPECT_EQ(textsOnDisk(f, kMonday).size(), 2 + 2 * Store::kSliceRows);

    // Typed meanwhile, in a row already written and in one not yet written.
    items[1].text = QStringLiteral("typed in a written row");
    items[pasted].text = QStringLiteral("typed in a later row");
    f.store.typed(kWeek);

    f.store.db().database().exec(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON items WHEN NEW.text = 'pasted 2405' "
                       "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    for (int turn = 0; turn < 10 && !f.store.saveFailure(); ++turn) {
        f.store.db().finishAside();
        f.clock.advance(Store::kSaveMs);
    }
    ASSERT_TRUE(f.store.saveFailure());
    const QStringList kept = textsOnDisk(f, kMonday);
    EXPECT_GT(kept.size(), 2 + 2 * Store::kSliceRows) << "the parts before the refused one stay";
    EXPECT_LT(kept.size(), 2 + pasted);
    EXPECT_EQ(kept.value(1), QStringLiteral("typed in a written row"));
    f.store.db().database().exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse"));
    f.clock.advance(Store::kRetryMs);
    finishLongSave(f);
    EXPECT_FALSE(f.store.saveFailure());
    EXPECT_EQ(textsOnDisk(f, kMonday), textsOf(f.store.day(kMonday)));
    EXPECT_EQ(f.store.rowsWritten() - rows, quint64(pasted) + 1) << "each row once, and the row typed in again";
}

// The parts of a long save take turns with the UI thread's other long work (a
// field laying out in idle time): a part waits for the slices asked before it,
// so that the two never spend each other's wait of the event loop.
TEST(StoreLongPaste, PartsTakeTurnsWithOtherSlices)
{
    FileStore f;
    pasteInto(f, 3 * Store::kSliceRows);
    f.clock.advance(Store::kSaveMs);
    f.store.db().finishAside();
    ASSERT_EQ(textsOnDisk(f, kMonday).size(), 2 + Store::kSliceRows);
    const quint64 firstPart = f.store.rowsWritten();
    QObject field;
    std::optional<quint64> fieldSaw;
    SliceTurns::ui().ask(&field, [&] { fieldSaw = f.store.rowsWritten(); });
    f.clock.advance(Store::kSliceGapMs);
    EXPECT_EQ(f.store.rowsWritten(), firstPart) << "the part waits for its turn";
    QElapsedTimer waited;
    waited.start();
    while (f.store.rowsWritten() == firstPart && waited.elapsed() < 5000) {
        QThread::msleep(1);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(fieldSaw);
    EXPECT_EQ(*fieldSaw, firstPart) << "the slice asked first ran first";
    EXPECT_GT(f.store.rowsWritten(), firstPart) << "and the part in its turn";
    finishLongSave(f);
    EXPECT_EQ(textsOnDisk(f, kMonday), textsOf(f.store.day(kMonday)));
}

// A part's commit is made on the journal's thread; one that fails there rolls
// that part back, is shown, and is saved again, the parts before it kept.
TEST(StoreLongPaste, ACommitTheThreadCouldNotMakeIsSavedAgain)
{
    FileStore f;
    sql::Connection &conn = f.store.db().database();
    // A deferred foreign key fails at the commit, not at the write: the second part's.
    conn.exec(QStringLiteral("PRAGMA foreign_keys = ON; CREATE TABLE parent (id INTEGER PRIMARY KEY); "
                             "CREATE TABLE child (p INTEGER REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED); "
                             "CREATE TRIGGER orphan AFTER INSERT ON items WHEN NEW.text = 'pasted 900' "
                             "BEGIN INSERT INTO child VALUES (1); END"));
    const int handed = f.store.db().journalThread()->handed();
    pasteInto(f, 2 * Store::kSliceRows);
    const quint64 rows = f.store.rowsWritten();
    f.clock.advance(Store::kSaveMs);
    for (int turn = 0; turn < 10 && !f.store.saveFailure(); ++turn) {
        f.store.db().finishAside();
        QCoreApplication::processEvents();
        f.clock.advance(Store::kSliceGapMs);
    }
    ASSERT_TRUE(f.store.saveFailure());
    EXPECT_GT(f.store.db().journalThread()->handed(), handed) << "committed on the thread";
    EXPECT_EQ(textsOnDisk(f, kMonday).size(), 2 + Store::kSliceRows) << "the first part stays";
    conn.exec(QStringLiteral("DROP TRIGGER orphan"));
    f.clock.advance(Store::kRetryMs);
    finishLongSave(f);
    EXPECT_EQ(textsOnDisk(f, kMonday), textsOf(f.store.day(kMonday)));
    EXPECT_FALSE(f.store.saveFailure());
    EXPECT_EQ(f.store.rowsWritten() - rows, quint64(2 * Store::kSliceRows)) << "each row counted once";
}

// A push between the parts sends what the parts before it committed; the rest
// follows with the next push, and every row reaches it once.
TEST(StoreLongPaste, APushBetweenPartsSendsWhatIsWritten)
{
    FileStore f;
    pasteInto(f, 2 * Store::kSliceRows);
    for (auto batch = f.store.db().dirty(); !batch.empty(); batch = f.store.db().dirty())
        f.store.db().pushed(batch);
    f.clock.advance(Store::kSaveMs);
    QSet<std::string> sent;
    qsizetype pushes = 0;
    const auto push = [&] {
        for (auto batch = f.store.db().dirty(); !batch.empty(); batch = f.store.db().dirty()) {
            for (const Json &r : batch)
                sent.insert(r["id"].get<std::string>());
            pushes += qsizetype(batch.size());
            f.store.db().pushed(batch);
        }
    };
    push();
    EXPECT_EQ(sent.size(), size_t(Store::kSliceRows));
    finishLongSave(f);
    push();
    EXPECT_EQ(sent.size(), size_t(2 * Store::kSliceRows));
    EXPECT_EQ(pushes, 2 * Store::kSliceRows) << "none sent twice";
    EXPECT_EQ(textsOnDisk(f, kMonday), textsOf(f.store.day(kMonday)));
}

// The other long writes go the same way: a long paste taken back (its rows
// deleted), and a day's food or training of many lines, written or changed
// again while written. Each lands a part at a time, and ends as the day shows.
TEST(StoreLongPaste, OtherLongWritesLandInParts)
{
    const qsizetype lines = 3 * Store::kSliceRows;
    const auto many = [&](const QString &line, int from = 0) {
        QStringList out;
        for (qsizetype i = 0; i < lines; ++i)
            out << line.arg(from + i);
        return out.join(u'\n');
    };
    const auto liveRows = [](FileStore &f, const char *table) {
        f.store.db().finishAside();
        const auto other = sql::Connection::open(QDir(f.dir.path()).filePath(QStringLiteral("ovrin.db")));
        return other
            ->query(QStringLiteral("SELECT count(*) AS n FROM %1 WHERE deleted = 0 AND date = ?").arg(table),
                    {isoDate(kMonday)})
            .value(0)
            .toMap()
            .value("n")
            .toLongLong();
    };
    {
        SCOPED_TRACE("a paste taken back");
        FileStore f;
        QList<Item> &items = pasteInto(f, lines);
        f.clock.advance(Store::kSaveMs);
        finishLongSave(f);
        ASSERT_EQ(textsOnDisk(f, kMonday).size(), 2 + lines);
        const quint64 rows = f.store.rowsWritten();
        items = {items.first(), items.last()};
        f.store.changed(kWeek);
        f.clock.advance(Store::kSaveMs);
        EXPECT_EQ(textsOnDisk(f, kMonday).size(), 2 + lines - Store::kSliceRows) << "a part of the rows deleted";
        finishLongSave(f);
        EXPECT_EQ(textsOnDisk(f, kMonday), QStringList({QStringLiteral("first"), QStringLiteral("last")}));
        EXPECT_EQ(f.store.rowsWritten() - rows, quint64(lines)) << "each row deleted once";
    }
    struct Case
    {
        const char *name;
        const char *table;
        QString Day::*text;
        QString line;
    };
    const Case cases[] = {
        {"food", "food", &Day::food, QStringLiteral("oats %1 100kcal")},
        {"training", "training", &Day::training, QStringLiteral("squat %1 5x5")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileStore f;
        Day &day = f.store.day(kMonday);
        day.*c.text = many(c.line);
        f.store.changed(kWeek);
        f.clock.advance(Store::kSaveMs);
        EXPECT_EQ(liveRows(f, c.table), Store::kSliceRows) << "the first part is on disk";
        // Changed again before the rest is written: half the lines replaced.
        day.*c.text = many(c.line).section(u'\n', 0, int(lines / 2) - 1) + u'\n'
            + many(c.line, 100000).section(u'\n', 0, int(lines / 2) - 1);
        f.store.typed(kWeek);
        f.clock.advance(Store::kSaveMs);
        finishLongSave(f);
        const QString kept = day.*c.text;
        EXPECT_EQ(liveRows(f, c.table), c.table == std::string("food") ? foodRows(kept).size() : lines)
            << "every line once";
        const quint64 rows = f.store.rowsWritten();
        f.store.changed(kWeek);
        f.store.save();
        EXPECT_EQ(f.store.rowsWritten(), rows) << "nothing left to write";
        // A fresh start reads the day as it reads one written in a single save.
        QTemporaryDir plain;
        {
            Store one(plain.path(), QString(), {}, f.clock);
            one.day(kMonday).*c.text = kept;
            one.changed(kWeek);
            one.save();
        }
        EXPECT_EQ(Store(f.dir.path(), QString(), {}, f.clock).day(kMonday).*c.text,
                  Store(plain.path(), QString(), {}, f.clock).day(kMonday).*c.text);
    }
}

// Converting and writing a very long note would hold the UI thread: a save by the
// timer hands it over, and what is written after it lands after it.
TEST(StoreNote, ALongNoteSavedByTheTimerIsWrittenOnTheJournalsThread)
{
    FileStore f;
    JournalThread &thread = *f.store.db().journalThread();
    const QString pasted(Store::kAsideChars, u'n');
    f.note(pasted);
    EXPECT_EQ(thread.handed(), 1);
    EXPECT_EQ(f.saved(), pasted);
    f.note(QStringLiteral("short"));
    EXPECT_EQ(thread.handed(), 1);
    EXPECT_EQ(f.saved(), QStringLiteral("short"));
    f.note(pasted + u'!', false);
    EXPECT_EQ(thread.handed(), 1) << "an explicit save writes at once";
    EXPECT_EQ(f.saved(), pasted + u'!');
    const auto row = f.store.db().row(QStringLiteral("notes"), kWeek.toString());
    EXPECT_EQ(row->value(QStringLiteral("dirty")).toLongLong(), 1);
}

// A note the thread could not write is shown as a failure and saved again.
TEST(StoreNote, ANoteTheThreadCouldNotWriteIsSavedAgain)
{
    FileStore f;
    f.store.db().database().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON notes "
                                                "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    const QString pasted(Store::kAsideChars, u'n');
    f.note(pasted);
    EXPECT_EQ(f.saved(), QString());
    QCoreApplication::processEvents();
    ASSERT_TRUE(f.store.saveFailure().has_value());
    EXPECT_EQ(f.store.saveFailure()->message, QStringLiteral("disk full"));
    f.store.db().database().exec(QStringLiteral("DROP TRIGGER refuse"));
    f.clock.advance(Store::kRetryMs);
    EXPECT_EQ(f.saved(), pasted);
    EXPECT_FALSE(f.store.saveFailure().has_value());
}

// Quitting, exporting and syncing save explicitly: a note the thread could not
// write is written then, before its failure has been heard of.
TEST(StoreNote, AnExplicitSaveWritesANoteTheThreadCouldNotWrite)
{
    FileStore f;
    f.store.db().database().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON notes "
                                                "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    const QString pasted(Store::kAsideChars, u'n');
    f.note(pasted);
    EXPECT_EQ(f.saved(), QString());
    f.store.db().database().exec(QStringLiteral("DROP TRIGGER refuse"));
    f.store.save();
    EXPECT_EQ(f.saved(), pasted);
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.store.saveFailure().has_value()) << "the failure is already mended";
}

namespace {

// Texts as a failure can print them: a long one by its start, end and length.
QStringList shortened(QStringList texts)
{
    for (QString &t : texts)
        if (t.size() > 40)
            t = QStringLiteral("%1…%2 (%3)").arg(t.left(8), t.right(8)).arg(t.size());
    return texts;
}

} // namespace

// A very long to-do row is written as a long note is: a save by the timer hands it
// to the journal's thread, whole, and a later save of the row lands after it.
TEST(StoreLongRow, IsWrittenOnTheJournalsThreadBeforeALaterSaveOfIt)
{
    FileStore f;
    JournalThread &thread = *f.store.db().journalThread();
    const int handed = thread.handed();
    const QString pasted(Store::kAsideChars, u'n');
    QList<Item> &items = f.store.day(kMonday).items;
    items = {Item(QStringLiteral("first")), Item(pasted)};
    f.store.changed(kWeek);
    f.clock.advance(Store::kSaveMs);
    EXPECT_EQ(thread.handed(), handed + 1);
    EXPECT_EQ(shortened(textsOnDisk(f, kMonday)), shortened({QStringLiteral("first"), pasted}));
    const auto row = f.store.db().row(QStringLiteral("items"), *items[1].uid);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value(QStringLiteral("dirty")).toLongLong(), 1) << "and sent at the next push";

    items[1].text = pasted + u'!';
    f.store.typed(kWeek);
    f.clock.advance(Store::kSaveMs);
    // While the thread still writes the longer text, the next save waits for it.
    const quint64 rows = f.store.rowsWritten();
    items[1].text = QStringLiteral("short");
    f.store.typed(kWeek);
    f.clock.advance(Store::kSaveMs);
    f.store.db().finishAside();
    for (int turn = 0; turn < 10 && f.store.rowsWritten() == rows; ++turn)
        f.clock.advance(Store::kSliceGapMs);
    EXPECT_EQ(thread.handed(), handed + 2);
    EXPECT_EQ(shortened(textsOnDisk(f, kMonday)), QStringList({QStringLiteral("first"), QStringLiteral("short")}));
}

// A long day's food is read into rows on a thread of its own for a save by the
// timer; an explicit save meanwhile (a quit) waits for it and writes it all.
TEST(StoreLongPaste, ALongFoodTextReadAsideIsWrittenWhole)
{
    QStringList lines;
    for (int i = 0; QStringList(lines).join(u'\n').size() < Store::kParseAsideChars; i += 100)
        for (int k = i; k < i + 100; ++k)
            lines << QStringLiteral("oats %1 100kcal").arg(k);
    const QString text = lines.join(u'\n');
    for (const bool explicitly : {false, true}) {
        SCOPED_TRACE(explicitly ? "an explicit save" : "the timer");
        FileStore f;
        f.store.day(kMonday).food = text;
        f.store.changed(kWeek);
        f.clock.advance(Store::kSaveMs);
        if (explicitly)
            f.store.save();
        for (int turn = 0; turn < 2000 && f.store.rowsWritten() < quint64(foodRows(text).size()); ++turn) {
            std::this_thread::yield();
            finishLongSave(f);
        }
        const auto other = sql::Connection::open(QDir(f.dir.path()).filePath(QStringLiteral("ovrin.db")));
        EXPECT_EQ(other->query(QStringLiteral("SELECT id FROM food WHERE deleted = 0")).size(), foodRows(text).size());
    }
}

// A long row or note put aside in the first part of a long save is written once that
// part commits: a later write of the same row in a later part, or in what a push
// makes the save finish at once, must not be undone by it.
TEST(StoreLongRow, ALaterWriteOfItInTheSameSaveStands)
{
    const QString pasted(Store::kAsideChars, u'n');
    const std::pair<const char *, std::function<void(Week &)>> edits[] = {
        {"made short",
         [](Week &week) {
             week.days[0].items[1].text = QStringLiteral("short");
             week.text = QStringLiteral("short");
         }},
        {"made longer",
         [&](Week &week) {
             week.days[0].items[1].text = pasted + u'!';
             week.text = pasted + u'!';
         }},
        {"deleted",
         [](Week &week) {
             week.days[0].items.removeAt(1);
             week.text.clear();
         }},
    };
    for (const bool pushed : {false, true}) {
        for (const auto &[name, edit] : edits) {
            SCOPED_TRACE(std::string(name) + (pushed ? ", then a push" : ""));
            FileStore f;
            QList<Item> &items = pasteInto(f, 2 * Store::kSliceRows);
            items[1].text = pasted;
            f.store.week(kWeek).text = pasted;
            f.store.typed(kWeek);
            f.clock.advance(Store::kSaveMs);
            edit(f.store.week(kWeek));
            f.store.typed(kWeek);
            if (pushed)
                f.store.db().outgoing();
            finishLongSave(f);
            EXPECT_EQ(shortened(textsOnDisk(f, kMonday)), shortened(textsOf(f.store.day(kMonday))));
            EXPECT_EQ(shortened({f.saved()}), shortened({f.store.week(kWeek).text}));
        }
    }
}

// A row the thread could not write leaves its week dirty: the failure is shown, and
// the row is saved again, by the timer or by an explicit save before that.
TEST(StoreLongRow, ARowTheThreadCouldNotWriteIsSavedAgain)
{
    for (const bool timed : {true, false}) {
        SCOPED_TRACE(timed ? "saved again by the timer" : "saved again explicitly");
        FileStore f;
        JournalThread &thread = *f.store.db().journalThread();
        const int handed = thread.handed();
        f.store.db().database().exec(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON items WHEN length(NEW.text) >= %1 "
                           "BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                .arg(Store::kAsideChars));
        const QString pasted(Store::kAsideChars, u'n');
        QList<Item> &items = f.store.day(kMonday).items;
        items = {Item(QStringLiteral("first")), Item(pasted)};
        f.store.changed(kWeek);
        f.clock.advance(Store::kSaveMs);
        EXPECT_EQ(thread.handed(), handed + 1);
        EXPECT_EQ(shortened(textsOnDisk(f, kMonday)), QStringList({QStringLiteral("first")}));
        f.store.db().database().exec(QStringLiteral("DROP TRIGGER refuse"));
        if (timed) {
            QCoreApplication::processEvents();
            ASSERT_TRUE(f.store.saveFailure().has_value());
            EXPECT_EQ(f.store.saveFailure()->message, QStringLiteral("disk full"));
            f.clock.advance(Store::kRetryMs);
        } else {
            f.store.save();
        }
        EXPECT_EQ(shortened(textsOnDisk(f, kMonday)), shortened({QStringLiteral("first"), pasted}));
        QCoreApplication::processEvents();
        EXPECT_FALSE(f.store.saveFailure().has_value());
    }
}

// A week of many rows has them read, as a save compares them, when it is read, for
// its first edit. Here the rows on disk change after that while the week stays
// cached: a pull into a week still busy from an edit a moment ago, or another
// program writing the file. The first edit must still compare with the disk as it
// is then, and write the week over it as a save always has.
// Reading a long row's text for the first edit takes tens of ms, as reading
// thousands of rows does: such a week has its rows read as soon as it is.
TEST(StoreFirstEdit, AWeekOfManyRowsOrMuchTextHasThemReadAhead)
{
    const QString longText = QStringLiteral("oats milk ").repeated(Store::kKeepChars / 10 + 1);
    struct Case
    {
        const char *name;
        int rows;
        QString text;
        bool kept;
    };
    const Case cases[] = {
        {"a few short rows", 3, QStringLiteral("row"), false},
        {"many rows", int(Store::kKeepRows), QStringLiteral("row"), true},
        {"one long row", 1, longText, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileStore f;
        Db &db = f.store.db();
        db.database().exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO items (id, date, sort, text, hlc, dirty) "
                           "SELECT 'F' || i, '%2', printf('%05d1', i), '%3', '%4', 0 FROM n")
                .arg(c.rows)
                .arg(isoDate(kMonday), c.text, remoteStamp(0)));
        ASSERT_EQ(f.store.day(kMonday).items.size(), c.rows);
        EXPECT_EQ(db.followsRows(), c.kept);
        // The first edit, with the rows read ahead or not, writes what was typed.
        f.store.day(kMonday).items.last().text += QStringLiteral(" typed");
        f.store.typed(kWeek);
        f.store.save();
        EXPECT_EQ(textsOnDisk(f, kMonday).last(), c.text + QStringLiteral(" typed"));
    }
}

TEST(StoreFirstEdit, ComparesWithTheRowsOnDiskWhenTheyChangedSinceTheWeekWasRead)
{
    const QString monday = isoDate(kMonday);
    const QString tuesday = isoDate(kMonday.addDays(1));
    struct Case
    {
        const char *name;
        std::function<void(FileStore &)> change;
        QStringList rewritten; // beside the row typed
    };
    const QStringList overwritten = {"items:B", "items:C", "items:R deleted"};
    const Case cases[] = {
        {"nothing", [](FileStore &) {}, {}},
        {"a pull",
         [&](FileStore &f) {
             Json gone = itemWire("C", monday, "c", remoteStamp(1), "d");
             gone["deleted"] = 1;
             f.store.db().pull({itemWire("B", monday, "b pulled", remoteStamp(1), "c"),
                                itemWire("R", tuesday, "pulled", remoteStamp(1)), gone});
         },
         overwritten},
        {"another connection",
         [&](FileStore &f) {
             const auto other = sql::Connection::open(QDir(f.dir.path()).filePath(QStringLiteral("ovrin.db")));
             other->exec(QStringLiteral("UPDATE items SET text = 'b elsewhere', dirty = 0 WHERE id = 'B';"
                                        "UPDATE items SET deleted = 1, dirty = 0 WHERE id = 'C';"
                                        "INSERT INTO items (id, date, sort, text, hlc, dirty) "
                                        "VALUES ('R', '%1', 'V', 'elsewhere', '%2', 0)")
                             .arg(tuesday, remoteStamp(1)));
         },
         overwritten},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileStore f;
        Db &db = f.store.db();
        auto acknowledge = [&] {
            for (auto batch = db.dirty(); !batch.empty(); batch = db.dirty())
                db.pushed(batch);
        };
        db.database().exec(QStringLiteral("INSERT INTO items (id, date, sort, text, hlc, dirty) VALUES "
                                          "('A', '%1', 'b', 'a', '%2', 0), ('B', '%1', 'c', 'b', '%2', 0), "
                                          "('C', '%1', 'd', 'c', '%2', 0)")
                               .arg(monday, remoteStamp(0)));
        // Enough rows elsewhere in the week for it to keep them.
        db.database().exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO items (id, date, sort, text, hlc, dirty) "
                           "SELECT 'F' || i, '%2', printf('%05d1', i), 'row ' || i, '%3', 0 FROM n")
                .arg(Store::kKeepRows)
                .arg(isoDate(kMonday.addDays(2)), remoteStamp(0)));
        // An edit a moment ago keeps the week busy; a direct write drops it, and the
        // page reads it again.
        f.store.week(kWeek).text = QStringLiteral("note");
        f.store.changed(kWeek);
        f.store.save();
        f.store.wrote({QStringLiteral("notes:") + kWeek.toString()});
        ASSERT_EQ(textsOf(f.store.day(kMonday)), (QStringList{"a", "b", "c"}));
        acknowledge();

        EXPECT_TRUE(db.followsRows());
        c.change(f);
        ASSERT_EQ(textsOf(f.store.day(kMonday)), (QStringList{"a", "b", "c"}));
        f.store.day(kMonday).items.append(Item(QStringLiteral("typed")));
        f.store.changed(kWeek);
        f.store.save();
        // The only rows kept were taken: the save and later ones write without triggers.
        EXPECT_FALSE(db.followsRows());

        QStringList rewritten;
        for (const Json &r : db.dirty())
            rewritten << QString::fromStdString(r["table"].get<std::string>() + ":" + r["id"].get<std::string>()
                                                + (r["deleted"] == 1 ? " deleted" : ""));
        rewritten.sort();
        QStringList expected = c.rewritten;
        expected << "items:" + *f.store.day(kMonday).items.last().uid;
        expected.sort();
        EXPECT_EQ(rewritten, expected);
        EXPECT_EQ(textsOnDisk(f, kMonday), (QStringList{"a", "b", "c", "typed"}));
        EXPECT_EQ(textsOnDisk(f, kMonday.addDays(1)), QStringList());
    }
}

namespace {

// A week whose Monday holds kKeepRows training lines, as the disk has them, read by
// the store: its food and training rows are being read ahead. An edit a moment ago
// keeps the week busy, so that a pull leaves it cached; a direct write drops it, and
// the page reads it again.
QStringList readLongTrainingWeek(FileStore &f)
{
    Db &db = f.store.db();
    db.database().exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO training (id, date, sort, text, hlc, dirty) "
                       "SELECT 'T' || i, '%2', printf('%05d1', i), 'squat ' || i, '%3', 0 FROM n")
            .arg(Store::kKeepRows)
            .arg(isoDate(kMonday), remoteStamp(0)));
    f.store.week(kWeek).text = QStringLiteral("note");
    f.store.changed(kWeek);
    f.store.save();
    f.store.wrote({QStringLiteral("notes:") + kWeek.toString()});
    const QStringList shown = f.store.day(kMonday).training.split(u'\n');
    EXPECT_EQ(shown.size(), Store::kKeepRows);
    for (auto batch = db.dirty(); !batch.empty(); batch = db.dirty())
        db.pushed(batch);
    return shown;
}

// The ids of the live training rows that read `texts`.
QStringList trainingIds(Db &db, const QStringList &texts)
{
    QStringList out;
    for (const QString &text : texts)
        for (const QVariant &v :
             db.database().query(QStringLiteral("SELECT id FROM training WHERE deleted = 0 AND text = ?"), {text}))
            out << "training:" + v.toMap().value("id").toString();
    return out;
}

QStringList dirtyRows(Db &db)
{
    QStringList out;
    for (const Json &r : db.dirty())
        out << QString::fromStdString(r["table"].get<std::string>() + ":" + r["id"].get<std::string>()
                                      + (r["deleted"] == 1 ? " deleted" : ""));
    out.sort();
    return out;
}

QStringList trainingOnDisk(FileStore &f, const QDate &date)
{
    f.store.db().finishAside();
    const auto other = sql::Connection::open(QDir(f.dir.path()).filePath(QStringLiteral("ovrin.db")));
    QStringList out;
    for (const QVariant &v : other->query(
             QStringLiteral("SELECT text FROM training WHERE deleted = 0 AND date = ? ORDER BY sort, id"), {isoDate(date)}))
        out << v.toMap().value("text").toString();
    return out;
}

} // namespace

// A long day's food and training rows are read ahead, as a save compares them, for
// the week's first edit. A write of them after that read, on this connection or
// another, must send the first edit to the disk as it is then: the save writes the
// day over it as it always has, and nothing more.
TEST(StoreFirstEdit, ComparesWithTheLinesOnDiskWhenTheyChangedSinceTheWeekWasRead)
{
    const QString monday = isoDate(kMonday);
    const QString tuesday = isoDate(kMonday.addDays(1));
    const Json pulledFood = {{"table", "food"}, {"id", "P"},  {"date", tuesday.toStdString()}, {"meal", ""},
                             {"sort", "V"},     {"qty", ""},  {"name", "pulled"},               {"hlc", remoteStamp(1).toStdString()},
                             {"deleted", 0}};
    const Json pulledLine = {{"table", "training"}, {"id", "R"},   {"date", monday.toStdString()},
                             {"sort", "V"},         {"text", "pulled"}, {"hlc", remoteStamp(1).toStdString()},
                             {"deleted", 0}};
    Json changedLine = pulledLine;
    changedLine["id"] = "T2";
    changedLine["sort"] = "000021";
    changedLine["text"] = "squat 2 pulled";
    struct Case
    {
        const char *name;
        std::function<void(FileStore &)> change;
        QStringList rewritten; // beside the lines written anew
        QStringList added;
    };
    // The line changed elsewhere goes, and the one shown comes back as a row of its own.
    const QStringList overwritten = {"training:R deleted", "training:T2 deleted"};
    const Case cases[] = {
        {"nothing", [](FileStore &) {}, {}, {"typed"}},
        {"a pull of training", [&](FileStore &f) { f.store.db().pull({changedLine, pulledLine}); }, overwritten,
         {"squat 2", "typed"}},
        {"a pull of food", [&](FileStore &f) { f.store.db().pull({pulledFood}); }, {"food:P deleted"}, {"typed"}},
        {"another connection",
         [&](FileStore &f) {
             const auto other = sql::Connection::open(QDir(f.dir.path()).filePath(QStringLiteral("ovrin.db")));
             other->exec(QStringLiteral("UPDATE training SET text = 'squat 2 elsewhere', dirty = 0 WHERE id = 'T2';"
                                        "INSERT INTO training (id, date, sort, text, hlc, dirty) "
                                        "VALUES ('R', '%1', 'V', 'elsewhere', '%2', 0)")
                             .arg(monday, remoteStamp(1)));
         },
         overwritten,
         {"squat 2", "typed"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileStore f;
        Db &db = f.store.db();
        const QStringList shown = readLongTrainingWeek(f);
        EXPECT_TRUE(db.followsRows());
        c.change(f);
        f.store.day(kMonday).training += QStringLiteral("\ntyped");
        f.store.changed(kWeek);
        f.store.save();
        // The only rows kept were taken: the save and later ones write without triggers.
        EXPECT_FALSE(db.followsRows());

        QStringList expected = c.rewritten + trainingIds(db, c.added);
        ASSERT_EQ(expected.size(), c.rewritten.size() + c.added.size());
        expected.sort();
        EXPECT_EQ(dirtyRows(db), expected);
        EXPECT_EQ(trainingOnDisk(f, kMonday), shown + QStringList{"typed"});
        EXPECT_EQ(trainingOnDisk(f, kMonday.addDays(1)), QStringList());
        EXPECT_TRUE(db.database().query(QStringLiteral("SELECT id FROM food WHERE deleted = 0")).isEmpty());
    }
}

// The first edit of a long training day compares with the rows read ahead rather than
// reading them again. A write the database does not follow, made in a transaction
// the read ahead cannot see, tells which it compared with: only a fresh read would
// see that row differ from the line shown and write it back.
TEST(StoreFirstEdit, TakesTheLinesReadAheadWhenNothingWroteThemSince)
{
    FileStore f;
    Db &db = f.store.db();
    const QStringList shown = readLongTrainingWeek(f);
    db.database().exec(QStringLiteral("BEGIN; DROP TRIGGER temp.ovrin_training_updated;"
                                      "UPDATE training SET text = 'unseen' WHERE id = 'T2'"));
    f.store.day(kMonday).training += QStringLiteral("\ntyped");
    f.store.changed(kWeek);
    db.database().exec(QStringLiteral("COMMIT"));
    f.store.save();

    EXPECT_EQ(dirtyRows(db), trainingIds(db, {"typed"}));
    QStringList expected = shown;
    expected[1] = QStringLiteral("unseen");
    EXPECT_EQ(trainingOnDisk(f, kMonday), expected + QStringList{"typed"});
}


namespace {

// A journal on a file that the program may stop using at any moment, as a kill
// would: crash() keeps what is on disk and opens it again, as the next start does.
struct Crashing
{
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2025, 1, 8), QTime(10, 0))};
    std::unique_ptr<Store> store = open();

    std::unique_ptr<Store> open() { return std::make_unique<Store>(dir.path(), QString(), Store::FirstRun{}, clock); }
    Db &db() { return store->db(); }
    // Stopped between two parts of a save: no part after this one runs.
    void crash()
    {
        store->db().finishAside();
        store.reset();
        store = open();
    }
    // The save timer's turns until a long save is written whole.
    void finish()
    {
        clock.advance(Store::kSaveMs);
        for (int turn = 0; turn < 60; ++turn) {
            db().finishAside();
            QCoreApplication::processEvents();
            clock.advance(Store::kSliceGapMs);
        }
        db().finishAside();
    }
    void acknowledge()
    {
        for (auto batch = db().dirty(); !batch.empty(); batch = db().dirty())
            db().pushed(batch);
    }
    // Another connection's view of the day's live rows.
    QVariantList rows(const QString &table)
    {
        db().finishAside();
        const auto other = sql::Connection::open(QDir(dir.path()).filePath(QStringLiteral("ovrin.db")));
        return other->query(QStringLiteral("SELECT * FROM %1 WHERE deleted = 0 AND date = ? ORDER BY sort, id").arg(table),
                            {isoDate(kMonday)});
    }
    QStringList texts(const QString &table = QStringLiteral("items"))
    {
        QStringList out;
        for (const QVariant &v : rows(table))
            out << v.toMap().value(table == QLatin1String("food") ? "name" : "text").toString();
        return out;
    }
    // Days recorded as half written.
    qsizetype unfinished()
    {
        db().finishAside();
        const auto other = sql::Connection::open(QDir(dir.path()).filePath(QStringLiteral("ovrin.db")));
        return other->query(QStringLiteral("SELECT count(*) AS n FROM unfinished_days")).value(0).toMap().value("n").toLongLong();
    }
};

QString linesOf(const QString &line, qsizetype count)
{
    QStringList out;
    for (qsizetype i = 0; i < count; ++i)
        out << line.arg(i);
    return out.join(u'\n');
}

} // namespace

// A day's food or training rewritten in parts, the program stopped between two of
// them: the next start reads the day as the text saved, never the old rows beside
// some new ones, and writes the rest; until the last part is in, nothing of the day
// is pushed, since another device would take the part for the day.
TEST(StoreCrash, ADayRewrittenInPartsIsReadWholeAndFinishedAfterACrash)
{
    const qsizetype lines = 2 * Store::kSliceRows + 10;
    struct Case
    {
        const char *table;
        QString Day::*text;
        QString before;
        QString after;
        QString oldWord; // in every old row, in no new one
    };
    const Case cases[] = {
        {"food", &Day::food, linesOf(QStringLiteral("oats%1 100kcal"), lines),
         linesOf(QStringLiteral("rice%1 200kcal"), lines), QStringLiteral("oats")},
        {"training", &Day::training, linesOf(QStringLiteral("squat %1 5x5"), lines),
         linesOf(QStringLiteral("bench press %1 3x8"), lines), QStringLiteral("squat")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        Crashing f;
        f.store->day(kMonday).*c.text = c.before;
        f.store->changed(kWeek);
        f.store->save();
        f.acknowledge();

        f.store->day(kMonday).*c.text = c.after;
        f.store->changed(kWeek);
        f.clock.advance(Store::kSaveMs);
        f.db().finishAside();
        const QStringList part = f.texts(c.table);
        ASSERT_GT(part.size(), lines) << "old and new rows on disk between the parts";
        for (const Json &row : f.db().dirty())
            ASSERT_NE(row["table"], c.table) << "a part of the day was to be pushed";
        EXPECT_EQ(f.db().outgoing().rows.size(), size_t(0));

        f.crash();
        EXPECT_EQ(f.store->day(kMonday).*c.text, c.after) << "read as the text saved";
        EXPECT_EQ(f.unfinished(), 1);
        f.finish();
        const QStringList landed = f.texts(c.table);
        EXPECT_EQ(landed.size(), lines) << "each line once";
        EXPECT_FALSE(landed.join(u' ').contains(c.oldWord));
        EXPECT_EQ(f.unfinished(), 0);
        qsizetype pushed = 0;
        for (auto batch = f.db().dirty(); !batch.empty(); batch = f.db().dirty()) {
            for (const Json &row : batch)
                pushed += row["table"] == c.table;
            f.db().pushed(batch);
        }
        EXPECT_EQ(pushed, 2 * lines) << "the new rows and the old rows' deletions, once the last part is in";

        // The next start reads what a save in one go leaves.
        f.crash();
        EXPECT_EQ(f.unfinished(), 0);
        QTemporaryDir plain;
        {
            Store one(plain.path(), QString(), {}, f.clock);
            one.day(kMonday).*c.text = c.after;
            one.changed(kWeek);
            one.save();
        }
        EXPECT_EQ(f.store->day(kMonday).*c.text, Store(plain.path(), QString(), {}, f.clock).day(kMonday).*c.text);
    }
}

// A paste over a saved row (an empty row, a selection) and its undo are written in
// parts that commit as they go, the rows no item keeps first: a crash between two
// parts keeps what was written, and never the rows taken away beside those that
// took their place.
TEST(StoreCrash, APasteOverRowsAndItsUndoLandInPartsWithoutOldRowsBesideNew)
{
    Crashing f;
    const qsizetype pasted = 2 * Store::kSliceRows + 10;
    QList<Item> &items = f.store->day(kMonday).items;
    items = {Item(QStringLiteral("to-do")), Item(QString())};
    f.store->changed(kWeek);
    f.store->save();
    const Item empty = items.last();
    ASSERT_TRUE(empty.uid);

    items.removeLast();
    for (qsizetype i = 0; i < pasted; ++i)
        items.append(Item(QStringLiteral("pasted %1").arg(i)));
    f.store->changed(kWeek);
    f.clock.advance(Store::kSaveMs);
    QStringList part = f.texts();
    ASSERT_GT(part.size(), 1);
    ASSERT_LT(part.size(), 1 + pasted) << "written in parts";
    for (qsizetype i = 1; i < part.size(); ++i)
        EXPECT_EQ(part[i], QStringLiteral("pasted %1").arg(i - 1)) << "the paste's first rows, and not the empty row";
    f.finish();
    ASSERT_EQ(f.texts().size(), 1 + pasted);

    // Undone: the empty row comes back, the pasted rows go.
    QList<Item> &now = f.store->day(kMonday).items;
    now = {now.first(), empty};
    f.store->changed(kWeek);
    f.clock.advance(Store::kSaveMs);
    part = f.texts();
    ASSERT_LT(part.size(), 1 + pasted) << "a part of the pasted rows deleted";
    ASSERT_GT(part.size(), 2);
    EXPECT_FALSE(part.contains(QString())) << "the row comes back only once the rows it replaced are gone";

    f.crash();
    EXPECT_EQ(textsOf(f.store->day(kMonday)), part);
    f.clock.advance(Store::kSaveMs);
    EXPECT_EQ(f.store->rowsWritten(), quint64(0)) << "what is on disk is the day";

    // Without a crash the undo ends as the day shows it, the row under its own id.
    Crashing g;
    QList<Item> &day = g.store->day(kMonday).items;
    day = {Item(QStringLiteral("to-do")), Item(QString())};
    g.store->changed(kWeek);
    g.store->save();
    const Item kept = day.last();
    day.removeLast();
    for (qsizetype i = 0; i < pasted; ++i)
        day.append(Item(QStringLiteral("pasted %1").arg(i)));
    g.store->changed(kWeek);
    g.finish();
    day = {day.first(), kept};
    g.store->changed(kWeek);
    g.finish();
    const QVariantList rows = g.rows(QStringLiteral("items"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.last().toMap().value("id").toString(), *kept.uid);
}

// A long change of rows that all stay (a selection indented, ticked) is written in
// parts too; an edit between two parts is compared with what the disk holds, and the
// day ends as the outline shows it.
TEST(StoreCrash, ALongChangeOfKeptRowsIsWrittenInPartsAndEditsBetweenThemLand)
{
    Crashing f;
    const qsizetype count = 2 * Store::kSliceRows + 10;
    QList<Item> &items = f.store->day(kMonday).items;
    for (qsizetype i = 0; i < count; ++i)
        items.append(Item(QStringLiteral("row %1").arg(i)));
    f.store->changed(kWeek);
    f.store->save();
    const quint64 before = f.store->rowsWritten();

    for (qsizetype i = 1; i < count; ++i)
        items[i].depth = 1;
    f.store->changed(kWeek);
    f.clock.advance(Store::kSaveMs);
    const auto depths = [&] {
        qsizetype deep = 0;
        for (const QVariant &v : f.rows(QStringLiteral("items")))
            deep += v.toMap().value("depth").toLongLong() == 1;
        return deep;
    };
    const qsizetype first = depths();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, count - 1) << "written in parts";

    // Between two parts: a row added and one moved back out, before and after the part written.
    items.insert(2, Item(QStringLiteral("added")));
    items[2].depth = 1;
    items[count - 5].depth = 0;
    f.store->changed(kWeek);
    f.finish();
    QStringList shown, disk;
    for (const Item &i : items)
        shown << i.text + u'/' + QString::number(i.depth);
    for (const QVariant &v : f.rows(QStringLiteral("items")))
        disk << v.toMap().value("text").toString() + u'/' + v.toMap().value("depth").toString();
    EXPECT_EQ(disk, shown);
    EXPECT_LT(f.store->rowsWritten() - before, quint64(2 * count)) << "a row rewritten at most twice";
}
