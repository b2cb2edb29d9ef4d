/*
 * Exercises Db, the journal store on SQLite, through files in a temporary folder via Db::open and
 * through in-memory connections. The tests cover the schema and its repair when an older file is
 * reopened, row writes with their Hlc stamps, tombstones and dirty flags, and the sync path. In
 * that path put marks a row dirty, dirty() or outgoing() hands out a batch, pushed() settles that
 * batch, and pull() applies rows from the service and then calls onPulled. The later tests cover
 * rollback in transaction(), read-only files and the JournalThread that moves the write-ahead log
 * into the database file.
 */
#include "core/json.h"
#include "journal/db/db.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

using namespace ovrin;

namespace {
// An items row with every column the wire test lists; depth is 0, text is "t" and note is false.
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
    // SQLite names its automatic indexes sqlite_…, so only indexes the schema creates are counted.
    const auto indexes = [](Db &db) {
        QStringList names;
        for (const auto &o : db.database().query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'")))
            if (const QString name = o.toMap()["name"].toString(); !name.startsWith("sqlite_"))
                names << name;
        return names;
    };
    {
        auto db = Db::open(path);
        const auto objs = db->database().query(QStringLiteral("SELECT type, name FROM sqlite_master ORDER BY name"));
        int tables = 0;
        for (const auto &o : objs)
            if (o.toMap()["type"] == "table" && !o.toMap()["name"].toString().startsWith("sqlite_"))
                ++tables;
        // Eight tables besides SQLite's internal ones.
        EXPECT_EQ(tables, 8);
        // By date in the dated tables; by stamp and of dirty rows in every synced table.
        EXPECT_EQ(indexes(*db).size(), 13);
        EXPECT_TRUE(indexes(*db).contains("items_day"));
        // The node id is kept in meta and must read the same after reopening.
        node = db->meta(QStringLiteral("node")).value();
        EXPECT_EQ(node.size(), 10);
        EXPECT_EQ(node, node.toLower());
        EXPECT_TRUE(db->empty());
        // As a journal of an earlier version has it.
        db->database().exec(QStringLiteral("DROP INDEX items_day; CREATE INDEX items_date ON items(date)"));
    }
    // Reopening must drop the older items_date index and recreate items_day, which leaves the
    // count at 13.
    auto again = Db::open(path);
    EXPECT_EQ(again->meta(QStringLiteral("node")), node);
    EXPECT_EQ(indexes(*again).size(), 13);
    EXPECT_TRUE(indexes(*again).contains("items_day"));
    EXPECT_FALSE(indexes(*again).contains("items_date"));
}

TEST(Db, ClockStartsAboveEveryStoredStamp)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ovrin.db"));
    // Stamps compare as text, with 13 digits of milliseconds first, so this row sits above any
    // stamp the clock would make now.
    const QString future = QStringLiteral("9999999999999-0003-zzzzzzzzzz");
    {
        auto db = Db::open(path);
        db->database().exec(QStringLiteral("INSERT INTO settings (id, value, hlc) VALUES ('x', '1', '") + future
                            + QStringLiteral("')"));
        // A malformed stamp from elsewhere must not throw the clock off its 13 digits.
        db->database().exec(QStringLiteral(
            "INSERT INTO settings (id, value, hlc) VALUES ('y', '1', '99999999999999999-0000-zzzzzzzzzz')"));
    }
    // The reopened clock must pass the 13-digit stamp, while the 17-digit one from the other row
    // must not push it past 13 digits.
    auto db = Db::open(path);
    db->put(QStringLiteral("items"), item(QStringLiteral("A"), QStringLiteral("2025-01-01"), QStringLiteral("V")));
    const QString stamp = db->row(QStringLiteral("items"), QStringLiteral("A"))->value("hlc").toString();
    EXPECT_GT(stamp, future);
    EXPECT_TRUE(Hlc::wellFormed(stamp));
}

TEST(Db, PutDeleteRowsAndFlags)
{
    // In memory, with no file and no checkpoint thread.
    auto db = std::make_unique<Db>(sql::Connection::open(QStringLiteral(":memory:")));
    const QString items = QStringLiteral("items");
    db->put(items, item("B", "2025-01-02", "V"));
    db->put(items, item("A", "2025-01-02", "V", true));
    db->put(items, item("C", "2025-01-01", "l"));
    db->database().exec(QStringLiteral("UPDATE items SET dirty = 0"));
    // Putting an existing id overwrites the row and sets it dirty again.
    db->put(items, item("C", "2025-01-01", "G", true));
    const auto c = db->row(items, "C").value();
    EXPECT_EQ(c["dirty"].toLongLong(), 1);
    EXPECT_EQ(c["done"].toLongLong(), 1);
    EXPECT_EQ(c["sort"].toString(), "G");

    QStringList ids;
    for (const auto &r : db->rows(items, "2025-01-01", "2025-01-02"))
        ids << r["id"].toString();
    // C on 2025-01-01 comes first; A comes before B, though B was put first.
    EXPECT_EQ(ids, (QStringList{"C", "A", "B"}));
    // Some columns only, in the same order.
    const auto lean = db->rows(items, "2025-01-01", "2025-01-02", {"id", "done"});
    ASSERT_EQ(lean.size(), 3);
    // QVariantMap keeps its keys sorted, so "done" comes before "id".
    EXPECT_EQ(lean[1].keys(), (QStringList{"done", "id"}));
    EXPECT_EQ(lean[1]["id"].toString(), "A");
    EXPECT_EQ(lean[1]["done"].toLongLong(), 1);

    // The row stays as a tombstone with deleted = 1.
    db->deleteRow(items, "A");
    const auto tomb = db->row(items, "A").value();
    EXPECT_EQ(tomb["deleted"].toLongLong(), 1);
    db->database().exec(QStringLiteral("UPDATE items SET dirty = 0"));
    db->deleteRow(items, "A"); // already a tombstone: unchanged
    EXPECT_EQ(db->row(items, "A")->value("hlc"), tomb["hlc"]);
    EXPECT_EQ(db->row(items, "A")->value("dirty").toLongLong(), 0);
    // rows() leaves out the tombstone, but dates() still lists 2025-01-02 through B.
    EXPECT_EQ(db->rows(items, "2025-01-01", "2025-01-02").size(), 2);
    EXPECT_EQ(db->dates(), (QSet<QString>{"2025-01-01", "2025-01-02"}));

    // Only a week whose note has text counts for noteWeeks.
    db->put("notes", {{"id", "2025-W01"}, {"text", "hi"}});
    db->put("notes", {{"id", "2025-W02"}, {"text", ""}});
    EXPECT_EQ(db->noteWeeks(), QSet<QString>{"2025-W01"});
    // Sets dirty on every row; here it is checked on items.
    db->markAllDirty();
    EXPECT_EQ(db->database().query("SELECT id FROM items WHERE dirty = 0").size(), 0);
}

// Each _dirty index is dropped and must be rebuilt when the file is reopened.
TEST(Db, AFileFromBeforeTheDirtyIndexesGetsThemAtOpen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ovrin.db"));
    {
        auto db = Db::open(path);
        // tableColumns() lists the synced tables, and each has an index named <table>_dirty.
        for (const auto &[table, cols] : tableColumns())
            db->database().exec(QStringLiteral("DROP INDEX ") + table + QStringLiteral("_dirty"));
    }
    auto db = Db::open(path);
    // Each table's dirty query reads the index of dirty rows, not the whole table.
    for (const auto &[table, cols] : tableColumns()) {
        // SQLite's query plan names the index it reads, so finding "INDEX items_dirty" shows the
        // dirty-row query does not read the whole table.
        QStringList plan;
        for (const QVariant &row : db->database().query(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM ") + table
                                                        + QStringLiteral(" WHERE dirty = 1 LIMIT 500")))
            plan << row.toMap().value(QStringLiteral("detail")).toString();
        EXPECT_TRUE(plan.join(u' ').contains(QStringLiteral("INDEX ") + table + QStringLiteral("_dirty")))
            << plan.join(u' ').toStdString();
    }
}

// W01 is pushed and its stamp kept as sent; W02 stays unpushed. Dropping note_bases leaves a file
// like one written before bases were kept.
TEST(Db, AFileFromBeforeNoteBasesGetsThemAtOpen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ovrin.db"));
    QString sent;
    {
        auto db = Db::open(path);
        db->put("notes", {{"id", "2025-W01"}, {"text", "plan"}});
        db->pushed(db->dirty());
        sent = db->row("notes", "2025-W01").value()["hlc"].toString();
        db->put("notes", {{"id", "2025-W02"}, {"text", "draft"}});
        db->database().exec(QStringLiteral("DROP TABLE note_bases"));
    }
    auto db = Db::open(path);
    // After reopening, the edit to W01 must go up with base equal to the stamp last sent.
    db->put("notes", {{"id", "2025-W01"}, {"text", "plan more"}});
    QHash<QString, std::optional<std::string>> bases;
    for (const Json &r : db->dirty())
        bases.insert(QString::fromStdString(r["id"].get<std::string>()),
                     r.contains("base") ? std::optional(r["base"].get<std::string>()) : std::nullopt);
    // A note the service held is edited from that version; an edit from before bases
    // were kept goes up as it did then, by its stamp alone.
    EXPECT_EQ(bases.value("2025-W01"), sent.toStdString());
    // W02 must be in the dirty rows but carry no base key at all.
    EXPECT_TRUE(bases.contains("2025-W02"));
    EXPECT_EQ(bases.value("2025-W02"), std::nullopt);
}

// A tombstone is still a row, so the journal is not empty.
TEST(Db, OnlyTombstonesIsNotEmpty)
{
    auto db = std::make_unique<Db>(sql::Connection::open(QStringLiteral(":memory:")));
    db->put("training", {{"id", "T"}, {"date", "2025-01-01"}, {"sort", "V"}, {"text", "Run"}});
    db->deleteRow("training", "T");
    EXPECT_FALSE(db->empty());
}

// Table and column names are checked before any SQL is built. meta is not a synced table, notes
// has no date for rows(), and meal is not an items column.
TEST(Db, UnknownTableNeverReachesSql)
{
    auto db = std::make_unique<Db>(sql::Connection::open(QStringLiteral(":memory:")));
    // Rejected as an unknown table name, so its text never reaches SQL.
    EXPECT_THROW(db->put("meta; DROP TABLE items", {{"id", "x"}}), std::invalid_argument);
    EXPECT_THROW(db->row("meta", "node"), std::invalid_argument);
    EXPECT_THROW(db->rows("notes", "a", "b"), std::invalid_argument);
    EXPECT_THROW(db->rows("items", "a", "b", {"text FROM items; DROP TABLE items; --"}), std::invalid_argument);
    EXPECT_THROW(db->rows("items", "a", "b", {"meal"}), std::invalid_argument);
}

// The body's exception leaves transaction() with its own type and message, after the put inside it
// is undone.
TEST(Db, TransactionRollsBackAndRethrows)
{
    auto db = std::make_unique<Db>(sql::Connection::open(QStringLiteral(":memory:")));
    struct Boom : std::runtime_error { using std::runtime_error::runtime_error; };
    try {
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
        // A row with only an id breaks a constraint, and the put of A before it is undone too.
        db->put("items", {{"id", "B"}});
    }),
                 sql::SqlError);
    EXPECT_TRUE(db->empty());
}

namespace {

// The wall clock is fixed at 1,700,000,000,000 ms, so local stamps start there. The pull tests use
// stamps at 1.6 and 1.8 × 10¹² ms, one each side.
std::unique_ptr<Db> memoryDb(qint64 wallMs = 1'700'000'000'000)
{
    return std::make_unique<Db>(sql::Connection::open(QStringLiteral(":memory:")), [wallMs] { return wallMs; });
}

Json wire(const char *text)
{
    return Json::parse(text);
}

QString stampOf(Db &db, const QString &table, const QString &id)
{
    return db.row(table, id)->value("hlc").toString();
}

} // namespace

// 700 items and 10 food rows are dirty at once; a batch holds 500 and items come before food.
TEST(DbSync, DirtyBatchesInTableOrderAndPushedClearsUnchangedRows)
{
    auto db = memoryDb();
    db->transaction([&] {
        for (int i = 0; i < 700; ++i)
            db->put("items", item(QStringLiteral("I%1").arg(i, 4, 10, QChar('0')), "2025-01-06", "V"));
        for (int i = 0; i < 10; ++i)
            db->put("food", {{"id", QStringLiteral("F%1").arg(i)}, {"date", "2025-01-06"}, {"meal", ""}, {"sort", "V"},
                             {"qty", ""}, {"name", "egg"}, {"kcal", 70}});
    });
    // The first batch holds 500 rows, all of them items.
    auto first = db->dirty();
    ASSERT_EQ(first.size(), 500u);
    for (const Json &r : first)
        EXPECT_EQ(r["table"], "items");
    // A row saved again while its batch is on the way stays dirty.
    const QString resaved = QString::fromStdString(first[3]["id"].get<std::string>());
    // The resaved row gets a new stamp, so pushed() leaves it dirty.
    db->put("items", item(resaved, "2025-01-07", "V"));
    db->pushed(first);
    const auto second = db->dirty();
    int items = 0, food = 0;
    for (const Json &r : second)
        (r["table"] == "items" ? items : food) += 1;
    // 700 − 500 = 200 items are left, plus the resaved one, making 201.
    EXPECT_EQ(items, 201);
    EXPECT_EQ(food, 10);
    EXPECT_EQ(second.front()["table"], "items");
    EXPECT_EQ(second.back()["table"], "food");
    EXPECT_EQ(db->row("items", resaved)->value("dirty").toLongLong(), 1);
    db->pushed(second);
    EXPECT_TRUE(db->dirty().empty());
}

// After a sign-in every row goes up once more, tombstones included, a batch at a
// time; the walk stands where the last accepted batch left it, also across a
// restart, and rows written meanwhile go up as dirty rows once it is done.
TEST(DbSync, PushEverythingWalksEveryRowOnceAndGoesOnAfterARestart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ovrin.db"));
    QSet<QString> expected;
    QSet<QString> accepted; // before the restart
    {
        auto db = Db::open(path);
        db->transaction([&] {
            for (int i = 0; i < 700; ++i)
                db->put("items", item(QStringLiteral("I%1").arg(i, 4, 10, QChar('0')), "2025-01-06", "V"));
            for (int i = 0; i < 310; ++i)
                db->put("training", {{"id", QStringLiteral("T%1").arg(i)}, {"date", "2025-01-06"}, {"sort", "V"},
                                     {"text", "squat"}});
            db->put("settings", {{"id", "kcalGoal"}, {"value", "1800"}});
        });
        db->deleteRow("items", "I0003");
        // Half of them were pushed before, to another account.
        db->database().exec(QStringLiteral("UPDATE items SET dirty = 0 WHERE id < 'I0350'"));
        // All rows of every synced table, tombstone included: 700 + 310 + 1 = 1011.
        for (const auto &[table, cols] : tableColumns())
            for (const QVariant &r : db->database().query(QStringLiteral("SELECT id FROM ") + table))
                expected.insert(table + u'/' + r.toMap().value("id").toString());
        ASSERT_EQ(expected.size(), 1011);
        // sqlite3_total_changes counts rows changed on the connection, so pushEverything must
        // start the walk with at most one row change rather than touching all 1011 rows.
        const qint64 before = sqlite3_total_changes(db->database().handle());
        db->pushEverything();
        EXPECT_LE(sqlite3_total_changes(db->database().handle()) - before, 1) << "signing in rewrites no row";

        // The first 500 rows of the walk; pushed() accepts them.
        const Db::Outgoing first = db->outgoing();
        ASSERT_EQ(first.rows.size(), 500u);
        for (const Json &r : first.rows)
            accepted.insert(QString::fromStdString(r["table"].get<std::string>() + "/" + r["id"].get<std::string>()));
        // Only this batch is accepted; the next one is handed out but never pushed.
        db->pushed(first);
        // Not accepted: it goes again after the restart.
        EXPECT_EQ(db->outgoing().rows.size(), 500u);
    }
    // Reopening continues from the last accepted batch, so the second 500 are handed out again.
    auto db = Db::open(path);
    QSet<QString> sent;
    int batches = 1;
    QStringList order;
    for (Db::Outgoing batch = db->outgoing(); !batch.rows.empty(); batch = db->outgoing()) {
        ASSERT_LE(batch.rows.size(), size_t(Db::kBatch));
        for (const Json &r : batch.rows) {
            const QString key = QString::fromStdString(r["table"].get<std::string>() + "/" + r["id"].get<std::string>());
            // No key may come twice; the only row accepted before that may come again is
            // items/I0001, written during the walk.
            EXPECT_FALSE(sent.contains(key) || (accepted.contains(key) && key != u"items/I0001")) << key.toStdString();
            sent.insert(key);
            order << key;
            if (r["id"] == "I0003") {
                EXPECT_EQ(r["deleted"], 1);
            }
        }
        // Written while the first batch after the restart is out, at a place the walk has already
        // passed.
        if (batches == 1)
            // Written during the walk, behind its position: it goes up as a dirty row.
            db->put("items", item("I0001", "2025-01-09", "V"));
        db->pushed(batch);
        ASSERT_LT(++batches, 10);
    }
    // The rows sent now, together with those accepted before the restart, are every row once: 511
    // from the walk plus I0001 make 512.
    EXPECT_EQ(sent + accepted, expected);
    EXPECT_EQ(sent.size(), 512u); // the rest of the walk and the row written during it
    // The walk resumes at I0500, past the 500 items accepted before, and I0001 goes last as a
    // dirty row.
    EXPECT_EQ(order.first(), QStringLiteral("items/I0500"));
    EXPECT_EQ(order.last(), QStringLiteral("items/I0001"));
    // The one settings row goes up exactly once.
    EXPECT_EQ(order.filter(QStringLiteral("settings/")).size(), 1);
    EXPECT_TRUE(db->dirty().empty());
    EXPECT_TRUE(db->outgoing().rows.empty());
}

// Each wire row starts with table and id, then the table's columns in order, then hlc and deleted.
// done true becomes 1, whole numbers in food's number columns come out as reals such as 12.0, and
// missing ones become null.
TEST(DbSync, WireRowsCarryTheExactTypesInColumnOrder)
{
    auto db = memoryDb();
    db->put("items", item("A", "2025-01-06", "V", true));
    db->put("food", {{"id", "F"}, {"date", "2025-01-06"}, {"meal", "Lunch"}, {"sort", "V"}, {"qty", "2"},
                     {"name", "eggs"}, {"kcal", 140}, {"protein", 12}, {"carbs", 1.5}, {"fat", 10}, {"fiber", QVariant()}});
    db->put("food", {{"id", "G"}, {"date", "2025-01-06"}, {"meal", ""}, {"sort", "l"}, {"qty", ""}, {"name", "tea"}});
    db->put("training", {{"id", "T"}, {"date", "2025-01-06"}, {"sort", "V"}, {"text", "Squat 3x5 100kg"}});
    db->put("notes", {{"id", "2025-W02"}, {"text", "plan"}});
    db->put("settings", {{"id", "kcalGoal"}, {"value", "2000"}});
    db->deleteRow("notes", "2025-W02");

    QStringList dumps;
    for (const Json &r : db->dirty()) {
        Json copy = r;
        // Stamps depend on the clock, so hlc is replaced here and its form is checked separately
        // at the end.
        copy["hlc"] = "h";
        dumps << QString::fromUtf8(dumpJson(copy));
    }
    // The deleted note, never pushed, carries base "".
    EXPECT_EQ(dumps, (QStringList{
                         R"({"table":"items","id":"A","date":"2025-01-06","sort":"V","depth":0,"text":"t","done":1,"note":0,"hlc":"h","deleted":0})",
                         R"({"table":"food","id":"F","date":"2025-01-06","meal":"Lunch","sort":"V","qty":"2","name":"eggs","kcal":140,"protein":12.0,"carbs":1.5,"fat":10.0,"fiber":null,"hlc":"h","deleted":0})",
                         R"({"table":"food","id":"G","date":"2025-01-06","meal":"","sort":"l","qty":"","name":"tea","kcal":null,"protein":null,"carbs":null,"fat":null,"fiber":null,"hlc":"h","deleted":0})",
                         R"({"table":"training","id":"T","date":"2025-01-06","sort":"V","text":"Squat 3x5 100kg","hlc":"h","deleted":0})",
                         R"({"table":"notes","id":"2025-W02","text":"plan","hlc":"h","deleted":1,"base":""})",
                         R"({"table":"settings","id":"kcalGoal","value":"2000","hlc":"h","deleted":0})",
                     }));
    EXPECT_TRUE(Hlc::wellFormed(QString::fromStdString(db->dirty()[0]["hlc"].get<std::string>())));
}

// memoryDb's clock sits between the earlier and later stamps, and E's own stamp is used for the
// equal case.
TEST(DbSync, PullAppliesNewerRowsAndReportsChangeKeys)
{
    auto db = memoryDb();
    db->put("items", item("M", "2025-01-06", "V"));
    db->put("items", item("E", "2025-01-06", "l"));
    db->put("items", item("L", "2025-01-06", "G"));
    const QString equal = stampOf(*db, "items", "E");
    const QString later = "1800000000000-0000-bbbbbbbbbb";
    const QString earlier = "1600000000000-0000-bbbbbbbbbb";

    struct Case
    {
        const char *name;
        std::string row;
        QStringList keys;
    };
    // A row is applied only when its stamp is newer than the local one; an equal or older stamp
    // changes nothing and reports no keys. Dated tables report both the new and the old date,
    // notes and settings report table:id, deleted true counts as a tombstone and the text "1" does
    // not.
    const std::vector<Case> cases = {
        {"moved across dates", R"({"table":"items","id":"M","date":"2025-01-20","sort":"V","depth":0,"text":"moved","done":true,"note":0,"hlc":")" + later.toStdString() + R"(","deleted":0})", {"2025-01-20", "2025-01-06"}},
        {"new row", R"({"table":"items","id":"N","date":"2025-02-01","sort":"V","depth":0,"text":"new","done":0,"note":0,"hlc":")" + later.toStdString() + R"(","deleted":0})", {"2025-02-01"}},
        {"equal stamp", R"({"table":"items","id":"E","date":"2025-03-01","sort":"V","depth":0,"text":"echo","done":0,"note":0,"hlc":")" + equal.toStdString() + R"(","deleted":0})", {}},
        {"older stamp", R"({"table":"items","id":"L","date":"2025-03-01","sort":"V","depth":0,"text":"old","done":0,"note":0,"hlc":")" + earlier.toStdString() + R"(","deleted":0})", {}},
        {"week note", R"({"table":"notes","id":"2025-W03","text":"n","hlc":")" + later.toStdString() + R"(","deleted":0})", {"notes:2025-W03"}},
        {"setting", R"({"table":"settings","id":"kcalGoal","value":"1800","hlc":")" + later.toStdString() + R"(","deleted":0})", {"settings:kcalGoal"}},
        {"tombstone", R"({"table":"training","id":"T","date":"2025-01-07","sort":"V","text":"x","hlc":")" + later.toStdString() + R"(","deleted":true})", {"2025-01-07"}},
        {"text 1 is live", R"({"table":"training","id":"U","date":"2025-01-08","sort":"V","text":"y","hlc":")" + later.toStdString() + R"(","deleted":"1"})", {"2025-01-08"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList heard;
        db->onPulled = [&](const QSet<QString> &keys) { heard = QStringList(keys.cbegin(), keys.cend()); };
        // The keys pull() returns must match those onPulled receives, in any order.
        const QStringList keys = db->pull({Json::parse(c.row)});
        EXPECT_EQ(keys, c.keys);
        heard.sort();
        QStringList want = c.keys;
        want.sort();
        EXPECT_EQ(heard, want);
    }
    const auto m = db->row("items", "M").value();
    EXPECT_EQ(m["done"].toLongLong(), 1);
    // Applied rows come from the service, so they are stored as not dirty.
    EXPECT_EQ(m["dirty"].toLongLong(), 0);
    EXPECT_EQ(m["hlc"].toString(), later);
    EXPECT_EQ(db->row("items", "E")->value("text"), "t");
    EXPECT_EQ(db->row("items", "L")->value("text"), "t");
    EXPECT_EQ(db->row("training", "T")->value("deleted").toLongLong(), 1);
    EXPECT_EQ(db->row("training", "T")->value("dirty").toLongLong(), 0);
    EXPECT_EQ(db->row("training", "U")->value("deleted").toLongLong(), 0);
    // Every local write after the pull sorts above the newest pulled stamp.
    db->put("items", item("L", "2025-01-06", "G"));
    EXPECT_GT(stampOf(*db, "items", "L"), later);
}

TEST(DbSync, PullIgnoresUnsyncedTablesAndMalformedStampsForTheClock)
{
    auto db = memoryDb();
    db->put("items", item("A", "2025-01-06", "V"));
    // The clock's millisecond position before the pull.
    const qint64 before = db->clock().millis();
    // The meta row and the row with no table are ignored; the note with a 17-digit stamp is
    // applied, but its stamp does not move the clock.
    const QStringList keys = db->pull({
        wire(R"({"table":"meta","id":"node","value":"x","hlc":"9999999999999-0000-zzzzzzzzzz"})"),
        wire(R"({"id":"A","hlc":"9999999999999-0000-zzzzzzzzzz"})"),
        wire(R"({"table":"notes","id":"2025-W01","text":"far","hlc":"99999999999999999-0000-zzzzzzzzzz","deleted":0})"),
    });
    // Only the note is applied, so its key is the only one returned.
    EXPECT_EQ(keys, QStringList{"notes:2025-W01"});
    EXPECT_EQ(db->clock().millis(), before);
    EXPECT_EQ(db->meta("node")->size(), 10);
    EXPECT_TRUE(Hlc::wellFormed(db->clock().next()));
}

TEST(DbSync, MalformedRowFailsTheWholePage)
{
    // Each third row is malformed, with no hlc, a number for date, a null sort or no id, so the
    // whole page must be refused.
    const std::vector<const char *> thirds = {
        R"({"table":"items","id":"C","date":"2025-01-06","sort":"V","depth":0,"text":"c","done":0,"note":0,"deleted":0})",
        R"({"table":"items","id":"C","date":20250106,"sort":"V","depth":0,"text":"c","done":0,"note":0,"hlc":"1800000000002-0000-bbbbbbbbbb","deleted":0})",
        R"({"table":"items","id":"C","date":"2025-01-06","sort":null,"depth":0,"text":"c","done":0,"note":0,"hlc":"1800000000002-0000-bbbbbbbbbb","deleted":0})",
        R"({"table":"items","date":"2025-01-06","sort":"V","depth":0,"text":"c","done":0,"note":0,"hlc":"1800000000002-0000-bbbbbbbbbb","deleted":0})",
    };
    for (const char *third : thirds) {
        SCOPED_TRACE(third);
        auto db = memoryDb();
        bool heard = false;
        db->onPulled = [&](const QSet<QString> &) { heard = true; };
        EXPECT_ANY_THROW(db->pull({
            wire(R"({"table":"items","id":"A","date":"2025-01-06","sort":"V","depth":0,"text":"a","done":0,"note":0,"hlc":"1800000000000-0000-bbbbbbbbbb","deleted":0})"),
            wire(R"({"table":"notes","id":"2025-W02","text":"b","hlc":"1800000000001-0000-bbbbbbbbbb","deleted":0})"),
            wire(third),
        }));
        // The first two rows are rolled back with the third, and onPulled never hears of them.
        EXPECT_TRUE(db->empty());
        EXPECT_FALSE(heard);
        // Stamps met before the failure stay in the clock.
        EXPECT_GE(db->clock().millis(), 1800000000001);
    }
}

// pull() calls onPulled only after its transaction has committed.
TEST(DbSync, OnPulledRunsAfterCommit)
{
    auto db = memoryDb();
    // Opens a transaction of its own, which works only because the pull's transaction is already
    // closed.
    db->onPulled = [&](const QSet<QString> &) {
        // A listener may write at once: the pull's transaction is closed.
        db->transaction([&] { db->put("items", item("B", "2025-01-06", "V")); });
    };
    db->pull({wire(R"({"table":"items","id":"A","date":"2025-01-06","sort":"V","depth":0,"text":"a","done":0,"note":0,"hlc":"1800000000000-0000-bbbbbbbbbb","deleted":0})")});
    EXPECT_TRUE(db->row("items", "B"));
}

namespace {
// Runs `body` with the file permissions of an ordinary user: root may write
// any file, so under root the check needs another effective user.
template<typename F>
void asOrdinaryUser(F body)
{
    // Not root: file permissions already apply.
    if (geteuid() != 0) {
        body();
        return;
    }
    // The code names uid 65534 nobody. The group is changed first because once the effective user
    // is not root, setegid would be refused, and they are restored in the reverse order.
    const uid_t nobody = 65534;
    ASSERT_EQ(setegid(nobody), 0);
    ASSERT_EQ(seteuid(nobody), 0);
    body();
    EXPECT_EQ(seteuid(0), 0);
    EXPECT_EQ(setegid(0), 0);
}
} // namespace

// The journal is made read-only in a folder nobody can write to. The open must fail with
// SQLITE_READONLY and leave no -wal or -shm files behind.
TEST(Db, ReadOnlyFileFailsAndLeavesNothingBehind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ovrin.db"));
    {
        auto db = Db::open(path);
        db->put(QStringLiteral("items"), item(QStringLiteral("A"), QStringLiteral("2025-01-01"), QStringLiteral("V")));
    }
    // The folder is writable by everyone, so a -wal or -shm file could be created there; their
    // absence then shows the open made none.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                      | QFileDevice::WriteOther | QFileDevice::ExeOther));
    const auto readable = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(path, readable));
    asOrdinaryUser([&] {
        try {
            Db::open(path);
            ADD_FAILURE() << "a read-only database opened";
        } catch (const sql::SqlError &e) {
            EXPECT_EQ(e.primaryCode(), 8); // SQLITE_READONLY
        }
    });
    // Files made by a read-only open would carry its mode and fail the next start.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm")));

    // With write access restored, the next open succeeds and the row written before is still
    // there.
    ASSERT_TRUE(QFile::setPermissions(path, readable | QFileDevice::WriteOwner));
    auto db = Db::open(path);
    EXPECT_TRUE(db->row(QStringLiteral("items"), QStringLiteral("A")));
}

namespace {
qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}
} // namespace

// While the thread is held, a commit only appends to the -wal file. Once released, the thread
// copies the log into the database file, and the writer itself never checkpoints.
TEST(DbCheckpoints, ACommitAppendsToTheLogAndTheThreadCopiesItIntoTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("j.db");
    auto db = Db::open(path);
    ASSERT_NE(db->journalThread(), nullptr);
    // Held, the thread checkpoints nothing.
    db->journalThread()->hold(true);
    const QString text(6'000'000, u'x'); // some 1,500 pages, past SQLite's own checkpoint
    db->put("notes", {{"id", "2026-W10"}, {"text", text}});
    // A database file still under 1 MB shows the writing connection did no checkpoint despite the
    // large commit.
    EXPECT_LT(fileSize(path), 1'000'000) << "the commit checkpointed on the writing connection";
    EXPECT_GT(fileSize(path + "-wal"), 6'000'000);
    db->journalThread()->hold(false);
    // Returns once the thread has done its pending checkpoint, after which the file holds the
    // note.
    db->journalThread()->settle();
    EXPECT_GT(fileSize(path), 6'000'000);
    // onWriter counts checkpoints done on the writing connection itself.
    EXPECT_EQ(db->journalThread()->onWriter(), 0);
    db.reset();
    EXPECT_EQ(Db::open(path)->row("notes", "2026-W10")->value("text").toString(), text);
}

// A JournalThread made directly on a raw WAL connection, with 2000 as its cap.
TEST(DbCheckpoints, ALogPastTheCapIsCheckpointedByTheWriterItself)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("j.db");
    sqlite3 *conn = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &conn), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(conn, "PRAGMA journal_mode = WAL; CREATE TABLE t (v BLOB)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    {
        // Destroyed at the end of the block, before the connection is closed.
        JournalThread checkpoints(conn, path, 2000);
        checkpoints.hold(true); // a thread that has fallen behind
        const auto write = [&](int bytes) {
            ASSERT_EQ(sqlite3_exec(conn, ("INSERT INTO t VALUES (zeroblob(" + std::to_string(bytes) + "))").c_str(),
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
        };
        write(5'000'000);
        // One 5 MB write stays in the log, so the writer does not checkpoint.
        EXPECT_EQ(checkpoints.onWriter(), 0);
        EXPECT_LT(fileSize(path), 1'000'000);
        write(5'000'000);
        // A second 5 MB write passes the cap, so the writer checkpoints once itself and the
        // database file grows past 9 MB.
        EXPECT_EQ(checkpoints.onWriter(), 1);
        EXPECT_GT(fileSize(path), 9'000'000);
    }
    sqlite3_close(conn);
}

// The next version of a note the service wrote as sent is made from it; one it
// may not have written is merged against the version before.
TEST(Db, ANoteTheServiceWroteIsTheBaseOfItsNextMerge)
{
    // written is what pushed() is told about the service, and merged is the note's text after the
    // pull.
    struct Case
    {
        const char *what;
        Db::Written written;
        const char *pulled;
        const char *merged;
    };
    // With Written::all the pulled text replaces "plan" as it is; with Written::unknown it is
    // merged against the older version, so "plan" and "today" become "plan today".
    const Case cases[] = {
        {"written: the next version grew from it", Db::Written::all, "plan. Desktop", "plan. Desktop"},
        {"not known to be written: another device's own words", Db::Written::unknown, "today", "plan today"},
    };
    for (const Case &c : cases) {
        auto db = std::make_unique<Db>(sql::Connection::open(QStringLiteral(":memory:")));
        db->put("notes", {{"id", "2025-W02"}, {"text", "plan"}});
        // The pushed text becomes confirmed or not according to c.written.
        db->pushed(db->outgoing(), c.written);
        db->pull({Json{{"table", "notes"},
                       {"id", "2025-W02"},
                       {"text", c.pulled},
                       {"hlc", "1900000000000-0000-bbbbbbbbbb"},
                       {"deleted", 0}}});
        EXPECT_EQ(db->row("notes", "2025-W02").value()["text"].toString(), QString::fromUtf8(c.merged)) << c.what;
    }
}

// A note sent whose answer never came may be on the service: a version another device
// made from it is merged against it, and one made without it against the version before.
TEST(Db, ANoteSentWithoutAnAnswerIsTheBaseOfAVersionMadeFromIt)
{
    // lost means the sent batch never reaches pushed(); refused means pushed() is told
    // Written::none.
    enum class Answer { lost, refused };
    struct Case
    {
        const char *what;
        const char *confirmed;
        const char *sent;
        Answer answer;
        const char *typedOn;
        const char *pulled;
        const char *merged;
    };
    const Case cases[] = {
        {"written, typed on there", "Base1 Base2", "BqBase1 Base2", Answer::lost, "Bquick Base1 Base2",
         "BqBase1 Base2 done", "Bquick Base1 Base2 done"},
        {"written, a word there being typed against ours finished", "ABase1 Base2", "BqABase1 Base2", Answer::lost,
         "Bquick ABase1 Base2", "BqAn5 Base1 Base2", "Bquick An5 Base1 Base2"},
        {"written, a word typed there glued to ours", "Bn124An078 X", "Bn1Bn124 An078 X", Answer::lost,
         "Bn140 Bn124 An078 X", "An171Bn1Bn124 An078 X", "An171Bn140 Bn124 An078 X"},
        {"refused: the other device's own words", "ABase1 Base2", "BqABase1 Base2", Answer::refused,
         "Bquick ABase1 Base2", "ABase1 Base2 done", "Bquick ABase1 Base2 done"},
        {"not written: the letters typed on a word are in another one added after it", "An066 Bn06",
         "An066 Bn068", Answer::lost, "An066 Bn068 Bn1", "An066 Bn06 An087", "An066 Bn068 Bn1 An087"},
    };
    for (const Case &c : cases) {
        auto db = std::make_unique<Db>(sql::Connection::open(QStringLiteral(":memory:")));
        const auto type = [&](const char *text) { db->put("notes", {{"id", "2025-W02"}, {"text", text}}); };
        // Confirmed as written, so it is the known version on the service.
        type(c.confirmed);
        // c.confirmed is recorded as written in full.
        db->pushed(db->outgoing(), Db::Written::all);
        type(c.sent);
        // c.sent is handed out; its answer is lost or refused below.
        const Db::Outgoing sent = db->outgoing();
        // Refused: the service is known not to have the sent text.
        if (c.answer == Answer::refused)
            db->pushed(sent, Db::Written::none);
        // Typed locally after sending; the pulled version is then merged with it, and the expected
        // text is in c.merged.
        type(c.typedOn);
        db->pull({Json{{"table", "notes"},
                       {"id", "2025-W02"},
                       {"text", c.pulled},
                       {"hlc", "1900000000000-0000-bbbbbbbbbb"},
                       {"deleted", 0}}});
        EXPECT_EQ(db->row("notes", "2025-W02").value()["text"].toString(), QString::fromUtf8(c.merged)) << c.what;
    }
}
