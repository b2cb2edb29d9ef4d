/*
 * Tests the keyboard shortcut layer. shortcutFor maps a key and its modifiers to an action,
 * stepDate says where back and forward land on each screen relative to today, and runShortcut
 * applies an action either to a Nav or to the shell callbacks in ShortcutTargets. The cases are
 * tables checked in a loop, with the key or screen printed when a case fails.
 */
#include "core/clock.h"
#include "shell/shortcuts.h"

#include <gtest/gtest.h>

using namespace ovrin;

TEST(Shortcuts, OnlyControlAloneCounts)
{
    // Control must be the only modifier, except that GroupSwitch (reported for AltGr) may come
    // with it. Control with Shift, Alt, Meta or the keypad flag gives no action, as do a bare
    // bracket, AltGr alone and the unmapped Ctrl+5.
    struct Case
    {
        int key;
        Qt::KeyboardModifiers mods;
        std::optional<ShortcutAction> want;
    } cases[] = {
        {Qt::Key_BracketRight, Qt::ControlModifier, ShortcutAction::forward},
        {Qt::Key_BracketLeft, Qt::ControlModifier, ShortcutAction::back},
        {Qt::Key_T, Qt::ControlModifier, ShortcutAction::today},
        {Qt::Key_1, Qt::ControlModifier, ShortcutAction::week},
        {Qt::Key_4, Qt::ControlModifier, ShortcutAction::trends},
        {Qt::Key_Comma, Qt::ControlModifier, ShortcutAction::settings},
        {Qt::Key_W, Qt::ControlModifier, ShortcutAction::close},
        {Qt::Key_J, Qt::ControlModifier, ShortcutAction::chat},
        {Qt::Key_Q, Qt::ControlModifier, ShortcutAction::quit},
        {Qt::Key_BracketRight, Qt::ControlModifier | Qt::ShiftModifier, std::nullopt},
        // Brackets made with AltGr (German: AltGr+8, AltGr+9), as X reports them.
        {Qt::Key_BracketLeft, Qt::ControlModifier | Qt::GroupSwitchModifier, ShortcutAction::back},
        {Qt::Key_BracketRight, Qt::ControlModifier | Qt::GroupSwitchModifier, ShortcutAction::forward},
        {Qt::Key_BracketRight, Qt::GroupSwitchModifier, std::nullopt},
        {Qt::Key_1, Qt::ControlModifier | Qt::AltModifier, std::nullopt},
        {Qt::Key_1, Qt::ControlModifier | Qt::MetaModifier, std::nullopt},
        {Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier, std::nullopt},
        {Qt::Key_BracketRight, Qt::NoModifier, std::nullopt},
        {Qt::Key_5, Qt::ControlModifier, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shortcutFor(c.key, c.mods), c.want) << c.key << " " << int(c.mods);
}

TEST(Shortcuts, StepsByPage)
{
    // Today is fixed so that month cases reaching the current month can land on it.
    const QDate today(2025, 6, 15);
    // Week and settings move 7 days. A month step goes to the 1st of the next or previous month,
    // but onto today when that month holds today: 2025-05-10 forward and 2025-07-31 back both give
    // 2025-06-15. Year steps keep the month at day 1 (2024-02-29 back gives 2023-02-01), trends
    // move 84 days (March 5 to May 28), and training and food move one day.
    struct Case
    {
        Screen screen;
        QDate from;
        int direction;
        QDate want;
    } cases[] = {
        {Screen::week, {2025, 3, 5}, 1, {2025, 3, 12}},
        {Screen::settings, {2025, 3, 5}, -1, {2025, 2, 26}},
        {Screen::month, {2025, 5, 10}, 1, today},
        {Screen::month, today, 1, {2025, 7, 1}},
        {Screen::month, {2025, 1, 20}, -1, {2024, 12, 1}},
        {Screen::month, {2025, 12, 31}, 1, {2026, 1, 1}},
        {Screen::month, {2025, 7, 31}, -1, today},
        {Screen::year, {2025, 1, 31}, 1, {2026, 1, 1}},
        {Screen::year, {2024, 2, 29}, -1, {2023, 2, 1}},
        {Screen::trends, {2025, 3, 5}, 1, {2025, 5, 28}},
        {Screen::training, {2025, 3, 1}, -1, {2025, 2, 28}},
        {Screen::food, {2024, 12, 31}, 1, {2025, 1, 1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stepDate(c.screen, c.from, c.direction, today), c.want)
            << screenName(c.screen).toStdString() << " " << c.from.toString(Qt::ISODate).toStdString();
}

TEST(Shortcuts, RunAgainstNavAndTheShell)
{
    // Nav starts on the month page on 2025-05-10 with the food layer, a month before the clock's
    // today.
    ManualClock clock(QDateTime(QDate(2025, 6, 15), QTime(9, 0)));
    Nav nav(clock, {Screen::month, QDate(2025, 5, 10), Layer::food}, [](const QString &) {});
    QStringList called;
    ShortcutTargets targets{[&] { called << "close"; }, [&] { called << "chat"; }, [&] { called << "quit"; }};

    // The first forward enters June, which holds today, so it lands on June 15; the second goes on
    // to July 1.
    runShortcut(ShortcutAction::forward, nav, targets);
    EXPECT_EQ(nav.date(), QDate(2025, 6, 15));
    runShortcut(ShortcutAction::forward, nav, targets);
    EXPECT_EQ(nav.date(), QDate(2025, 7, 1));
    runShortcut(ShortcutAction::year, nav, targets);
    EXPECT_EQ(nav.screen(), Screen::year);
    EXPECT_EQ(nav.date(), QDate(2025, 7, 1)) << "page switches keep the date";
    EXPECT_EQ(nav.layer(), Layer::food) << "and the layer";
    // The today action resets only the date; the screen stays on year.
    runShortcut(ShortcutAction::today, nav, targets);
    EXPECT_EQ(nav.date(), QDate(2025, 6, 15));
    EXPECT_EQ(nav.screen(), Screen::year);

    // Actions that are not about the page go to the shell callbacks, each called once and in
    // order.
    for (auto a : {ShortcutAction::close, ShortcutAction::chat, ShortcutAction::quit})
        runShortcut(a, nav, targets);
    EXPECT_EQ(called, (QStringList{"close", "chat", "quit"}));
}
