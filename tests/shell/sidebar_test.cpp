/*
 * Tests the Sidebar widget built from a ShellContext and ShellSlots. The tests cover which entry
 * is selected for the current page, how clicks on entries and on the streak card change Nav, what
 * the streak card and the settings dot show, how the chat button is built, and how the card lays
 * out. Each test fills the ShellSlots fields it needs before make builds and shows the bar, since
 * they are passed at construction. rebuild is called to refresh the bar after Nav or the streak
 * changes.
 */
#include "core/clock.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "kit/pictures/sticker.h"
#include "kit/text/text_paint.h"
#include "shell/sidebar.h"
#include "support/page_test.h"

#include <QApplication>

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

class SidebarTest : public test::PageTest
{
protected:
    // Uses a fixed clock, 9:00 on 2025-06-15, for the base page fixture.
    SidebarTest() : PageTest(QDateTime(QDate(2025, 6, 15), QTime(9, 0))) {}

    ShellSlots parts;
    // Counts calls of the chat-toggle callback handed to every bar.
    int chatToggles = 0;

    std::unique_ptr<Sidebar> make()
    {
        // The bar is sized to its own width and shown, so its children get real geometry for the
        // layout and click tests.
        auto bar = std::make_unique<Sidebar>(context, parts, [this] { ++chatToggles; });
        bar->resize(Sidebar::width, 800);
        bar->show();
        return bar;
    }
};

// Collects the labels of every selected entry, settings included, so a case fails when none or
// more than one is selected.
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
    // Training and food have no entry of their own and select Week; settings selects only its own
    // entry.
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
    // Starts from the month page, a February date and the food layer, so the checks below can tell
    // what the clicks keep.
    nav.go(Screen::month, QDate(2025, 2, 3), Layer::food);
    // Index 2 is the Year entry, in the order Week, Month, Year, Trends.
    QTest::mouseClick(bar->pageEntries()[2], Qt::LeftButton);
    EXPECT_EQ(nav.screen(), Screen::year);
    QTest::mouseClick(bar->settingsEntry(), Qt::LeftButton);
    EXPECT_EQ(nav.screen(), Screen::settings);

    // The streak card opens the year page with the training layer and keeps the date set above.
    QTest::mouseClick(bar->streakCard(), Qt::LeftButton);
    EXPECT_EQ(nav.screen(), Screen::year);
    EXPECT_EQ(nav.layer(), Layer::training);
    EXPECT_EQ(nav.date(), QDate(2025, 2, 3)) << "the selected date stays";
    EXPECT_EQ(bar->pageEntries()[0]->label(), QStringLiteral("Week"));
}

TEST_F(SidebarTest, StreakCardCountsDays)
{
    StreakCount shown;
    // The lambda captures shown by reference, so changing it and rebuilding feeds the bar a new
    // count.
    parts.streak = [&](Store &) { return shown; };
    auto bar = make();
    // StreakCount holds the best run first and the current run second: {7, 1} reads "1 day" with
    // best 7. The singular is used only for one, and zeros are still shown.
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
    // The bar reads the pending flag from the slot and is told to re-read it through the notifier;
    // the dot follows each notify both on and off.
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
    // The factory checks what the bar asks for and then calls onTap at once, so a toggle count of
    // 1 shows the bar wired the tap to its chat callback.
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
    // The bar sets the shortcut as the tooltip on the widget the factory returned.
    EXPECT_EQ(button->toolTip(), QStringLiteral("Ctrl+J"));
    EXPECT_EQ(chatToggles, 1);
}

TEST_F(SidebarTest, LongStreakCaptionStaysInsideTheCard)
{
    parts.streak = [](Store &) { return StreakCount{12, 3}; };
    auto bar = make();
    bar->rebuild();
    QApplication::processEvents();
    TextLabel *best = nullptr;
    // Finds the caption label by its text, then swaps in a long Japanese caption to force
    // wrapping.
    for (TextLabel *label : bar->findChildren<TextLabel *>())
        if (label->text() == bar->bestText())
            best = label;
    ASSERT_NE(best, nullptr);
    best->setText(QStringLiteral("トレーニング連続記録 · 最長 12 · とても長い説明の文"));
    QApplication::processEvents();
    // The label's parent is taken as its text column and the grandparent as the card. The label
    // must end inside its parent, the parent must fit in the card, and the label must be tall
    // enough for the measured wrapped text.
    const QWidget *card = best->parentWidget()->parentWidget();
    EXPECT_LE(best->geometry().right(), best->parentWidget()->width());
    EXPECT_LE(best->parentWidget()->width(), card->width());
    EXPECT_GE(best->height(), int(measureText(best->text(), best->style(), best->width(), best->options()).height()));
}

TEST_F(SidebarTest, TheTiltedStreakCardTakesTheColumnsFullWidth)
{
    auto bar = make();
    // A bar wider than Sidebar::width, to check that the card follows the column width.
    bar->resize(240, 860);
    bar->show();
    QApplication::processEvents();
    Sticker *card = nullptr;
    for (QWidget *w : bar->findChildren<QWidget *>())
        if (auto *s = dynamic_cast<Sticker *>(w))
            card = s;
    ASSERT_NE(card, nullptr);
    const QRect entry = bar->pageEntries().front()->geometry();
    // cardRect is in the sticker's coordinates, so it is moved by the sticker's position in the
    // bar before comparing it with the first entry's geometry. The tilted card's drawn rectangle
    // must line up exactly with the entry's left edge and width.
    const QRectF shown = card->cardRect().translated(card->mapTo(bar.get(), QPoint(0, 0)));
    EXPECT_DOUBLE_EQ(shown.left(), entry.left());
    EXPECT_DOUBLE_EQ(shown.width(), entry.width());
}
