#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QTextStream;

namespace ovrin::server {

// The ovrin-server command line:
//   ovrin-server [--data DIR] [--port PORT] [--listen ADDR] [--database URL]
//                [--open-registration] [--tls-cert FILE --tls-key FILE]
//                [--max-connections N] [--max-live-sockets N]
//   ovrin-server [--data DIR] [--database URL] add-user EMAIL   (password: one line on standard input)
//   ovrin-server [--data DIR] [--database URL] remove-user EMAIL
//   ovrin-server [--data DIR] [--database URL] list-users
class Program
{
public:
    static constexpr quint16 kDefaultPort = 8750;
    // The most --max-connections and --max-live-sockets take: past any
    // descriptor limit, which holds them lower anyway.
    static constexpr int kMostCap = 1'000'000;
    // Read when --database is not given, so a password in the URL stays out of the process list.
    static constexpr const char *kDatabaseVariable = "OVRIN_SERVER_DATABASE";

    // What serving does once the server listens: run the event loop until a
    // stop signal, then shut down. Tests put their own.
    using Serve = std::function<int(class Server &server)>;

    // Runs the command line (arguments without the program name); returns the
    // exit code. `hideTyping`, when given, is called with true before the
    // password is read from a terminal and with false after.
    static int run(const QStringList &arguments, QTextStream &in, QTextStream &out, QTextStream &err,
                   const Serve &serve, const std::function<void(bool)> &hideTyping = {});

    // The folder --data defaults to: "ovrin-server" in the user's data folder.
    static QString defaultDataDir();
};

} // namespace ovrin::server
