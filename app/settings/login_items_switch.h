#pragma once
// The "Open at login" switch: keeps Settings.openAtLogin and the platform's
// registration in step.
#include <QString>
#include <optional>

namespace ovrin {

class LoginItems;
class Settings;

class LoginSwitch
{
public:
    LoginSwitch(Settings &settings, LoginItems &items, QString program);
    // Moves the setting at once, then registers or removes the program; on
    // failure the setting goes back and error() says what failed.
    void set(bool on);
    // Takes the registration's real state into the setting; a failed read changes nothing.
    void sync();
    const std::optional<QString> &error() const { return failure; }

private:
    void setUp();
    Settings &settings;
    LoginItems &items;
    QString program;
    std::optional<QString> failure;
};

} // namespace ovrin
