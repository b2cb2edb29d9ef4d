// Pushes of many accounts at once: each is written whole or not at all,
// nothing is lost or doubled, and on SQLite they share their syncs to disk.

#include "server/sqlite_storage.h"
#include "server_testing.h"

#include <latch>
#include <set>
#include <thread>

using namespace ovrin;
using namespace ovrin::test;

namespace {

class PushGroup : public ServerTest
{
};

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

OVRIN_SERVER_SUITE(PushGroup);

} // namespace
