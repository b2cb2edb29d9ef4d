#pragma once
// Starting the program when the user signs in: an XDG autostart entry on
// Linux, the user's Run registration on Windows. set() must come before the
// other calls, so the facility never acts without a name and a command.
#include <QString>
#include <memory>
#include <optional>

namespace ovrin {

namespace win {
class Registry;
}

class LoginItems
{
public:
    virtual ~LoginItems() = default;
    // The entry's name and the full path of the program it starts.
    void set(const QString &entryName, const QString &program)
    {
        name = entryName;
        command = program;
    }
    virtual bool enable() = 0;
    virtual bool disable() = 0;
    // Whether the program starts at login; none when that cannot be read.
    virtual std::optional<bool> query() = 0;

    // The platform's facility.
    static std::unique_ptr<LoginItems> system();
    // The registration rules over any registry (Windows, or an in-memory one in tests).
    static std::unique_ptr<LoginItems> registry(win::Registry &registry);
    // An autostart entry in `folder` (the desktop's is $XDG_CONFIG_HOME/autostart).
    static std::unique_ptr<LoginItems> autostart(const QString &folder);
    static QString autostartFolder();

protected:
    QString name;
    QString command;
};

// The Exec= value that runs `program` with no arguments, quoted as desktop
// entries need when the path holds a blank or a reserved character.
QString autostartExec(const QString &program);

} // namespace ovrin
