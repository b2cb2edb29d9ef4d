/*
 * Tests animations through AnimationDriver, with time supplied by a ManualClock, so advancing the
 * clock steps each animation. The fixture installs the clock before the ProviderPicker is shown.
 * TearDown turns reduced motion off and removes the clock, so later tests run on normal timing.
 */
#include "core/clock.h"
#include "journal/settings/settings.h"
#include "kit/motion/motion.h"
#include "settings/provider_setup.h"
#include "settings/settings_page_parts.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace ovrin {
namespace {

struct MotionFixture : ::testing::Test
{
    ManualClock clock{1000};
    std::optional<Provider> picked;
    QTemporaryDir dir;
    // The build's own service, which offers every provider.
    std::unique_ptr<Settings> settings = [this] {
        auto s = Settings::at(dir.filePath(QStringLiteral("settings.json")));
        s->builtService = QStringLiteral("https://service.example");
        return s;
    }();
    // Records the provider the picker reports, so a test can check what a click chose.
    ProviderPicker picker{*settings, [this](Provider p) { picked = p; }};

    void SetUp() override
    {
        AnimationDriver::instance().setClock(&clock);
        picker.resize(400, picker.sizeHint().height());
        picker.show();
    }
    void TearDown() override
    {
        setReducedMotion(false);
        AnimationDriver::instance().setClock(nullptr);
    }
    int height() const { return picker.sizeHint().height(); }
    // Closed, the picker is one card tall.
    static constexpr int closed = ProviderPicker::cardHeight;
    // Open, it is three cards plus the two gaps between them.
    static constexpr int open = 3 * ProviderPicker::cardHeight + 2 * ProviderPicker::cardGap;
};

TEST_F(MotionFixture, ProviderListSlidesOpenAndShutWhileTheChevronTurns)
{
    // The model flips to expanded at once, while the height and chevron still start from the
    // closed state.
    picker.toggle();
    EXPECT_TRUE(picker.expanded());
    EXPECT_EQ(height(), closed);
    EXPECT_EQ(picker.topCard()->chevronTurn(), 0);

    // 96 ms in (six frames): the chevron turns evenly over 180 ms, while the
    // list's ease-out 200 ms is further along than its time.
    clock.advance(96);
    // The chevron moves linearly to 0.5 over 180 ms, so at 96 ms it reads 0.5 × 96 / 180 ≈ 0.267.
    EXPECT_NEAR(picker.topCard()->chevronTurn(), 0.5 * 96 / 180, 1e-9);
    // An ease-out curve is over 80% of the way at 96 of 200 ms, ahead of the 48% the time alone
    // would give.
    EXPECT_GT(height(), closed + (open - closed) * 0.8);
    EXPECT_LT(height(), open);

    // The total reaches 208 ms, past both the 200 ms slide and the 180 ms turn, so both end
    // exactly and the driver stops ticking.
    clock.advance(112);
    EXPECT_EQ(height(), open);
    EXPECT_EQ(picker.topCard()->chevronTurn(), 0.5);
    EXPECT_EQ(picker.topCard()->accessibleDescription(), QStringLiteral("Close the list"));
    EXPECT_FALSE(AnimationDriver::instance().ticking());

    // Picking from the list closes it at once and then shrinks it.
    picker.resize(400, height());
    // That y lies mid-way down the second card: one card, one gap, then half a card.
    QWidget *second = picker.childAt(100, closed + ProviderPicker::cardGap + closed / 2);
    ASSERT_TRUE(second);
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(picked, Provider::ovrin);
    // The list reports closed right away, while its height shrinks over the following 208 ms.
    EXPECT_FALSE(picker.expanded());
    clock.advance(96);
    EXPECT_GT(height(), closed);
    EXPECT_LT(height(), open);
    clock.advance(112);
    EXPECT_EQ(height(), closed);
    EXPECT_EQ(picker.topCard()->chevronTurn(), 0);
    EXPECT_EQ(picker.topCard()->accessibleDescription(), QStringLiteral("Choose another AI"));
}

TEST_F(MotionFixture, ReducedMotionOpensTheListAtOnce)
{
    setReducedMotion(true);
    picker.toggle();
    EXPECT_EQ(height(), open);
    EXPECT_EQ(picker.topCard()->chevronTurn(), 0.5);
    EXPECT_FALSE(AnimationDriver::instance().ticking());
    picker.toggle();
    EXPECT_EQ(height(), closed);
    EXPECT_EQ(picker.topCard()->chevronTurn(), 0);
}

TEST_F(MotionFixture, FocusRingGrowsInAndGoesWithTheFocus)
{
    QWidget window;
    auto *field = new FieldBox(44, 12, 120, &window);
    auto *other = new QLineEdit(&window);
    other->move(0, 60);
    window.show();
    QApplication::setActiveWindow(&window);
    // Focus only moves within an active window, so the test waits for activation before focusing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    field->edit()->setFocus();
    ASSERT_TRUE(field->edit()->hasFocus());
    clock.advance(64);
    // The ring grows linearly: at 64 ms it is ringWidth × 64 / 120.
    EXPECT_NEAR(field->ring(), FieldBox::ringWidth * 64 / 120, 1e-9);
    clock.advance(64);
    EXPECT_EQ(field->ring(), FieldBox::ringWidth);

    other->setFocus();
    // Moving focus away shrinks the ring back to 0 by the time 128 ms have passed.
    clock.advance(128);
    EXPECT_EQ(field->ring(), 0);
}

} // namespace
} // namespace ovrin
