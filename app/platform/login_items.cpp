/*
 * Implements LoginItems twice: once over a win::Registry, passing the entry's name and command to
 * the Run-key helpers, and once as an XDG autostart .desktop file in a chosen folder. system()
 * picks the registry on Windows and the desktop's autostart folder elsewhere. The autostart side
 * writes its entry in one atomic step and treats a missing file as disabled. It builds the Exec=
 * line with autostartExec, so query() can compare that line exactly.
 */
#include "platform/login_items.h"

#include "core/json.h"
#include "platform/win/login_registry.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>

namespace ovrin {
namespace {

class RegistryLoginItems : public LoginItems
{
public:
    explicit RegistryLoginItems(win::Registry &r) : reg(r) {}
    bool enable() override { return win::enableLogin(reg, name.toStdU16String(), command.toStdU16String()); }
    bool disable() override { return win::disableLogin(reg, name.toStdU16String()); }
    std::optional<bool> query() override
    {
        return win::queryLogin(reg, name.toStdU16String(), command.toStdU16String());
    }

private:
    win::Registry &reg;
};

class AutostartLoginItems : public LoginItems
{
public:
    explicit AutostartLoginItems(QString f) : folder(std::move(f)) {}

    bool enable() override
    {
        if (!QDir().mkpath(folder))
            return false;
        // Checked to the end: a short entry on a full disk is no entry.
        return writeFileAtomic(path(), entry().toUtf8());
    }

    bool disable() override
    {
        QFile file(path());
        // Removing an entry that is not there counts as success.
        return !file.exists() || file.remove();
    }

    std::optional<bool> query() override
    {
        QFile file(path());
        if (!file.exists())
            return false;
        // A file that exists but cannot be opened gives none, since whether it is enabled is then
        // unknown.
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // Only our own entry, untouched and not switched off by the desktop, counts.
        bool exec = false;
        const QString want = QStringLiteral("Exec=") + autostartExec(command);
        // Lines are trimmed and compared whole. A Hidden=true or GNOME-disabled line anywhere
        // returns false at once, even after a matching Exec= line.
        for (const QString &raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            const QString line = raw.trimmed();
            if (line == want)
                exec = true;
            else if (line == QLatin1String("Hidden=true") || line == QLatin1String("X-GNOME-Autostart-enabled=false"))
                return false;
        }
        return exec;
    }

private:
    QString path() const { return folder + QLatin1Char('/') + name + QStringLiteral(".desktop"); }
    QString entry() const
    {
        return QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nTerminal=false\n")
            .arg(name, autostartExec(command));
    }
    QString folder;
};

} // namespace

QString autostartExec(const QString &program)
{
    // Any one of these characters, the blank among them, makes the whole path quoted; a path with
    // none of them is returned as it is.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=%");
    bool quote = false;
    for (QChar c : program)
        quote = quote || reserved.contains(c);
    if (!quote)
        return program;
    QString out = QStringLiteral("\"");
    for (QChar c : program) {
        // Inside the quotes, each of these four gets two backslashes: one for the Exec quoting
        // rule and one because the key's value is itself an escaped string. For example, /opt/a$b
        // becomes "/opt/a\\$b".
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        // A percent sign is doubled, so /opt/50%/run becomes "/opt/50%%/run" and is not read as a
        // field code.
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        out += c;
    }
    return out + QLatin1Char('"');
}

std::unique_ptr<LoginItems> LoginItems::registry(win::Registry &registry)
{
    return std::make_unique<RegistryLoginItems>(registry);
}

std::unique_ptr<LoginItems> LoginItems::autostart(const QString &folder)
{
    return std::make_unique<AutostartLoginItems>(folder);
}

QString LoginItems::autostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

std::unique_ptr<LoginItems> LoginItems::system()
{
#ifdef _WIN32
    return registry(win::userRegistry());
#else
    return autostart(autostartFolder());
#endif
}

} // namespace ovrin
