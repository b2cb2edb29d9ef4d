#include "journal/sync_testing.h"
#include "support/http_server.h"
#include "support/journal_rows.h"
#include "support/printers.h"

#include "core/answer_limits.h"

#include <gtest/gtest.h>

using namespace ovrin;
using namespace ovrin::test;

namespace {

// A device whose service is a loopback server that answers every pull with
// `pull` and every other call with an empty object.
class SyncAnswerLimits : public ::testing::Test
{
protected:
    ManualClock clock{QDateTime(QDate(2025, 1, 8), QTime(10, 0))};
    FakeService service; // only for the device's token
    Device device{service, clock, clock};
    BulkServer server;
    BulkAnswer pull;

    void SetUp() override
    {
        server.answer = [this](const HttpRequest &r) {
            if (r.method == "GET" && r.target.startsWith("/v1/sync?"))
                return pull;
            return BulkAnswer{.announced = 2, .prefix = "{}"};
        };
        device.pointAt([this] { return server.url(); });
        device.store.db().setMeta(QStringLiteral("cursor"), QStringLiteral("7"));
    }
};

// A pull answer announcing 2 GB: past the limit it is dropped as it arrives;
// one that stops sending is ended by the limit on reading it.
TEST_F(SyncAnswerLimits, EndlessPullAnswersEndTheRunWithAMessage)
{
    constexpr qint64 announced = 2LL * 1024 * 1024 * 1024;
    const QVariantList journal = journalRows(device.store.db());
    Sync &sync = *device.sync;

    // Streams 256 MB, far past the limit, then holds the connection.
    pull = {.announced = announced, .sent = 256 * 1024 * 1024, .prefix = R"({"rows":[)", .fill = ' '};
    const qint64 peak = peakMemory();
    EXPECT_TRUE(device.runNow());
    EXPECT_LT(peakMemory() - peak, 64 * 1024 * 1024);
    EXPECT_EQ(sync.state(), SyncState::failed);
    EXPECT_EQ(sync.message(), QStringLiteral("The server answered 200"));
    EXPECT_EQ(journalRows(device.store.db()), journal);

    // Sends a little and then nothing more.
    pull.sent = 1024;
    bool done = false;
    sync.now([&] { done = true; });
    ASSERT_TRUE(server.waitForRequests(2));
    pumpFor(200);
    EXPECT_FALSE(done);
    clock.advance(limits::syncAnswerMs);
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(sync.state(), SyncState::offline);
    EXPECT_EQ(sync.message(), QStringLiteral("The server took too long"));
    EXPECT_EQ(journalRows(device.store.db()), journal);
}

} // namespace
