/*
 * Runs the ovrin-server command line: it parses the options, then either manages accounts on the
 * opened store (add, remove, list) or serves it. The command and, when serving, the serving
 * options are checked before the store opens, so a usage mistake exits 2 without touching any
 * data. Serving takes a file lock for an SQLite store, prints a first-account hint when the store
 * is empty, starts the Server and hands it to the caller's Serve, whose result becomes the exit
 * code. Store, lock and listening failures exit 1.
 */
#include "program.h"

#include "core/clock.h"
#include "journal/look/email_address.h"
#include "server/account_email.h"
#include "server/api.h"
#include "server/credentials.h"
#include "server/server.h"
#include "server/storage.h"
#include "server/store_lock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>
#include <optional>

namespace ovrin::server {

namespace {

// The option wins over the environment variable; with neither, the result is empty and is left to
// openStorage and sqlitePath to read.
QString databaseOf(const QCommandLineParser &p)
{
    if (p.isSet(QStringLiteral("database")))
        return p.value(QStringLiteral("database"));
    return qEnvironmentVariable(Program::kDatabaseVariable);
}

// How the operator names the data folder in the printed commands.
QString quoted(const QString &path)
{
    // Only a space triggers the quotes; a path with other shell characters is printed as it
    // stands.
    return path.contains(u' ') ? u'"' + path + u'"' : path;
}

// Returns 2 for input the operator must correct, 1 when the address already has an account, and 0
// once it is added. The address is checked before the password is read, so a bad address costs no
// typing.
int addUser(Storage &store, const QString &typed, QTextStream &in, QTextStream &out, QTextStream &err,
            const std::function<void(bool)> &hideTyping)
{
    const AccountEmail checked = AccountEmail::of(typed);
    const QString email = checked.normal;
    if (email.isEmpty()) {
        err << "\"" << typed << "\" is not an e-mail address.\n";
        return 2;
    }
    // An address that normalises but could pass for another is refused, not stored; shownEmail
    // makes its hidden characters visible in the message.
    if (!checked.safe) {
        err << "\"" << shownEmail(email) << "\" holds invisible or direction characters, or letters that pass for "
               "others; it could read as someone else's address.\n";
        return 2;
    }
    // The prompt goes to err so that out carries only the result, and hideTyping wraps just the
    // one readLine.
    if (hideTyping) {
        err << "Password for " << email << ": " << Qt::flush;
        hideTyping(true);
    }
    QString password = in.readLine();
    if (hideTyping) {
        hideTyping(false);
        err << "\n";
    }
    // A password piped from a file with CRLF line endings keeps its carriage return after
    // readLine; dropping it makes the stored hash match what was typed.
    if (password.endsWith(u'\r'))
        password.chop(1);
    if (password.size() < Api::kMinPasswordChars) {
        err << "A password needs at least " << Api::kMinPasswordChars
            << " characters; give it as one line on standard input.\n";
        return 2;
    }
    // An empty result means the address is taken. Only the hash is stored, stamped with the system
    // clock in milliseconds.
    if (!store.createAccount(email, credentials::hashPassword(password), Clock::system().nowMs())) {
        err << email << " already has an account.\n";
        return 1;
    }
    out << "Added " << email << ".\n";
    return 0;
}

// An address that normalises to empty counts as missing without a lookup, and the message echoes
// what was typed rather than the normal form.
int removeUser(Storage &store, const QString &typed, QTextStream &out, QTextStream &err)
{
    const QString email = AccountEmail::of(typed).normal;
    const std::optional<Account> account = email.isEmpty() ? std::nullopt : store.accountByEmail(email);
    if (!account) {
        err << "There is no account " << typed << ".\n";
        return 1;
    }
    // The boolean result is not checked: success is printed once the lookup has found the account.
    store.removeAccount(account->id);
    out << "Removed " << email << " with its devices and rows.\n";
    return 0;
}

int listUsers(Storage &store, QTextStream &out)
{
    // Each account costs two more store calls (devices and usage), so N accounts take 2N+1 calls;
    // the date shown is the UTC day of creation.
    for (const Account &a : store.accounts())
        // An address made before addresses were checked may hide a direction
        // change or a look-alike letter: the operator sees what it holds.
        out << shownEmail(a.email) << "  created " << QDateTime::fromMSecsSinceEpoch(a.created, Qt::UTC).date().toString(Qt::ISODate)
            << "  devices " << store.devices(a.id).size() << "  rows " << store.usage(a.id).rows << "\n";
    return 0;
}

// Where this copy's guide is: its manual page when installed beside it (a
// package, `cmake --install`), else the README of the source tree it was built in.
QString guide()
{
    // The manual is looked for relative to the running binary, as ../share beside a bin folder;
    // only whether the file exists is checked.
    const QDir bin(QCoreApplication::applicationDirPath());
    if (QFileInfo::exists(bin.filePath(QStringLiteral("../share/man/man1/ovrin-server.1.gz"))))
        return QStringLiteral("man ovrin-server");
    return QStringLiteral("\"Running your own Ovrin server\" in the source tree's README.md");
}

} // namespace

QString Program::defaultDataDir()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("ovrin-server"));
}

int Program::run(const QStringList &arguments, QTextStream &in, QTextStream &out, QTextStream &err, const Serve &serve,
                 const std::function<void(bool)> &hideTyping)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("The self-hosted Ovrin service: sync, sign-in and accounts."));
    p.addOptions({
        {QStringLiteral("data"), QStringLiteral("The data folder (default: %1).").arg(defaultDataDir()), QStringLiteral("DIR")},
        {QStringLiteral("port"), QStringLiteral("The port to serve on (default: %1; 0: one the system picks, printed at start).").arg(kDefaultPort), QStringLiteral("PORT")},
        {QStringLiteral("listen"), QStringLiteral("The address to serve on (default: 127.0.0.1)."), QStringLiteral("ADDR")},
        {QStringLiteral("database"),
         QStringLiteral("postgresql://… to use PostgreSQL, or sqlite:PATH (default: the SQLite file in the data folder; "
                        "also read from %1).")
             .arg(QString::fromLatin1(kDatabaseVariable)),
         QStringLiteral("URL")},
        {QStringLiteral("open-registration"), QStringLiteral("Let anyone create an account on the sign-in page.")},
        {QStringLiteral("tls-cert"), QStringLiteral("Serve HTTPS with this PEM certificate (chain)."), QStringLiteral("FILE")},
        {QStringLiteral("tls-key"), QStringLiteral("The PEM private key of --tls-cert."), QStringLiteral("FILE")},
        {QStringLiteral("max-connections"),
         QStringLiteral("Connections for requests at once (default: %1); a tenth of them are kept for signed-in devices.")
             .arg(ServerLimits{}.connections),
         QStringLiteral("N")},
        {QStringLiteral("max-live-sockets"),
         QStringLiteral("Live sockets of signed-in devices at once, apart from the connections (default: %1). Both caps "
                        "are kept below the limit on open files.")
             .arg(ServerLimits{}.liveSockets),
         QStringLiteral("N")},
    });
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("command"), QStringLiteral("add-user EMAIL | remove-user EMAIL | list-users"));
    // QCommandLineParser expects the program name first, so one is put before the given arguments.
    if (!p.parse(QStringList{QStringLiteral("ovrin-server")} + arguments)) {
        err << p.errorText() << "\n";
        return 2;
    }
    // Help is answered before the command is checked, so any command given with --help only prints
    // the text.
    if (p.isSet(QStringLiteral("help"))) {
        out << p.helpText();
        return 0;
    }
    const QStringList command = p.positionalArguments();
    const QString name = command.value(0);
    const bool serving = command.isEmpty();
    // No positional argument means serve. add-user and remove-user take exactly one EMAIL and
    // list-users none; anything else exits 2 before the store opens.
    if (!serving && !((name == QLatin1String("add-user") || name == QLatin1String("remove-user")) && command.size() == 2)
        && !(name == QLatin1String("list-users") && command.size() == 1)) {
        err << "Unknown command \"" << command.join(u' ') << "\". Commands: add-user EMAIL, remove-user EMAIL, list-users.\n";
        return 2;
    }

    ServerOptions options;
    // Serving options are read only when serving; a command accepts them and ignores them.
    if (serving) {
        bool ok = true;
        // Both "--port abc" (ok false) and "--port 70000" (out of range) exit 2, while 0 passes
        // and leaves the choice to the system.
        const int port = p.isSet(QStringLiteral("port")) ? p.value(QStringLiteral("port")).toInt(&ok) : kDefaultPort;
        if (!ok || port < 0 || port > 65535) {
            err << "--port takes a number from 1 to 65535 (0: one the system picks).\n";
            return 2;
        }
        options.port = static_cast<quint16>(port);
        if (p.isSet(QStringLiteral("listen"))) {
            // QHostAddress takes only literal addresses, so a host name gives a null address and
            // exits 2.
            options.address = QHostAddress(p.value(QStringLiteral("listen")));
            if (options.address.isNull()) {
                err << "--listen takes an IP address, such as 127.0.0.1, 0.0.0.0 or ::.\n";
                return 2;
            }
        }
        options.tlsCert = p.value(QStringLiteral("tls-cert"));
        options.tlsKey = p.value(QStringLiteral("tls-key"));
        // One of the two without the other is an error; both empty means plain HTTP.
        if (options.tlsCert.isEmpty() != options.tlsKey.isEmpty()) {
            err << "--tls-cert and --tls-key go together.\n";
            return 2;
        }
        options.api.openRegistration = p.isSet(QStringLiteral("open-registration"));
        // Each pair points at the ServerLimits field it sets, so one loop checks both caps alike;
        // for example, "--max-live-sockets 0" exits 2. Caps that are not given keep the defaults
        // shown in the help.
        for (const auto &[name, cap] : {std::pair{QStringLiteral("max-connections"), &options.limits.connections},
                                        std::pair{QStringLiteral("max-live-sockets"), &options.limits.liveSockets}}) {
            if (!p.isSet(name))
                continue;
            const int n = p.value(name).toInt(&ok);
            if (!ok || n < 1 || n > kMostCap) {
                err << "--" << name << " takes a number from 1 to " << kMostCap << ".\n";
                return 2;
            }
            *cap = n;
        }
    }

    // The data folder is resolved for commands too, since the lock file and the first-account hint
    // use it.
    const QString dataDir = p.isSet(QStringLiteral("data")) ? p.value(QStringLiteral("data")) : defaultDataDir();
    std::unique_ptr<Storage> store;
    try {
        // A StorageError from opening exits 1 with its message; the store then serves either the
        // command or the server below.
        store = openStorage(databaseOf(p), dataDir);
    } catch (const StorageError &e) {
        err << "ovrin-server: " << QString::fromUtf8(e.what()) << "\n";
        return 1;
    }

    // Store failures during a command, or while starting to serve, also exit 1; other exceptions
    // pass on to the caller.
    try {
        if (name == QLatin1String("add-user"))
            return addUser(*store, command[1], in, out, err, hideTyping);
        if (name == QLatin1String("remove-user"))
            return removeUser(*store, command[1], out, err);
        if (name == QLatin1String("list-users"))
            return listUsers(*store, out);

        // One serving process per SQLite file: a second would miss the first one's live notices.
        std::optional<StoreLock> lock;
        // sqlitePath is empty unless the store is an SQLite file, so only such stores take the
        // lock. The optional keeps the lock held until this block ends, after serve returns.
        if (const QString file = sqlitePath(databaseOf(p), dataDir); !file.isEmpty()) {
            lock.emplace(file);
            switch (lock->take()) {
            case StoreLock::Result::taken:
                break;
            case StoreLock::Result::heldElsewhere:
                err << "ovrin-server: another ovrin-server already serves " << QDir::toNativeSeparators(file)
                    << ". Stop it first, or give this one its own --data folder.\n";
                return 1;
            case StoreLock::Result::unavailable:
                err << "ovrin-server: cannot make the lock file " << QDir::toNativeSeparators(lock->file()) << ": "
                    << lock->why() << "\n";
                return 1;
            }
        }
        // Shown only when serving an empty store, before listening, so it appears ahead of the
        // serving line.
        if (store->accounts().empty()) {
            // Run by systemd as a user of its own (the packaged service), the
            // command works only as that user.
            const QString user = qEnvironmentVariable("USER");
            // systemd sets INVOCATION_ID for the units it starts; with a non-root USER, the hint
            // prefixes "sudo -u USER" so that the command runs as the service's user.
            const bool service = !qEnvironmentVariable("INVOCATION_ID").isEmpty() && !user.isEmpty()
                                 && user != QLatin1String("root");
            out << "No accounts yet. Add the first one (it reads the password from standard input):\n"
                << "  " << (service ? QStringLiteral("sudo -u %1 ").arg(user) : QString())
                << "ovrin-server --data " << quoted(QDir::toNativeSeparators(dataDir))
                << (p.isSet(QStringLiteral("database")) ? " --database <the same URL>" : "") << " add-user you@example.com\n"
                << "TLS, a reverse proxy and PostgreSQL: " << guide() << ".\n";
        }
        // Server holds the store by reference; the store is declared earlier in this function, so
        // it outlives the server.
        Server server(*store, Clock::system(), options);
        if (!server.listen()) {
            err << "ovrin-server: " << server.failure() << "\n";
            return 1;
        }
        const QString host = options.address.protocol() == QAbstractSocket::IPv6Protocol
                                 ? u'[' + options.address.toString() + u']'
                                 : options.address.toString();
        // server.port() is the bound port, so with --port 0 this line shows the one the system
        // picked. It is flushed at once, before serve takes over.
        out << "ovrin-server serves " << (options.tlsCert.isEmpty() ? "http" : "https") << "://" << host << ":"
            << server.port() << " (data: " << QDir::toNativeSeparators(dataDir) << ")\n"
            << Qt::flush;
        // The Server is destroyed before the lock when this returns, because it was declared after
        // the lock.
        return serve(server);
    } catch (const StorageError &e) {
        err << "ovrin-server: " << QString::fromUtf8(e.what()) << "\n";
        return 1;
    }
}

} // namespace ovrin::server
