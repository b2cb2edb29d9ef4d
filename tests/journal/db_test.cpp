/*
 * Tests Db over SQLite: schema creation and a node id kept across reopening, a clock that starts
 * above stamps already stored, and put and deleteRow with their dirty and tombstone flags. It also
 * checks that unknown table names are refused and that transaction rolls back and rethrows. File
 * tests go through Db::open on a temporary directory; the others wrap an in-memory sql::Connection
 * directly.
 */
#include "journal/db.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {
// Fills every column an items row needs with fixed values, so only id, date, sort and done vary
// between calls.
DbRow item(const QString &id, const QString &date, const QString &sort, bool done = false)
{
    return {{"id", id}, {"date", date}, {"sort", sort}, {"depth", 0}, {"text", "t"}, {"done", done}, {"note", false}};
}
} // namespace

TEST(Db, SchemaNodeAndReopen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ovrin.db"));
    QString node;
    {
        auto db = Db::open(path);
        const auto objs = db->database().query(QStringLiteral("SELECT type, name FROM sqlite_master ORDER BY name"));
        int tables = 0, indexes = 0;
        for (const auto &o : objs) {
            const auto m = o.toMap();
            // SQLite's own internal objects are skipped, so only the schema Db creates is counted.
            if (m["name"].toString().startsWith("sqlite_"))
                continue;
            (m["type"] == "table" ? tables : indexes) += 1;
        }
        EXPECT_EQ(tables, 6);
        EXPECT_EQ(indexes, 3);
        // The node id is a 10-character lowercase string. Reopening must return the same value, so
        // it is stored in meta rather than made per session.
        node = db->meta(QStringLiteral("node")).value();
        EXPECT_EQ(node.size(), 10);
        EXPECT_EQ(node, node.toLower());
        EXPECT_TRUE(db->empty());
    }
    auto again = Db::open(path);
    EXPECT_EQ(again->meta(QStringLiteral("node")), node);
}

TEST(Db, ClockStartsAboveEveryStoredStamp)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ovrin.db"));
    // Written with raw SQL so it bypasses Db's clock. The next open must read it and stamp later
    // writes above it.
    const QString future = QStringLiteral("9999999999999-0003-zzzzzzzzzz");
    {
        auto db = Db::open(path);
        db->database().exec(QStringLiteral("INSERT INTO settings (id, value, hlc) VALUES ('x', '1', '") + future
                            + QStringLiteral("')"));
    }
    auto db = Db::open(path);
    db->put(QStringLiteral("items"), item(QStringLiteral("A"), QStringLiteral("2025-01-01"), QStringLiteral("V")));
    // Stamps compare as plain strings here, so a newer stamp must also sort higher as text.
    EXPECT_GT(db->row(QStringLiteral("items"), QStringLiteral("A"))->value("hlc").toString(), future);
}

TEST(Db, PutDeleteRowsAndFlags)
{
    auto db = std::make_unique<Db>(sql::Connection::open(QStringLiteral(":memory:")));
    const QString items = QStringLiteral("items");
    db->put(items, item("B", "2025-01-02", "V"));
    db->put(items, item("A", "2025-01-02", "V", true));
    db->put(items, item("C", "2025-01-01", "l"));
    // Clearing dirty by hand shows the next put sets it again and overwrites done and sort on an
    // existing id.
    db->database().exec(QStringLiteral("UPDATE items SET dirty = 0"));
    db->put(items, item("C", "2025-01-01", "G", true));
    const auto c = db->row(items, "C").value();
    EXPECT_EQ(c["dirty"].toLongLong(), 1);
    EXPECT_EQ(c["done"].toLongLong(), 1);
    EXPECT_EQ(c["sort"].toString(), "G");

    QStringList ids;
    for (const auto &r : db->rows(items, "2025-01-01", "2025-01-02"))
        ids << r["id"].toString();
    // Rows come ordered by date, then sort, then id. C is on the earlier date; A and B share date
    // and sort "V", so A precedes B.
    EXPECT_EQ(ids, (QStringList{"C", "A", "B"}));

    db->deleteRow(items, "A");
    const auto tomb = db->row(items, "A").value();
    EXPECT_EQ(tomb["deleted"].toLongLong(), 1);
    db->database().exec(QStringLiteral("UPDATE items SET dirty = 0"));
    db->deleteRow(items, "A"); // already a tombstone: unchanged
    // A second delete of a tombstone keeps its stamp and leaves dirty at 0, so it produces nothing
    // new to send.
    EXPECT_EQ(db->row(items, "A")->value("hlc"), tomb["hlc"]);
    EXPECT_EQ(db->row(items, "A")->value("dirty").toLongLong(), 0);
    // Tombstoned A is left out of rows(), but dates() still holds 2025-01-02 because B remains
    // there.
    EXPECT_EQ(db->rows(items, "2025-01-01", "2025-01-02").size(), 2);
    EXPECT_EQ(db->dates(), (QSet<QString>{"2025-01-01", "2025-01-02"}));

    db->put("notes", {{"id", "2025-W01"}, {"text", "hi"}});
    db->put("notes", {{"id", "2025-W02"}, {"text", ""}});
    // A week whose note text is empty is not reported.
    EXPECT_EQ(db->noteWeeks(), QSet<QString>{"2025-W01"});
    db->markAllDirty();
    // markAllDirty flags every items row, tombstone included.
    EXPECT_EQ(db->database().query("SELECT id FROM items WHERE dirty = 0").size(), 0);
}

TEST(Db, OnlyTombstonesIsNotEmpty)
{
    auto db = std::make_unique<Db>(sql::Connection::open(QStringLiteral(":memory:")));
    db->put("training", {{"id", "T"}, {"date", "2025-01-01"}, {"sort", "V"}, {"text", "Run"}});
    db->deleteRow("training", "T");
    // A table holding only a tombstone still counts as non-empty, since the deletion itself is
    // data.
    EXPECT_FALSE(db->empty());
}

TEST(Db, UnknownTableNeverReachesSql)
{
    auto db = std::make_unique<Db>(sql::Connection::open(QStringLiteral(":memory:")));
    // Names are checked before any SQL is built. Even existing names are refused where not
    // allowed: meta for row, and notes for the date-range rows query.
    EXPECT_THROW(db->put("meta; DROP TABLE items", {{"id", "x"}}), std::invalid_argument);
    EXPECT_THROW(db->row("meta", "node"), std::invalid_argument);
    EXPECT_THROW(db->rows("notes", "a", "b"), std::invalid_argument);
}

TEST(Db, TransactionRollsBackAndRethrows)
{
    auto db = std::make_unique<Db>(sql::Connection::open(QStringLiteral(":memory:")));
    struct Boom : std::runtime_error { using std::runtime_error::runtime_error; };
    try {
        // The exception thrown inside the body must come out unchanged in type and message after
        // the put before it is undone.
        db->transaction([&] {
            db->put("items", item("A", "2025-01-01", "V"));
            throw Boom("boom");
        });
        FAIL();
    } catch (const Boom &e) {
        EXPECT_STREQ(e.what(), "boom");
    }
    EXPECT_FALSE(db->row("items", "A"));
    EXPECT_TRUE(db->empty());
    // A constraint failure inside the body rolls back the rows before it too.
    EXPECT_THROW(db->transaction([&] {
        db->put("items", item("A", "2025-01-01", "V"));
        // A row lacking the required columns fails in SQLite. The error surfaces as sql::SqlError,
        // and A, written earlier in the same transaction, is rolled back as well.
        db->put("items", {{"id", "B"}});
    }),
                 sql::SqlError);
    EXPECT_TRUE(db->empty());
}
