// The real server killed (SIGKILL) while three computers push their journals
// into it: once it is started again, every computer converges on the rows the
// server holds, none is lost or doubled, and the store is whole.

#include "journal/sync_testing.h"
#include "support/printers.h"

#include <QMap>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace ovrin;
using namespace ovrin::test;

namespace {

// The clock starts at ten on this day, and `write` dates every row within the 30 days that follow
// it.
const QDate kDay(2025, 1, 8);
constexpr int kRowsPerDevice = 2000; // four pushes each

// The first column of each answer row of `sql` on the server's SQLite file,
// read beside the running server.
QStringList sqliteQuery(const QString &path, const char *sql)
{
    // The list comes back empty after a recorded, non-fatal failure when the file cannot be opened
    // or the query cannot be prepared, so the caller's comparison fails as well.
    QStringList out;
    sqlite3 *db = nullptr;
    // The handle is closed on the failure branch too, because `sqlite3_open_v2` can hand back a
    // handle even when opening fails.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path.toStdString() << ": " << sqlite3_errmsg(db);
        sqlite3_close(db);
        return out;
    }
    // While the live server holds a lock, reads wait up to five seconds instead of failing at once
    // with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    } else {
        // Steps until something other than a row comes back; any result but SQLITE_DONE is
        // reported, and the rows read so far are still returned.
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        if (step != SQLITE_DONE)
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    }
    // Runs whether or not prepare succeeded, since `sqlite3_finalize` accepts a null statement.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return out;
}

// Each store the real server can run on gets its own instance, with a fresh service, clock and
// three devices.
class ServerCrash : public ::testing::TestWithParam<Served>
{
protected:
    FailOnQtWarning failedTwice;
    ManualClock clock{QDateTime(kDay, QTime(10, 0))};
    std::unique_ptr<TestService> service = makeService(GetParam());
    std::vector<std::unique_ptr<Device>> devices;

    void SetUp() override
    {
        // A non-empty problem means the service did not come up, and the test stops before any
        // device is made.
        ASSERT_EQ(service->problem(), QString());
        for (const char *name : {"Ovrin on desk", "Ovrin on laptop", "Ovrin on tablet"})
            devices.push_back(std::make_unique<Device>(*service, clock, clock, true, QString::fromLatin1(name)));
    }

    // `count` new outline rows on `d`, all dirty.
    void write(Device &d, int from, int count)
    {
        Db &db = d.store.db();
        // Ids join the last word of the device name and the index padded to six digits, so
        // laptop's row 42 is "laptop-000042" and no two devices or rounds share an id.
        const QString who = d.sync->name().section(u' ', -1);
        db.transaction([&] {
            for (int i = from; i < from + count; ++i)
                db.put(QStringLiteral("items"),
                       DbRow{{"id", QStringLiteral("%1-%2").arg(who).arg(i, 6, 10, QLatin1Char('0'))},
                             {"date", isoDate(kDay.addDays(i % 30))}, {"sort", QStringLiteral("V")}, {"depth", 0},
                             {"text", QStringLiteral("%1 wrote %2").arg(who).arg(i)}, {"done", 0}, {"note", 0}});
        });
    }

    // Counts rows on all devices that are written but not yet cleared by a push, so a falling
    // total shows pushes landing.
    qint64 dirtyRows()
    {
        qint64 n = 0;
        for (auto &d : devices)
            n += d->store.db().database().query(QStringLiteral("SELECT count(*) AS n FROM items WHERE dirty = 1"))
                     .value(0)
                     .toMap()
                     .value(QStringLiteral("n"))
                     .toLongLong();
        return n;
    }

    // Runs every device until all hold what the server holds, nothing is
    // left to push and every run ends well.
    bool converge(std::string *why)
    {
        // A run that ends badly gives up at once; a mismatch only tries again, and `why` keeps the
        // reasons from the last round.
        for (int round = 0; round < 6; ++round) {
            for (auto &d : devices)
                if (!d->runNow())
                    return false;
            why->clear();
            const std::optional<QList<Json>> served = service->rows(kEmail);
            if (!served) {
                *why = "the server's rows cannot be read";
                continue;
            }
            Rows server;
            // The server's rows are keyed as the devices' rows are, and a key met twice counts as
            // a doubled row.
            for (const Json &row : *served) {
                if (server.contains(keyOf(row)))
                    *why += "served twice: " + keyOf(row).toStdString() + "\n";
                server.insert(keyOf(row), dumpJson(row));
            }
            for (auto &d : devices) {
                const std::string name = d->sync->name().toStdString();
                if (d->sync->state() != SyncState::idle)
                    *why += name + " is not idle: " + d->sync->message().value_or(QString()).toStdString() + "\n";
                if (rowsOf(d->store.db()) != server)
                    *why += name + " holds other rows than the server\n";
                if (!rowsOf(d->store.db(), QStringLiteral(" WHERE dirty = 1")).isEmpty())
                    *why += name + " has rows left to push\n";
            }
            if (why->empty())
                return true;
        }
        return false;
    }

    // Checks the server's own file or database against `rows`, the number of rows all devices have
    // written so far.
    void expectWholeStore(qsizetype rows)
    {
        ServerProcess &server = *service->server();
        if (GetParam() == Served::sqlite) {
            EXPECT_EQ(sqliteQuery(server.sqliteFile(), "PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
            EXPECT_EQ(sqliteQuery(server.sqliteFile(), "PRAGMA foreign_key_check"), QStringList());
            EXPECT_EQ(sqliteQuery(server.sqliteFile(), "SELECT count(*) FROM rows"), QStringList{QString::number(rows)});
            // The account's quota counts what it holds.
            EXPECT_EQ(sqliteQuery(server.sqliteFile(), "SELECT row_count FROM accounts"),
                      QStringList{QString::number(rows)});
        } else {
            EXPECT_EQ(postgresQuery(server.database(), QStringLiteral("SELECT count(*) FROM sync_rows")),
                      QStringList{QString::number(rows)});
            EXPECT_EQ(postgresQuery(server.database(), QStringLiteral("SELECT row_count FROM accounts")),
                      QStringList{QString::number(rows)});
            // A row numbered past its account's last sequence would mean the counter lagged behind
            // a write.
            EXPECT_EQ(postgresQuery(server.database(),
                                    QStringLiteral("SELECT count(*) FROM sync_rows r JOIN accounts a ON a.id = r.account "
                                                   "WHERE r.seq > a.last_seq")),
                      QStringList{QStringLiteral("0")});
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Stores, ServerCrash, ::testing::Values(Served::sqlite, Served::postgres), ServedNames());

TEST_P(ServerCrash, DevicesConvergeAfterAKillInTheMiddleOfPushes)
{
    ServerProcess &server = *service->server();
    // Two kills in a row; the second round writes indexes 2000 to 3999, so the rows expected grow
    // from 6000 to 12000.
    for (int crash = 0; crash < 2; ++crash) {
        SCOPED_TRACE(::testing::Message() << "crash " << crash);
        for (auto &d : devices)
            write(*d, crash * kRowsPerDevice, kRowsPerDevice);
        const qint64 before = dirtyRows();
        int ended = 0;
        for (auto &d : devices)
            d->sync->now([&ended] { ++ended; });
        // Killed once some batches are in and the others are on their way.
        ASSERT_TRUE(waitFor([&] { return dirtyRows() < before - 500 || ended == 3; }, 60000));
        // If every push had ended, the kill would fall between pushes rather than in one.
        ASSERT_LT(ended, 3) << "every push ended before the kill";
        server.kill();
        // Pushes cut off by the kill must still end, through their failure path.
        ASSERT_TRUE(waitFor([&] { return ended == 3; }, 60000));
        // Some rows must be left dirty, which shows the kill really interrupted pushing.
        EXPECT_GT(dirtyRows(), 0);

        // Restarts on the same store, so the rows pushed before the kill must survive.
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        std::string why;
        ASSERT_TRUE(converge(&why)) << why << service->log();
        // After the second kill this is 3 × 2000 × 2 = 12000.
        expectWholeStore(qsizetype(devices.size()) * kRowsPerDevice * (crash + 1));
    }
}

} // namespace
