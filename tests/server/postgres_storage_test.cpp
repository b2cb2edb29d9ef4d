// What only the PostgreSQL store has to get right: several processes on one
// database (here: several stores, each with its own connections), the cursor
// under concurrent pushes, changes passed between them, and its schema.
#include "server/postgres_storage.h"
#include "support/postgres_instance.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QString>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace ovrin::server {
namespace {

using test::freshPostgresUrl;
using test::postgresQuery;
using test::waitFor;

constexpr Quota kRoomy{1'000'000, 1'000'000'000};

Row row(const std::string &id, const std::string &hlc)
{
    return Row{"items", id, hlc, false, R"({"table":"items","id":")" + id + R"("})"};
}

struct Recorder
{
    std::vector<Change> changes;
    void attach(Storage &store)
    {
        store.onChange = [this](const Change &c) { changes.push_back(c); };
    }
};

TEST(PostgresStorage, ConcurrentPushesReachAPullingCursorEachOnceInOrder)
{
    const QString url = freshPostgresUrl();
    ASSERT_FALSE(url.isEmpty());
    // Two "processes" with three pushing threads each, and a third pulling all along.
    auto first = openPostgresStorage(url);
    auto second = openPostgresStorage(url);
    auto reader = openPostgresStorage(url);
    const qint64 account = first->createAccount("a@example.com", "hash", 1)->id;

    constexpr int kThreads = 6;
    constexpr int kBatches = 25;
    constexpr int kRowsPerBatch = 20;
    std::atomic<bool> pushing{true};
    // A store error in a thread fails the test instead of ending the program.
    std::mutex failuresLock;
    std::vector<std::string> failures;
    const auto guarded = [&](auto body) {
        return [&, body] {
            try {
                body();
            } catch (const std::exception &e) {
                std::lock_guard lock(failuresLock);
                failures.push_back(e.what());
            }
        };
    };
    std::atomic<qint64> written{0};
    std::vector<std::thread> pushers;
    for (int t = 0; t < kThreads; ++t) {
        pushers.emplace_back(guarded([&, t] {
            Storage &store = t % 2 ? *second : *first;
            for (int b = 0; b < kBatches; ++b) {
                std::vector<Row> batch;
                for (int k = 0; k < kRowsPerBatch; ++k)
                    batch.push_back(row("t" + std::to_string(t) + "-" + std::to_string(b) + "-" + std::to_string(k), "h1"));
                // One key every thread writes: last writer wins by stamp, whoever commits last.
                char stamp[32];
                std::snprintf(stamp, sizeof stamp, "%04d-%d", b, t);
                batch.push_back(row("shared", stamp));
                written += static_cast<qint64>(store.push(account, "device", batch, kRoomy).changed.size());
            }
        }));
    }

    std::map<std::string, int> seen;
    std::vector<qint64> seqs;
    qint64 cursor = 0;
    std::thread puller(guarded([&] {
        for (;;) {
            const bool last = !pushing.load();
            const Page page = reader->pull(account, cursor, 100);
            for (const Row &r : page.rows) {
                ++seen[r.id];
                seqs.push_back(r.seq);
                cursor = r.seq;
            }
            if (last && page.rows.empty())
                break;
        }
    }));
    for (std::thread &t : pushers)
        t.join();
    pushing = false;
    puller.join();
    ASSERT_EQ(failures, std::vector<std::string>{});

    EXPECT_EQ(std::adjacent_find(seqs.begin(), seqs.end(), std::greater_equal<>()), seqs.end())
        << "sequence numbers went back or repeated";
    int unique = 0;
    for (const auto &[id, times] : seen) {
        if (id == "shared")
            continue;
        ++unique;
        EXPECT_EQ(times, 1) << id;
    }
    EXPECT_EQ(unique, kThreads * kBatches * kRowsPerBatch) << "the cursor stepped over rows committed later";
    // No number lost or given twice: every write took the next one.
    EXPECT_EQ(cursor, written.load());
    const std::vector<Row> shared = reader->find(account, {{"items", "shared"}});
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].hlc, "0024-5");
    EXPECT_EQ(reader->usage(account).rows, unique + 1);
}

TEST(PostgresStorage, ChangesReachTheOtherProcessesNotTheOneThatMadeThem)
{
    const QString url = freshPostgresUrl();
    ASSERT_FALSE(url.isEmpty());
    auto first = openPostgresStorage(url);
    auto second = openPostgresStorage(url);
    Recorder atFirst, atSecond;
    atFirst.attach(*first);
    atSecond.attach(*second);
    const qint64 account = first->createAccount("a@example.com", "hash", 1)->id;
    first->addDevice(Device{"d1", account, "laptop", 1, 1}, "token-hash-1");

    first->push(account, "d1", {row("1", "h1")}, kRoomy);
    ASSERT_TRUE(waitFor([&] { return atSecond.changes.size() == 1; }));
    EXPECT_EQ(atSecond.changes[0].kind, Change::Kind::rows);
    EXPECT_EQ(atSecond.changes[0].account, account);
    EXPECT_EQ(atSecond.changes[0].device, "d1");
    // A push that changes nothing tells no one.
    first->push(account, "d1", {row("1", "h1")}, kRoomy);

    // Each listener gets the notices in commit order: when the second store's
    // notice reaches the first, its own earlier push would have come before.
    second->removeDevice(account, "d1");
    ASSERT_TRUE(waitFor([&] { return !atFirst.changes.empty(); }));
    ASSERT_EQ(atFirst.changes.size(), 1u);
    EXPECT_EQ(atFirst.changes[0].kind, Change::Kind::deviceRemoved);
    EXPECT_EQ(atFirst.changes[0].device, "d1");

    EXPECT_FALSE(second->removeAccount(account + 1)); // no account, no notice
    ASSERT_TRUE(second->removeAccount(account));
    ASSERT_TRUE(waitFor([&] { return atFirst.changes.size() == 2; }));
    EXPECT_EQ(atFirst.changes[1].kind, Change::Kind::accountRemoved);
    EXPECT_EQ(atFirst.changes[1].account, account);
    EXPECT_EQ(atSecond.changes.size(), 1u);
    first->onChange = nullptr;
    second->onChange = nullptr;
}

TEST(PostgresStorage, ComesBackWhenTheDatabaseDropsItsConnections)
{
    const QString url = freshPostgresUrl();
    ASSERT_FALSE(url.isEmpty());
    auto first = openPostgresStorage(url);
    auto second = openPostgresStorage(url);
    Recorder atSecond;
    atSecond.attach(*second);
    const qint64 account = first->createAccount("a@example.com", "hash", 1)->id;

    // As a restart of the database does: every connection of the stores ends.
    const QString others = QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                          "WHERE datname = current_database() AND pid <> pg_backend_pid()");
    EXPECT_GE(postgresQuery(url, others).size(), 3); // two listeners, and the pools' connections
    const QString listening = QStringLiteral("SELECT count(*) FROM pg_stat_activity "
                                             "WHERE datname = current_database() AND query LIKE 'LISTEN%'");
    ASSERT_TRUE(waitFor([&] { return postgresQuery(url, listening) == QStringList{"2"}; }, 10'000))
        << "the listeners did not come back";

    // The pool's dead connections go without failing a call.
    EXPECT_EQ(first->push(account, "d1", {row("1", "h1")}, kRoomy).changed.size(), 1u);
    ASSERT_TRUE(waitFor([&] { return atSecond.changes.size() == 1; }));
    EXPECT_EQ(atSecond.changes[0].account, account);
    second->onChange = nullptr;
}

TEST(PostgresStorage, MigratesOnceAndRefusesANewerSchema)
{
    const QString url = freshPostgresUrl();
    ASSERT_FALSE(url.isEmpty());
    openPostgresStorage(url)->createAccount("a@example.com", "hash", 1);
    auto again = openPostgresStorage(url);
    EXPECT_EQ(again->schemaVersion(), PostgresStorage::knownVersion());
    EXPECT_TRUE(again->accountByEmail("a@example.com"));
    again.reset();

    postgresQuery(url, QStringLiteral("UPDATE schema_version SET version = %1").arg(PostgresStorage::knownVersion() + 1));
    try {
        openPostgresStorage(url);
        ADD_FAILURE() << "a newer schema was opened";
    } catch (const SchemaTooNew &e) {
        EXPECT_NE(std::string(e.what()).find("newer than this ovrin-server knows"), std::string::npos) << e.what();
    }
}

TEST(PostgresStorage, OrdersTextsByteByByteWhateverTheDatabaseCollation)
{
    // The test cluster's own collation (ICU en-US) puts "a" before "B".
    const QString url = freshPostgresUrl();
    ASSERT_FALSE(url.isEmpty());
    ASSERT_EQ(postgresQuery(url, "SELECT 'a' < 'B'"), QStringList{"t"});
    auto store = openPostgresStorage(url);
    store->createAccount("b@example.com", "hash", 1);
    store->createAccount("B@example.com", "hash", 1);
    const qint64 account = store->createAccount("a@example.com", "hash", 1)->id;
    std::vector<QString> emails;
    for (const Account &a : store->accounts())
        emails.push_back(a.email);
    EXPECT_EQ(emails, (std::vector<QString>{"B@example.com", "a@example.com", "b@example.com"}));

    // "B" sorts below "a" byte by byte: a later push with "B" changes nothing.
    EXPECT_EQ(store->push(account, "d", {row("1", "a")}, kRoomy).changed.size(), 1u);
    EXPECT_TRUE(store->push(account, "d", {row("1", "B")}, kRoomy).changed.empty());
    // A NUL would cut a text short: refused, nothing written.
    EXPECT_THROW(store->push(account, "d", {row("1", "b"), row(std::string("2\0x", 3), "b")}, kRoomy), StorageError);
    EXPECT_EQ(store->find(account, {{"items", "1"}})[0].hlc, "a");
}

// The backends of the store's pool: this database's, less the listener's and the asking one's.
QStringList poolBackends(const QString &url)
{
    return postgresQuery(url, QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
                                             "AND pid <> pg_backend_pid() AND query NOT LIKE 'LISTEN%' ORDER BY pid"));
}

TEST(PostgresStorage, APushFailingInItsWritesLeavesNothingAndItsConnectionServesTheNext)
{
    const QString url = freshPostgresUrl();
    ASSERT_FALSE(url.isEmpty());
    auto store = openPostgresStorage(url);
    const qint64 account = store->createAccount("a@example.com", "hash", 1)->id;
    ASSERT_EQ(store->push(account, "d", {row("kept", "h1")}, kRoomy).changed.size(), 1u);
    const QStringList backends = poolBackends(url);
    ASSERT_EQ(backends.size(), 1);
    // Rows whose keys the lock and the read take and whose writes fail, in
    // PostgreSQL or before they are sent.
    const auto withData = [](std::string data) {
        Row r = row("2", "h1");
        r.data = std::move(data);
        return r;
    };
    const struct
    {
        const char *name;
        Row bad;
        std::string failure;
    } cases[] = {
        {"a NUL in the data", withData(std::string("{\"a\":\"\0\"}", 9)), "A text holds a NUL character"},
        {"a NUL in the stamp", row("3", std::string("h\0", 2)), "A text holds a NUL character"},
        {"data not UTF-8", withData("{\"a\":\"\xff\"}"), "PostgreSQL: push: 22021 "},
    };
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE(cases[c].name);
        try {
            store->push(account, "d", {row("1", "h1"), row("kept", "h2"), cases[c].bad}, kRoomy);
            ADD_FAILURE() << "the push was taken";
        } catch (const StorageError &e) {
            EXPECT_EQ(std::string(e.what()).rfind(cases[c].failure, 0), 0u) << e.what();
        }
        EXPECT_TRUE(store->find(account, {{"items", "1"}}).empty());
        EXPECT_EQ(store->find(account, {{"items", "kept"}}).at(0).hlc, "h1");
        EXPECT_EQ(store->usage(account).rows, qint64(c) + 1);
        // Rolled back, its connection serves the next push, which numbers on from the last.
        EXPECT_EQ(store->push(account, "d", {row("next" + std::to_string(c), "h1")}, kRoomy).changed.size(), 1u);
        EXPECT_EQ(store->pull(account, 0, 10).rows.back().seq, qint64(c) + 2);
        EXPECT_EQ(poolBackends(url).join(u' ').toStdString(), backends.join(u' ').toStdString());
    }
}

TEST(PostgresStorage, APushWhoseConnectionIsLostMidwayFailsAndTheNextGetsAFreshOne)
{
    const QString url = freshPostgresUrl();
    ASSERT_FALSE(url.isEmpty());
    auto store = openPostgresStorage(url);
    const qint64 account = store->createAccount("a@example.com", "hash", 1)->id;
    ASSERT_EQ(store->push(account, "d", {row("1", "h1")}, kRoomy).changed.size(), 1u);

    // Another session holds the account's row, so the push waits inside its transaction.
    std::unique_ptr<PGconn, decltype(&PQfinish)> holder(PQconnectdb(url.toUtf8().constData()), &PQfinish);
    ASSERT_EQ(PQstatus(holder.get()), CONNECTION_OK);
    const std::string hold = "BEGIN; SELECT 1 FROM accounts WHERE id = " + std::to_string(account) + " FOR UPDATE";
    PQclear(PQexec(holder.get(), hold.c_str()));
    ASSERT_EQ(PQtransactionStatus(holder.get()), PQTRANS_INTRANS);

    std::string failure = "none";
    std::thread pusher([&] {
        try {
            store->push(account, "d", {row("2", "h1")}, kRoomy);
        } catch (const StorageError &e) {
            failure = e.what();
        }
    });
    const QString waiting = QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
                                           "AND wait_event_type = 'Lock'");
    const bool waited = waitFor([&] { return !postgresQuery(url, waiting).isEmpty(); }, 10'000);
    postgresQuery(url, QStringLiteral("SELECT pg_terminate_backend(pid) FROM (%1) w").arg(waiting));
    pusher.join();
    PQclear(PQexec(holder.get(), "ROLLBACK"));
    ASSERT_TRUE(waited) << "the push never waited for the lock";
    EXPECT_EQ(failure.rfind("PostgreSQL: push: ", 0), 0u) << failure;

    EXPECT_EQ(store->push(account, "d", {row("2", "h2")}, kRoomy).changed.size(), 1u);
    EXPECT_EQ(store->pull(account, 0, 10).rows.size(), 2u);
}

} // namespace
} // namespace ovrin::server
