/*
 * Checks the step-page kit: the width rule that picks a wide layout and a title size, the frame
 * that follows that rule as it is resized, the step dots, the pick cards' borders, and the keys of
 * a stepper row and a big key. StepKitTest attaches a ManualClock to the shared AnimationDriver
 * for each test and detaches it afterwards, so colours that fade are read at fixed times. Keys
 * given no action are checked to stay inert and take their idle colours.
 */
#include "core/clock.h"
#include "kit/controls/press.h"
#include "kit/controls/step_kit.h"
#include "kit/motion/motion.h"
#include "kit/pictures/sprite.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

class StepKitTest : public ::testing::Test
{
protected:
    void SetUp() override { AnimationDriver::instance().setClock(&clock); }
    // Detached so the driver holds no pointer to the fixture's clock once it is gone.
    void TearDown() override { AnimationDriver::instance().setClock(nullptr); }
    ManualClock clock{1000};
};

TEST(StepLayout, WideFrom880WithTheTitleGrowingBetweenItsLimits)
{
    const struct
    {
        double width;
        bool wide;
        double title;
    } cases[] = {
        {879, false, 31}, {880, true, 36}, {1044, true, 36}, {1160, true, 40}, {1276, true, 44}, {1600, true, 44},
    };
    for (const auto &c : cases) {
        const StepLayout l = stepLayout(c.width);
        EXPECT_EQ(l.wide, c.wide) << c.width;
        EXPECT_DOUBLE_EQ(l.titleSize, c.title) << c.width;
    }
}

TEST_F(StepKitTest, FrameSwitchesLayoutAtItsWidth)
{
    StepFrame frame({.back = [] {},
                     .progress = std::pair{1, 4},
                     .eyebrow = "about you",
                     .title = "Title",
                     .eyebrowColor = palette::violet,
                     .body = new QWidget});
    frame.resize(880, 700);
    frame.show();
    EXPECT_TRUE(frame.isWide());
    EXPECT_EQ(frame.title()->style().size, 36);
    // Resizing a shown frame switches layout and title size with no other call.
    frame.resize(879, 700);
    EXPECT_FALSE(frame.isWide());
    EXPECT_EQ(frame.title()->style().size, 31);
    EXPECT_EQ(frame.skipLink(), nullptr);
}

TEST_F(StepKitTest, DotsShowTheStepAndAnnounceIt)
{
    StepDots dots(0, 5);
    // The index is zero-based, but the announced step is one-based.
    EXPECT_EQ(dots.accessibleName(), l10n().onboardingStepOf(1, 5));
    EXPECT_EQ(dots.accessibleName(), "Step 1 of 5");
    // Four 6-pixel gaps leave 300 for five dots; the current dot is three times the others, so 3u
    // + 4u = 300 gives u ≈ 42.86 and a current dot ≈ 128.57 wide.
    const auto seg = dots.segments(300 + 4 * 6);
    ASSERT_EQ(seg.size(), 5u);
    EXPECT_DOUBLE_EQ(seg[0].width(), 3 * seg[1].width());
    EXPECT_DOUBLE_EQ(seg[0].width() + 4 * seg[1].width(), 300);
}

TEST_F(StepKitTest, PickCardKeepsItsContentInPlaceUnderAThickerBorder)
{
    const auto cardWith = [](QColor border, bool selected) {
        auto *card = new PickCard(selected, {}, new QWidget, {palette::paleViolet, border, 18, 0, QMarginsF(16, 16, 16, 16)});
        card->resize(200, 100);
        return std::unique_ptr<PickCard>(card);
    };
    const auto plain = cardWith(palette::violet, false);
    const auto coloured = cardWith(palette::violet, true);
    const auto inked = cardWith(palette::ink, true);
    // A selected card with a coloured border draws 3 wide, while unselected or ink-bordered cards
    // draw 2.
    EXPECT_EQ(plain->borderWidth(), 2);
    EXPECT_EQ(coloured->borderWidth(), 3);
    EXPECT_EQ(inked->borderWidth(), 2);
    // The content area does not move when the border thickens.
    EXPECT_EQ(coloured->contentRect(), plain->contentRect());
    // Each side loses the amount and stops at 0: 16 − 1 = 15, 0.5 − 1 gives 0, 2 − 1 = 1.
    EXPECT_EQ(lessInsets(QMarginsF(16, 0.5, 2, 16), 1), QMarginsF(15, 0, 1, 15));
}

TEST_F(StepKitTest, KeysWithoutAnActionDoNothing)
{
    int less = 0, more = 0;
    // The null less action makes the less key inert, while the more key counts its taps.
    StepperRow row("Weight", "72", "kg", nullptr, {}, [&] { ++more; });
    row.resize(360, 70);
    row.show();
    QTest::mouseClick(row.lessKey(), Qt::LeftButton, {}, row.lessKey()->faceRect().center().toPoint());
    QTest::mouseClick(row.moreKey(), Qt::LeftButton, {}, row.moreKey()->faceRect().center().toPoint());
    EXPECT_EQ(less, 0);
    EXPECT_EQ(more, 1);
    // The inert key shows white, the active one pale orange.
    EXPECT_EQ(row.lessKey()->fill(), palette::white);
    EXPECT_EQ(row.moreKey()->fill(), palette::paleOrange);
    EXPECT_EQ(row.lessKey()->accessibleName(), l10n().onboardingLess("Weight"));

    int taps = 0;
    BigKey off("Next", {}, palette::violet, palette::white);
    BigKey on("Next", [&] { ++taps; }, palette::violet, palette::white);
    // Set up before it is shown, a key starts in its own colour rather than fading in from white.
    EXPECT_EQ(on.press()->decoration().fill, palette::violet);
    for (BigKey *k : {&off, &on}) {
        k->resize(300, 64);
        k->show();
        QTest::mouseClick(k->press(), Qt::LeftButton, {}, k->press()->faceRect().center().toPoint());
    }
    EXPECT_EQ(taps, 1);
    // With an empty action the big key is disabled and filled lavender.
    EXPECT_FALSE(off.press()->isEnabled());
    EXPECT_EQ(off.press()->fill(), palette::lavender);
}

} // namespace
