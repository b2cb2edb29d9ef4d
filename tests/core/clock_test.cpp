/*
 * Tests ManualClock, whose time moves only on advance(), and the timers it hands out. Timers fire
 * in deadline order, restarting one pushes its deadline back, a repeating timer fires once per
 * period, and a timer may be destroyed from its own callback.
 */
#include "core/clock.h"

#include <gtest/gtest.h>

using namespace ovrin;

TEST(ManualClock, FiresDueTimersInOrderAndRestarts)
{
    ManualClock clock(1000);
    std::vector<int> fired;
    auto a = clock.timer([&] { fired.push_back(1); });
    auto b = clock.timer([&] { fired.push_back(2); });
    a->start(600);
    b->start(300);
    clock.advance(299);
    EXPECT_TRUE(fired.empty());
    // At 1299 the restart moves a's deadline from 1600 to 1899, so b at 1300 fires first and a
    // fires only after 600 more milliseconds.
    a->start(600); // restart pushes it back
    clock.advance(1);
    EXPECT_EQ(fired, std::vector<int>{2});
    clock.advance(598);
    EXPECT_EQ(fired.size(), 1u);
    clock.advance(1);
    EXPECT_EQ(fired, (std::vector<int>{2, 1}));
    EXPECT_EQ(clock.nowMs(), 1899);
    EXPECT_FALSE(a->isActive());
}

TEST(ManualClock, RepeatingTimerAndDestroyInCallback)
{
    ManualClock clock;
    int n = 0;
    auto t = clock.timer([&] { ++n; });
    t->setRepeating(true);
    t->start(100);
    // With a period of 100, advancing 350 ms fires at 100, 200 and 300, which is three times.
    clock.advance(350);
    EXPECT_EQ(n, 3);
    std::unique_ptr<Timer> self;
    // The callback destroys its own timer; the clock must cope with the timer vanishing while it
    // fires.
    self = clock.timer([&] { self.reset(); });
    self->start(10);
    clock.advance(10);
    EXPECT_EQ(self, nullptr);
}
