/*
 * Layout tests for SettingsRow, SettingsPanel and SettingsBadge. Fixed stands in for a control
 * with a known size hint, so the expected geometry can be worked out by hand.
 */
#include "settings/settings_layout.h"

#include "kit/text/text_paint.h"

#include <gtest/gtest.h>

namespace ovrin {
namespace {

// A widget whose size hint is the size it was given, so the layout under test sees exact numbers.
struct Fixed : QWidget
{
    explicit Fixed(QSize s) : hint(s) {}
    QSize sizeHint() const override { return hint; }
    QSize hint;
};

TEST(SettingsRow, ControlSitsBesideLabelFrom520AndWrapsBelowIt)
{
    struct Case
    {
        int width;
        bool beside;
    };
    // 519 and 520 bracket the switch to side by side; 300 and 900 check that values well inside
    // each range behave the same way.
    for (const Case c : {Case{519, false}, Case{520, true}, Case{900, true}, Case{300, false}}) {
        SCOPED_TRACE(c.width);
        auto *label = new TextLabel(QStringLiteral("Daily calories goal"), settingsBody());
        auto *control = new Fixed({140, 38});
        // The row takes the label and the control as children, so both are freed when the row is.
        SettingsRow row(label, control);
        const int h = row.heightForWidth(c.width);
        row.resize(c.width, h);
        row.show();
        if (c.beside) {
            // QRect::right() is left + width - 1, so a control flush with the right edge ends at
            // width - 1.
            EXPECT_EQ(control->geometry().right(), c.width - 1);
            EXPECT_EQ(label->geometry().right() + 1 + SettingsRow::gap, control->geometry().left());
            EXPECT_LT(control->geometry().top(), label->geometry().bottom());
            EXPECT_GE(h, SettingsRow::minHeight);
        } else {
            EXPECT_EQ(control->geometry().left(), 0);
            EXPECT_EQ(control->geometry().top(), label->geometry().bottom() + 1 + SettingsRow::wrapGap);
            // Wrapped, the height is the label, the gap, and the control's 38-pixel hint stacked.
            EXPECT_EQ(h, label->height() + SettingsRow::wrapGap + 38);
        }
    }
}

TEST(SettingsRow, IsAtLeast36High)
{
    SettingsRow row(new Fixed({10, 10}), new Fixed({10, 10}));
    // Two 10-pixel widgets would give far less, so 36 is the minimum in both the wide and the
    // narrow layout.
    EXPECT_EQ(row.heightForWidth(600), 36);
    EXPECT_EQ(row.heightForWidth(300), 36);
}

TEST(SettingsPanel, StacksChildren16ApartInsideTheCard)
{
    auto *a = new Fixed({100, 30});
    auto *b = new Fixed({100, 40});
    SettingsPanel panel({a, b});
    panel.resize(500, panel.heightForWidth(500));
    panel.show();
    // bottom() is inclusive, so the gap is top minus bottom minus 1.
    EXPECT_EQ(b->geometry().top() - a->geometry().bottom() - 1, SettingsPanel::spacing);
    EXPECT_GT(panel.height(), 30 + 16 + 40);
    EXPECT_EQ(a->width(), b->width());
}

TEST(SettingsBadge, GrowsWithItsText)
{
    SettingsBadge badge(QStringLiteral("Connected"), palette::paleGreen, palette::darkGreen);
    const int before = badge.sizeHint().width();
    badge.set(QStringLiteral("Not tested yet"), palette::paleViolet, palette::muted);
    EXPECT_GT(badge.sizeHint().width(), before);
    EXPECT_EQ(badge.fill(), palette::paleViolet);
    EXPECT_EQ(badge.accessibleName(), QStringLiteral("Not tested yet"));
}

} // namespace
} // namespace ovrin
