#pragma once

#include "shell/nav.h"

#include <QDate>
#include <Qt>
#include <optional>

namespace ovrin {

// What the shell's keys do.
enum class ShortcutAction { back, forward, today, week, month, year, trends, settings, close, chat, quit };

// The action of a key pressed with these modifiers: Control and no other
// modifier, main-row digits only (not the keypad); none for anything else.
std::optional<ShortcutAction> shortcutFor(int key, Qt::KeyboardModifiers modifiers);

// The month page's step: the 1st of the month before or after d's month, or
// today when that month is the current one.
QDate monthStep(const QDate &d, int direction, const QDate &today);

// The date one step (direction −1 or +1) from d on the given screen.
QDate stepDate(Screen screen, const QDate &d, int direction, const QDate &today);

// What the shell gives the keys beyond Nav.
struct ShortcutTargets
{
    std::function<void()> close;
    std::function<void()> toggleChat;
    std::function<void()> quit;
};

// Runs the action against nav and the targets.
void runShortcut(ShortcutAction action, Nav &nav, const ShortcutTargets &targets);

} // namespace ovrin
