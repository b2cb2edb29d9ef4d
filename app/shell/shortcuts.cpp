/*
 * Turns key presses into shell actions and carries them out. shortcutFor maps a key and its
 * modifiers to a ShortcutAction. runShortcut then either drives the Nav or calls one of the
 * shell's targets. For back and forward it asks stepDate for the date one step away on the shown
 * screen, and the month page's step comes from monthStep.
 */
#include "shell/shortcuts.h"

#include "core/clock.h"
#include "journal/rows/model.h"

namespace ovrin {

std::optional<ShortcutAction> shortcutFor(int key, Qt::KeyboardModifiers modifiers)
{
    // AltGr makes the key on layouts that put it on another level (the
    // brackets are AltGr+8 and AltGr+9 in German): it is part of the key, not
    // a modifier of its own. X reports it as GroupSwitch; Windows as Ctrl+Alt.
    if (key == Qt::Key_BracketLeft || key == Qt::Key_BracketRight) {
        // Only the bracket keys drop the AltGr bit; any other key that arrives with GroupSwitch
        // fails the Control-only test below.
        modifiers &= ~Qt::GroupSwitchModifier;
#ifdef Q_OS_WIN
        // On Windows, Ctrl+Alt on a bracket counts as Control alone, so it reaches back or
        // forward.
        if (modifiers == (Qt::ControlModifier | Qt::AltModifier))
            modifiers = Qt::ControlModifier;
#endif
    }
    // The keypad's digits carry KeypadModifier, so they fail this test too.
    if (modifiers != Qt::ControlModifier)
        return std::nullopt;
    switch (key) {
    case Qt::Key_BracketLeft: return ShortcutAction::back;
    case Qt::Key_BracketRight: return ShortcutAction::forward;
    case Qt::Key_T: return ShortcutAction::today;
    case Qt::Key_1: return ShortcutAction::week;
    case Qt::Key_2: return ShortcutAction::month;
    case Qt::Key_3: return ShortcutAction::year;
    case Qt::Key_4: return ShortcutAction::trends;
    case Qt::Key_Comma: return ShortcutAction::settings;
    case Qt::Key_W: return ShortcutAction::close;
    case Qt::Key_J: return ShortcutAction::chat;
    case Qt::Key_Q: return ShortcutAction::quit;
    default: return std::nullopt;
    }
}

QDate monthStep(const QDate &d, int direction, const QDate &today)
{
    // Example: with d in March and direction −1, the result is 1 February, or today itself when
    // today falls in February.
    const QDate first = QDate(d.year(), d.month(), 1).addMonths(direction);
    if (first.year() == today.year() && first.month() == today.month())
        return today;
    return first;
}

QDate stepDate(Screen screen, const QDate &d, int direction, const QDate &today)
{
    switch (screen) {
    case Screen::month: return monthStep(d, direction, today);
    // The same month one year over, on its 1st.
    case Screen::year: return QDate(d.year() + direction, d.month(), 1);
    // 84 days: twelve weeks per step.
    case Screen::trends: return addDays(d, 84 * direction);
    case Screen::training:
    case Screen::food: return addDays(d, direction);
    // Week and settings break out to the seven-day step below.
    case Screen::week:
    case Screen::settings: break;
    }
    return addDays(d, 7 * direction);
}

void runShortcut(ShortcutAction action, Nav &nav, const ShortcutTargets &targets)
{
    // Empty targets are skipped, so close, chat and quit do nothing when the shell leaves them
    // unset.
    const auto call = [](const std::function<void()> &f) {
        if (f)
            f();
    };
    switch (action) {
    case ShortcutAction::back:
    case ShortcutAction::forward:
        // Back steps by −1 and forward by +1; today comes from the Nav's clock.
        nav.setDate(stepDate(nav.screen(), nav.date(), action == ShortcutAction::back ? -1 : 1, nav.clock().today()));
        break;
    case ShortcutAction::today: nav.today(); break;
    case ShortcutAction::week: nav.go(Screen::week); break;
    case ShortcutAction::month: nav.go(Screen::month); break;
    case ShortcutAction::year: nav.go(Screen::year); break;
    case ShortcutAction::trends: nav.go(Screen::trends); break;
    case ShortcutAction::settings: nav.go(Screen::settings); break;
    case ShortcutAction::close: call(targets.close); break;
    case ShortcutAction::chat: call(targets.toggleChat); break;
    case ShortcutAction::quit: call(targets.quit); break;
    }
}

} // namespace ovrin
