// Pushes of many accounts at once: each is written whole or not at all,
// nothing is lost or doubled, and on SQLite they share their syncs to disk.

#include "raw_client.h"
#include "server/sqlite_storage.h"
#include "server_testing.h"

#include <future>
#include <latch>
#include <memory>
#include <numeric>
#include <set>
#include <sqlite3.h>
#include <thread>

using namespace ovrin;
using namespace ovrin::test;

namespace {

class PushGroup : public ServerTest
{
};

// One batch that writes some keys more than once, against stored stamps
// above and below its own: each row is taken only above the stamp stored or
// written before it, numbered in batch order, and a key keeps its last write.
TEST_P(PushGroup, ABatchKeepsTheStampOrderKeyByKey)
{
    const qint64 id = store->createAccount(QStringLiteral("a@example.com"), "no sign-in", clock.nowMs())->id;
    const server::Quota roomy{1'000'000, 1LL << 30};
    const auto row = [](const char *key, int at, std::string data) {
        return server::Row{"items", key, stamp(at).toStdString(), false, std::move(data)};
    };
    ASSERT_EQ(store->push(id, QStringLiteral("d"), {row("a", 5, "a5"), row("b", 5, "b5")}, roomy).changed.size(), 2u);

    const std::vector<server::Row> batch = {
        row("a", 3, "below the stored stamp"),
        row("a", 7, "a7"),
        row("c", 2, "c2"),
        row("a", 6, "below a stamp of the batch"),
        row("c", 4, "c4, longer"),
        row("b", 5, "the stored stamp again"),
        row("a", 9, "a9"),
        row("c", 4, "the batch's stamp again"),
    };
    const server::PushResult done = store->push(id, QStringLiteral("d"), batch, roomy);
    EXPECT_FALSE(done.overQuota);
    EXPECT_EQ(done.changed, (std::vector<std::size_t>{1, 2, 4, 6}));

    // The two stored before, then the four writes numbered on: c's last at 5, a's at 6.
    std::vector<std::string> pulled;
    for (const server::Row &r : store->pull(id, 0, 10).rows)
        pulled.push_back(r.id + " " + r.data + " " + std::to_string(r.seq));
    EXPECT_EQ(pulled, (std::vector<std::string>{"b b5 2", "c c4, longer 5", "a a9 6"}));
    EXPECT_EQ(store->usage(id).rows, 3);
    EXPECT_EQ(store->usage(id).bytes, qint64(std::string("a9b5c4, longer").size()));
    ASSERT_EQ(store->push(id, QStringLiteral("d"), {row("d", 1, "d1")}, roomy).changed.size(), 1u);
    EXPECT_EQ(store->pull(id, 6, 10).rows.at(0).seq, 7);
}

TEST_P(PushGroup, PushesAtOnceAreEachWholeAndNeverLostOrDoubled)
{
    constexpr int kAccounts = 24;
    constexpr int kPushes = 5;
    constexpr int kRows = 4;
    constexpr int kSmall = 3; // may hold 10 rows: its third push is refused whole
    constexpr int kGone = 5;  // removed before it pushes
    std::vector<qint64> ids;
    for (int a = 0; a < kAccounts; ++a)
        ids.push_back(store->createAccount(QStringLiteral("u%1@example.com").arg(a), "no sign-in", clock.nowMs())->id);
    ASSERT_TRUE(store->removeAccount(ids[kGone]));
    auto *lite = dynamic_cast<server::SqliteStorage *>(store.get());
    const int groupsBefore = lite ? lite->pushGroups() : 0;

    std::vector<std::vector<std::string>> outcome(kAccounts);
    std::latch ready(kAccounts);
    std::vector<std::thread> pushers;
    for (int a = 0; a < kAccounts; ++a) {
        pushers.emplace_back([&, a] {
            const server::Quota quota{a == kSmall ? 10 : 1'000'000, 1LL << 30};
            ready.arrive_and_wait();
            for (int p = 0; p < kPushes; ++p) {
                std::vector<server::Row> rows;
                for (int r = 0; r < kRows; ++r) {
                    const std::string id = "a" + std::to_string(a) + "p" + std::to_string(p) + "r" + std::to_string(r);
                    rows.push_back(server::Row{"items", id, stamp(1000 + p).toStdString(), false, "{\"id\":\"" + id + "\"}"});
                }
                try {
                    const server::PushResult done = store->push(ids[a], QStringLiteral("d"), rows, quota);
                    outcome[a].push_back(done.overQuota ? "full" : std::to_string(done.changed.size()));
                } catch (const server::StorageError &) {
                    outcome[a].push_back("failed");
                }
            }
        });
    }
    for (std::thread &t : pushers)
        t.join();

    for (int a = 0; a < kAccounts; ++a) {
        std::vector<std::string> expected(kPushes, "4");
        if (a == kSmall)
            expected = {"4", "4", "full", "full", "full"};
        if (a == kGone)
            expected.assign(kPushes, "failed");
        EXPECT_EQ(outcome[a], expected) << "account " << a;
        if (a == kGone)
            continue;
        const server::Page page = store->pull(ids[a], 0, 1000);
        const std::size_t written = a == kSmall ? 2 * kRows : kPushes * kRows;
        ASSERT_EQ(page.rows.size(), written) << "account " << a;
        std::set<std::string> seen;
        for (std::size_t i = 0; i < page.rows.size(); ++i) {
            EXPECT_EQ(page.rows[i].seq, static_cast<qint64>(i + 1));
            seen.insert(page.rows[i].id);
        }
        EXPECT_EQ(seen.size(), written);
        EXPECT_EQ(store->usage(ids[a]).rows, static_cast<qint64>(written));
    }
    if (lite) {
        EXPECT_LT(lite->pushGroups() - groupsBefore, kAccounts * kPushes);
    }
}

// A push handed over in batches while it is read may be written as it
// arrives: it must still be whole, or leave nothing, and number its rows on
// from the pushes before it. All at once, so the batches meet a busy writer.
TEST_P(PushGroup, APushHandedOverInBatchesIsWholeOrLeavesNothing)
{
    enum class End { finish, abandon, drop };
    const struct
    {
        const char *what;
        std::vector<int> batches; // rows in each
        End end;
        qint64 quotaRows;
        const char *outcome;
    } cases[] = {
        {"three batches finished", {2, 3, 4}, End::finish, 1000, "9"},
        {"no rows", {}, End::finish, 1000, "0"},
        {"abandoned after two", {3, 3, 3}, End::abandon, 1000, "gone"},
        {"dropped unfinished", {3, 3}, End::drop, 1000, "gone"},
        {"its last batch over the quota", {4, 4}, End::finish, 7, "full"},
    };
    constexpr int kRounds = 4;
    const std::size_t n = std::size(cases);
    auto *lite = dynamic_cast<server::SqliteStorage *>(store.get());
    std::vector<qint64> ids;
    for (std::size_t c = 0; c < n; ++c)
        ids.push_back(store->createAccount(QStringLiteral("f%1@example.com").arg(c), "no sign-in", clock.nowMs())->id);

    // Each account first holds one row, so a push undone would show as a gap after it.
    std::vector<std::vector<std::string>> outcome(n);
    std::latch ready(static_cast<std::ptrdiff_t>(n));
    std::vector<std::thread> pushers;
    for (std::size_t c = 0; c < n; ++c) {
        pushers.emplace_back([&, c] {
            const server::Quota quota{cases[c].quotaRows, 1LL << 30};
            auto row = [&](const std::string &id) {
                return server::Row{"items", id, stamp(1000).toStdString(), false, "{\"id\":\"" + id + "\"}"};
            };
            store->push(ids[c], QStringLiteral("d"), {row("first")}, quota);
            ready.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                auto feed = store->pushFeed(ids[c], QStringLiteral("d"), quota);
                std::size_t b = 0;
                for (const int size : cases[c].batches) {
                    std::vector<server::Row> rows;
                    for (int r = 0; r < size; ++r)
                        rows.push_back(row("r" + std::to_string(round) + "b" + std::to_string(b) + "n" + std::to_string(r)));
                    feed->add(std::move(rows));
                    if (++b == 2 && cases[c].end != End::finish)
                        break;
                }
                if (cases[c].end == End::abandon) {
                    feed->abandon();
                    outcome[c].push_back("gone");
                } else if (cases[c].end == End::drop) {
                    feed.reset();
                    outcome[c].push_back("gone");
                } else {
                    const server::PushResult done = feed->finish();
                    std::vector<std::size_t> all(done.changed.size());
                    std::iota(all.begin(), all.end(), std::size_t{0});
                    EXPECT_EQ(done.changed, all) << cases[c].what;
                    outcome[c].push_back(done.overQuota ? "full" : std::to_string(done.changed.size()));
                }
            }
        });
    }
    for (std::thread &t : pushers)
        t.join();

    for (std::size_t c = 0; c < n; ++c) {
        SCOPED_TRACE(cases[c].what);
        EXPECT_EQ(outcome[c], std::vector<std::string>(kRounds, cases[c].outcome));
        const std::size_t kept = cases[c].outcome == std::string("9") ? 9 * kRounds : 0;
        const server::Page page = store->pull(ids[c], 0, 1000);
        ASSERT_EQ(page.rows.size(), kept + 1);
        for (std::size_t i = 0; i < page.rows.size(); ++i)
            EXPECT_EQ(page.rows[i].seq, static_cast<qint64>(i + 1));
        EXPECT_EQ(store->usage(ids[c]).rows, static_cast<qint64>(kept + 1));
    }
    // Undone after its first rows were written, not only before the writer met it.
    if (lite) {
        for (const End end : {End::abandon, End::drop}) {
            const qint64 before = lite->pushRowsWritten();
            auto feed = store->pushFeed(ids[2], QStringLiteral("d"), server::Quota{1000, 1LL << 30});
            const std::string id = end == End::abandon ? "abandoned" : "dropped";
            feed->add({server::Row{"items", id, stamp(1000).toStdString(), false, "{}"}});
            for (long spins = 0; lite->pushRowsWritten() == before; ++spins) {
                ASSERT_LT(spins, 10'000'000) << "the first batch was never written";
                std::this_thread::yield();
            }
            feed->add({server::Row{"items", id + " too", stamp(1000).toStdString(), false, "{}"}});
            if (end == End::abandon)
                feed->abandon();
            else
                feed.reset();
        }
        EXPECT_EQ(store->pull(ids[2], 0, 1000).rows.size(), 1u);
        EXPECT_EQ(store->usage(ids[2]).rows, 1);
    }
    // Written on after them all, a push still numbers its rows on without a gap.
    const server::PushResult after = store->push(ids[2], QStringLiteral("d"),
                                                 {server::Row{"items", "after", stamp(1000).toStdString(), false, "{}"}},
                                                 server::Quota{1000, 1LL << 30});
    ASSERT_EQ(after.changed.size(), 1u);
    const server::Page page = store->pull(ids[2], 1, 10);
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.rows[0].seq, 2);
}

// A push waiting for its commit holds no worker. With one worker, and the
// SQLite file held by another writer, every push sent meanwhile is read and
// waits, and a call after them is answered; once the file is free they go to
// disk in one group. Each is answered with its own outcome, the one over its
// quota alone refused, and every connection's answers keep their order. The
// pushes in flight stay bounded: one past the bound is told to come back.
TEST_P(PushGroup, PushesWaitingForTheirCommitHoldNoWorker)
{
    constexpr int kPushers = 6; // more than the workers
    constexpr int kOverQuota = 3;
    server::ServerOptions options;
    options.workers = 1;
    options.limits.pushesInFlight = kPushers;
    options.api.quota = server::Quota{10, 1LL << 30};
    start(options);
    auto *lite = dynamic_cast<server::SqliteStorage *>(store.get());

    std::vector<QByteArray> tokens;
    std::vector<qint64> ids;
    for (int i = 0; i < kPushers; ++i) {
        ids.push_back(account(QStringLiteral("p%1@example.com").arg(i)));
        tokens.push_back(device(ids.back()));
    }
    const auto request = [&](int i) {
        Json rows = Json::array();
        for (int r = 0; r < (i == kOverQuota ? 11 : 2); ++r)
            rows.push_back(itemRow(QStringLiteral("p%1r%2").arg(i).arg(r), stamp(1000), QStringLiteral("x")));
        const QByteArray body = dumpJson(Json{{"rows", rows}});
        const QByteArray auth = "Authorization: Bearer " + tokens[size_t(i)] + "\r\n";
        return "POST /v1/sync HTTP/1.1\r\nHost: x\r\n" + auth + "Content-Type: application/json\r\nContent-Length: "
               + QByteArray::number(body.size()) + "\r\n\r\n" + body + "GET /v1/me HTTP/1.1\r\nHost: x\r\n" + auth
               + "\r\n";
    };

    sqlite3 *other = nullptr;
    const auto release = [&] {
        if (other)
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        other = nullptr;
    };
    const int groupsBefore = lite ? lite->pushGroups() : 0;
    if (lite) {
        // The store's writer waits for the file (for up to its busy timeout).
        ASSERT_EQ(sqlite3_open(server::sqlitePath(database, dir.path()).toUtf8().constData(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < kPushers; ++i) {
        clients.push_back(std::make_unique<RawClient>(server->port()));
        ASSERT_TRUE(clients.back()->send(request(i)));
        // The first push stands in the writer's group, held at the file; the others gather behind it.
        if (lite && i == 0 && !waitFor([&] { return lite->pushGroups() == groupsBefore + 1; })) {
            release();
            FAIL() << "the first push never reached the writer";
        }
    }
    if (lite) {
        const bool gathered = waitFor([&] { return lite->pushesWaiting() == kPushers - 1; });
        RawClient probe(server->port());
        probe.send("GET /v1/me HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + tokens[0] + "\r\n\r\n");
        const int meanwhile = probe.read().status;
        RawClient late(server->port());
        late.send(request(0));
        const RawAnswer past = late.read();
        release();
        EXPECT_TRUE(gathered) << "pushes read but not handed over: " << lite->pushesWaiting();
        EXPECT_EQ(meanwhile, 200) << "a call waited for the pushes' commit";
        EXPECT_EQ(past.status, 503);
        EXPECT_TRUE(past.head.toLower().contains("\r\nretry-after: ")) << past.head.constData();
    }

    for (int i = 0; i < kPushers; ++i) {
        SCOPED_TRACE(i);
        const RawAnswer pushed = clients[size_t(i)]->read();
        const RawAnswer me = clients[size_t(i)]->read();
        const Json reply = parseJson(pushed.body).value_or(Json());
        if (i == kOverQuota) {
            EXPECT_EQ(pushed.status, 413);
            EXPECT_EQ(store->usage(ids[size_t(i)]).rows, 0);
        } else {
            EXPECT_EQ(pushed.status, 200);
            EXPECT_EQ(reply.value("changed", -1), 2);
            EXPECT_EQ(store->pull(ids[size_t(i)], 0, 100).rows.size(), 2u);
        }
        EXPECT_EQ(me.status, 200);
        EXPECT_EQ(parseJson(me.body).value_or(Json()).value("email", ""), QStringLiteral("p%1@example.com").arg(i).toStdString());
    }
    if (lite) {
        EXPECT_EQ(lite->pushGroups() - groupsBefore, 2);
    }
}

// The server asks for other processes' changes from its event loop: that must
// not wait while the writer holds the file for a group (for up to its busy
// timeout when another process writes), or every log line, live socket and
// stop signal would wait with it.
TEST_P(PushGroup, PollingForOtherProcessesNeverWaitsForTheWriter)
{
    auto *lite = dynamic_cast<server::SqliteStorage *>(store.get());
    if (!lite)
        return; // told of other processes' changes: it never polls
    const qint64 id = store->createAccount(QStringLiteral("w@example.com"), "no sign-in", clock.nowMs())->id;
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(server::sqlitePath(database, dir.path()).toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto release = [&] {
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        other = nullptr;
    };
    const int groupsBefore = lite->pushGroups();
    std::future<server::PushResult> pushed = std::async(std::launch::async, [&] {
        return store->push(id, QStringLiteral("d"), {server::Row{"items", "r", stamp(1000).toStdString(), false, "{}"}},
                           server::Quota{1000, 1LL << 30});
    });
    if (!waitFor([&] { return lite->pushGroups() == groupsBefore + 1; })) {
        release();
        FAIL() << "the push never reached the writer";
    }
    std::future<void> polled = std::async(std::launch::async, [&] { store->pollChanges(); });
    const bool prompt = waitFor([&] { return polled.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    release();
    polled.get();
    EXPECT_TRUE(prompt) << "the poll waited for the writer's group";
    EXPECT_EQ(pushed.get().changed.size(), 1u);
}

OVRIN_SERVER_SUITE(PushGroup);

} // namespace
