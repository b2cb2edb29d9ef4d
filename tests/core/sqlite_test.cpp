/*
 * Checks the SQL wrapper against an in-memory database. Values of each variant kind, bound through
 * a cached statement, come back from a query as maps keyed by column name. Failures surface as
 * SqlError carrying SQLite's extended result code and its message. The same cached statement still
 * binds and runs after a failed run.
 */
#include "core/sqlite.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace ovrin::sql;

TEST(Sqlite, BindsAndReadsEveryKind)
{
    auto db = Connection::open(QStringLiteral(":memory:"));
    db->exec(QStringLiteral("CREATE TABLE t (a, b, c, d, e); CREATE TABLE u (x)"));
    // Null, bool, a value above 32 bits, a double and a non-ASCII string cover each binding path.
    // The columns have no declared type, so each keeps the kind it was stored as.
    db->cached(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?)"))
        .bindAll({QVariant(), true, qlonglong(1) << 40, 2.5, QStringLiteral("é")})
        .run();
    const auto rows = db->query(QStringLiteral("SELECT * FROM t"));
    ASSERT_EQ(rows.size(), 1);
    const auto r = rows[0].toMap();
    EXPECT_TRUE(r[QStringLiteral("a")].isNull());
    EXPECT_EQ(r[QStringLiteral("b")].toLongLong(), 1);
    EXPECT_EQ(r[QStringLiteral("c")].toLongLong(), qlonglong(1) << 40);
    EXPECT_EQ(r[QStringLiteral("d")].typeId(), QMetaType::Double);
    EXPECT_EQ(r[QStringLiteral("e")].toString(), QStringLiteral("é"));
}

TEST(Sqlite, ErrorsCarryExtendedCodeAndStatementStaysUsable)
{
    auto db = Connection::open(QStringLiteral(":memory:"));
    db->exec(QStringLiteral("CREATE TABLE t (id TEXT PRIMARY KEY, v TEXT NOT NULL)"));
    // Asking for the same SQL again below must still yield a statement that binds and runs after
    // this failed run.
    auto &ins = db->cached(QStringLiteral("INSERT INTO t VALUES (?, ?)"));
    try {
        ins.bindAll({QStringLiteral("a"), QVariant()}).run();
        FAIL();
    } catch (const SqlError &e) {
        // A null in a NOT NULL column must give the extended constraint code, not only the primary
        // one.
        EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_NOTNULL);
        EXPECT_TRUE(e.message().contains(QStringLiteral("NOT NULL")));
    }
    db->cached(QStringLiteral("INSERT INTO t VALUES (?, ?)")).bindAll({QStringLiteral("a"), QStringLiteral("x")}).run();
    EXPECT_THROW(db->exec(QStringLiteral("SELECT * FROM missing")), SqlError);
    // Opening a file in a directory that does not exist must throw rather than return a
    // connection.
    EXPECT_THROW(Connection::open(QStringLiteral("/nonexistent/dir/x.db")), SqlError);
}
