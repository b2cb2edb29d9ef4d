/*
 * Keeps the open-at-login setting and the platform registration in step: set() saves the new value
 * before asking the platform and puts it back if that fails, while sync() takes on whatever the
 * platform reports.
 */
#include "settings/login_items_switch.h"

#include "journal/settings/settings.h"
#include "l10n/l10n.h"
#include "platform/login_items.h"
#include "settings/settings_page_model.h"

namespace ovrin {

LoginSwitch::LoginSwitch(Settings &s, LoginItems &i, QString p) : settings(s), items(i), program(std::move(p)) {}

void LoginSwitch::setUp() { items.set(QStringLiteral("Ovrin"), program); }

void LoginSwitch::set(bool on)
{
    settings.openAtLogin = on;
    // Cleared before each attempt, so error() only ever describes the latest set() and a success
    // leaves it empty.
    failure.reset();
    saveSettings(settings);
    setUp();
    if (on ? items.enable() : items.disable())
        return;
    settings.openAtLogin = !on;
    saveSettings(settings);
    failure = on ? l10n().settingsLoginAddFailed() : l10n().settingsLoginRemoveFailed();
}

void LoginSwitch::sync()
{
    setUp();
    const std::optional<bool> on = items.query();
    if (!on || *on == settings.openAtLogin)
        return;
    settings.openAtLogin = *on;
    saveSettings(settings);
}

} // namespace ovrin
