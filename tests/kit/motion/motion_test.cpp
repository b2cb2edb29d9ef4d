/*
 * Tests of the animation driver and curves. The fixture installs a ManualClock in the
 * AnimationDriver so time moves only through clock.advance. After each test it puts the driver's
 * clock back and turns reduced motion off again.
 */
#include "core/clock.h"
#include "kit/motion/motion.h"

#include <gtest/gtest.h>

using namespace ovrin;

namespace {
class MotionTest : public ::testing::Test
{
protected:
    void SetUp() override { AnimationDriver::instance().setClock(&clock); }
    void TearDown() override
    {
        AnimationDriver::instance().setClock(nullptr);
        setReducedMotion(false);
    }
    ManualClock clock{1000};
};
} // namespace

TEST_F(MotionTest, DriverTicksOnlyWhileSomethingMoves)
{
    int ticks = 0;
    // Here 0 is the start and 100 the duration in clock units. After 48 units the value is close
    // to 48/100 × 10 = 4.8. After 148 units in all it rests exactly on 10, and the driver has
    // stopped.
    Animated<double> v(0, 100);
    v.setOnTick([&] { ++ticks; });
    EXPECT_FALSE(AnimationDriver::instance().ticking());
    v.set(10);
    EXPECT_TRUE(AnimationDriver::instance().ticking());
    clock.advance(48);
    EXPECT_NEAR(v.value(), 4.8, 0.01);
    clock.advance(100);
    EXPECT_DOUBLE_EQ(v.value(), 10);
    EXPECT_FALSE(v.isRunning());
    EXPECT_FALSE(AnimationDriver::instance().ticking());
    EXPECT_GT(ticks, 3);
}

// Retargeting halfway keeps the value it shows at that moment, with no jump, and then runs from
// there down to 0.
TEST_F(MotionTest, RetargetStartsFromTheCurrentLook)
{
    Animated<double> v(0, 100);
    v.set(10);
    clock.advance(50);
    const double mid = v.value();
    v.set(0);
    EXPECT_DOUBLE_EQ(v.value(), mid);
    clock.advance(200);
    EXPECT_DOUBLE_EQ(v.value(), 0);
}

TEST_F(MotionTest, ReducedMotionJumpsToTheEnd)
{
    setReducedMotion(true);
    Animated<double> v(0, 100);
    v.set(10);
    EXPECT_DOUBLE_EQ(v.value(), 10);
    EXPECT_FALSE(AnimationDriver::instance().ticking());
}

// A value destroyed while moving must leave the driver's running count at zero, so a later advance
// ticks nothing.
TEST_F(MotionTest, DestroyingAMovingValueStopsTheDriver)
{
    {
        Animated<double> v(0, 100);
        v.set(1);
    }
    EXPECT_EQ(AnimationDriver::instance().running(), 0);
    clock.advance(50); // nothing dangling is ticked
    EXPECT_FALSE(AnimationDriver::instance().ticking());
}

TEST(Roll, EndsExactlyAndOvershootsOnce)
{
    // The roll overshoots once, by less than a tenth, and ends exactly at 0 and 1. The curve()
    // form must give the same numbers at 0.1, 0.3 and 0.7.
    const Roll roll{0.8, 0.1};
    EXPECT_EQ(roll.transform(0), 0);
    EXPECT_EQ(roll.transform(1), 1);
    double peak = 0;
    for (int i = 1; i < 100; ++i)
        peak = std::max(peak, roll.transform(i / 100.0));
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.1);
    // Near the end of the slide the thumb is within a thousandth of its place.
    EXPECT_NEAR(roll.transform(0.999), 1, 0.001);
    // The QEasingCurve form gives the same values.
    const QEasingCurve c = roll.curve();
    for (double t : {0.1, 0.3, 0.7})
        EXPECT_DOUBLE_EQ(c.valueForProgress(t), roll.transform(t));
    // Spring without damping: x = 0.5 -> 1 − e^−2 (cos 5.025 + 0.398 sin 5.025).
    EXPECT_NEAR((Roll{1, 1}.transform(0.5)), 1 - std::exp(-2) * (std::cos(5.025) + 0.3980099502487562 * std::sin(5.025)),
                1e-12);
}

TEST(Curves, FloatCurveOvershootsAndEaseOutBackDoesToo)
{
    // The second control point has y = 1.2, so the curve passes above 1 before settling at 1.
    const QEasingCurve c = cubicCurve(0.2, 1.2, 0.3, 1.0);
    EXPECT_NEAR(c.valueForProgress(1), 1, 1e-9);
    double peak = 0;
    for (int i = 1; i < 100; ++i)
        peak = std::max(peak, c.valueForProgress(i / 100.0));
    EXPECT_GT(peak, 1.0);
    EXPECT_GT(easeOutBack().valueForProgress(0.7), 1.0);
}
