/*
 * Tests TapCounter on a ManualClock. Taps less than 1500 ms apart build up to ten; the tenth
 * returns true and resets the count to 0, and a gap of 1500 ms restarts the count at 1.
 */
#include "settings/settings_footer_model.h"

#include "core/clock.h"

#include <gtest/gtest.h>

namespace ovrin {
namespace {

TEST(TapCounter, TenQuickTapsOpenTheDoor)
{
    ManualClock clock(1'000'000);
    TapCounter taps(clock);
    for (int i = 0; i < 9; ++i) {
        EXPECT_FALSE(taps.tap());
        // 1499 ms, just under the limit, so every tap still counts.
        clock.advance(1499);
    }
    EXPECT_TRUE(taps.tap());
    EXPECT_EQ(taps.count(), 0);

    // A pause of 1.5 s before the tenth starts again at 1.
    for (int i = 0; i < 9; ++i) {
        clock.advance(100);
        taps.tap();
    }
    // The tenth tap comes exactly 1500 ms after the ninth, so the count starts again.
    clock.advance(1500);
    EXPECT_FALSE(taps.tap());
    EXPECT_EQ(taps.count(), 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(taps.tap());
    EXPECT_TRUE(taps.tap());
}

} // namespace
} // namespace ovrin
