#include "core/clock.h"
#include "journal/settings.h"
#include "journal/store.h"
#include "shell/sidebar.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

class SidebarTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2025, 6, 15), QTime(9, 0))};
    Store store{QString(), QString(), {}, clock};
    std::unique_ptr<Settings> settings = Settings::at(dir.filePath("settings.json"));
    Nav nav{clock, {}, [](const QString &) {}};
    SyncLink sync;
    ShellContext context{store, *settings, nav, sync};
    ShellSlots parts;
    int chatToggles = 0;

    std::unique_ptr<Sidebar> make()
    {
        auto bar = std::make_unique<Sidebar>(context, parts, [this] { ++chatToggles; });
        bar->resize(Sidebar::width, 800);
        bar->show();
        return bar;
    }
};

QStringList selected(const Sidebar &bar)
{
    QStringList on;
    for (NavItem *item : bar.pageEntries())
        if (item->selected())
            on << item->label();
    if (bar.settingsEntry()->selected())
        on << bar.settingsEntry()->label();
    return on;
}

} // namespace

TEST_F(SidebarTest, SelectsTheEntryOfThePage)
{
    auto bar = make();
    struct Case
    {
        Screen screen;
        QStringList want;
    } cases[] = {
        {Screen::week, {"Week"}},   {Screen::month, {"Month"}},  {Screen::year, {"Year"}},
        {Screen::trends, {"Trends"}}, {Screen::training, {"Week"}}, {Screen::food, {"Week"}},
        {Screen::settings, {"Settings"}},
    };
    for (const Case &c : cases) {
        nav.go(c.screen);
        bar->rebuild();
        EXPECT_EQ(selected(*bar), c.want) << screenName(c.screen).toStdString();
    }
}

TEST_F(SidebarTest, EntriesAndTheStreakCardNavigate)
{
    auto bar = make();
    nav.go(Screen::month, QDate(2025, 2, 3), Layer::food);
    QTest::mouseClick(bar->pageEntries()[2], Qt::LeftButton);
    EXPECT_EQ(nav.screen(), Screen::year);
    QTest::mouseClick(bar->settingsEntry(), Qt::LeftButton);
    EXPECT_EQ(nav.screen(), Screen::settings);

    QTest::mouseClick(bar->streakCard(), Qt::LeftButton);
    EXPECT_EQ(nav.screen(), Screen::year);
    EXPECT_EQ(nav.layer(), Layer::training);
    EXPECT_EQ(nav.date(), QDate(2025, 2, 3)) << "the selected date stays";
    EXPECT_EQ(bar->pageEntries()[0]->label(), QStringLiteral("Week"));
}

TEST_F(SidebarTest, StreakCardCountsDays)
{
    StreakCount shown;
    parts.streak = [&](Store &) { return shown; };
    auto bar = make();
    struct Case
    {
        StreakCount streak;
        QString current;
        QString best;
    } cases[] = {
        {{7, 1}, "1 day", "training streak · best 7"},
        {{7, 5}, "5 days", "training streak · best 7"},
        {{0, 0}, "0 days", "training streak · best 0"},
    };
    for (const Case &c : cases) {
        shown = c.streak;
        bar->rebuild();
        EXPECT_EQ(bar->streakText(), c.current);
        EXPECT_EQ(bar->bestText(), c.best);
    }
}

TEST_F(SidebarTest, SettingsDotFollowsTheUpdater)
{
    Notifier updater;
    bool pending = false;
    parts.updater.notifier = &updater;
    parts.updater.pending = [&] { return pending; };
    auto bar = make();
    EXPECT_FALSE(bar->settingsEntry()->dot());
    pending = true;
    updater.notify();
    EXPECT_TRUE(bar->settingsEntry()->dot());
    pending = false;
    updater.notify();
    EXPECT_FALSE(bar->settingsEntry()->dot());
}

TEST_F(SidebarTest, ChatButtonTogglesTheChat)
{
    QWidget *button = nullptr;
    parts.chatButton = [&](ShellContext &, std::function<void()> onTap, int height, const QString &label) {
        EXPECT_EQ(height, 48);
        EXPECT_EQ(label, QStringLiteral("Ask Ovrin"));
        auto *b = new QWidget;
        b->setObjectName("chat");
        onTap();
        return button = b;
    };
    auto bar = make();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Ctrl+J"));
    EXPECT_EQ(chatToggles, 1);
}
