// The hub's fan-out: a change is queued in constant time and told to the
// sockets later, once for changes queued together that say the same.

#include "core/clock.h"
#include "server/live_hub.h"

#include <gtest/gtest.h>

using namespace ovrin;
using namespace ovrin::server;

namespace {

struct CountingSocket : LiveSocket
{
    int said = 0;
    int closed = 0;
    void send(const std::string &) override { ++said; }
    void ping() override {}
    void close(int, const std::string &) override { ++closed; }
    void abort() override {}
};

TEST(LiveHub, APublishedChangeTouchesNoSocketUntilTheRunnerTellsIt)
{
    ManualClock clock;
    constexpr int kSockets = 1000;
    LiveHub hub(clock, kSockets + 1);
    std::vector<std::function<void()>> held;
    hub.setRunner([&](std::function<void()> tell) { held.push_back(std::move(tell)); });
    std::vector<std::shared_ptr<CountingSocket>> sockets;
    for (int i = 0; i < kSockets; ++i) {
        sockets.push_back(std::make_shared<CountingSocket>());
        ASSERT_TRUE(hub.add(sockets.back(), 7, QStringLiteral("d%1").arg(i)));
    }
    auto other = std::make_shared<CountingSocket>();
    ASSERT_TRUE(hub.add(other, 8, QStringLiteral("x")));

    // Three pushes of one device and a removal, before the runner gets to them.
    for (int i = 0; i < 3; ++i)
        hub.publish(Change{Change::Kind::rows, 7, QStringLiteral("d0")});
    hub.publish(Change{Change::Kind::deviceRemoved, 7, QStringLiteral("d1")});
    int touched = other->said + other->closed;
    for (const auto &s : sockets)
        touched += s->said + s->closed;
    EXPECT_EQ(touched, 0);
    ASSERT_EQ(held.size(), 1u);

    held.front()();
    EXPECT_EQ(sockets[0]->said, 0);
    EXPECT_EQ(sockets[1]->closed, 1);
    for (int i = 1; i < kSockets; ++i)
        ASSERT_EQ(sockets[i]->said, 1) << i;
    EXPECT_EQ(other->said, 0);

    // The next change asks the runner again.
    hub.publish(Change{Change::Kind::accountRemoved, 8, {}});
    ASSERT_EQ(held.size(), 2u);
    held.back()();
    EXPECT_EQ(other->closed, 1);
}

} // namespace
