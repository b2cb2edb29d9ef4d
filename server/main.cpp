// ovrin-server: the self-hosted Ovrin service. See program.h for the command line.

#include "server/program.h"
#include "server/server.h"
#include "server/storage.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

int stopPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: the event loop reads the byte.
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &byte, 1);
}

void hideTyping(bool hide)
{
    termios t{};
    if (tcgetattr(STDIN_FILENO, &t) != 0)
        return;
    if (hide)
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    else
        t.c_lflag |= ECHO;
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

} // namespace

int main(int argc, char *argv[])
{
    // Every live socket holds a descriptor, and the usual soft limit of 1024
    // would cap the devices one process serves; the hard limit stays the
    // operator's. Raised first: the server sizes its connection cap by it.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // Nothing here reads SQLite's memory statistics, and a writer waiting on
    // a reader's lookup for their mutex is a writer not writing.
    ovrin::server::setUpSqlite();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ovrin-server"));
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);

    auto serve = [&](ovrin::server::Server &server) {
        // SIGTERM and SIGINT finish the requests in flight, close the sockets, then end.
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, stopPipe) != 0) {
            err << "ovrin-server: cannot set up signal handling\n";
            return 1;
        }
        QSocketNotifier stop(stopPipe[0], QSocketNotifier::Read);
        QObject::connect(&stop, &QSocketNotifier::activated, &app, [&] {
            char byte;
            [[maybe_unused]] const ssize_t n = ::read(stopPipe[0], &byte, 1);
            stop.setEnabled(false);
            server.shutdown([&] { app.quit(); });
        });
        struct sigaction action{};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        ::signal(SIGPIPE, SIG_IGN);
        return app.exec();
    };
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return ovrin::server::Program::run(arguments, in, out, err, serve,
                                       isatty(STDIN_FILENO) ? std::function<void(bool)>(hideTyping)
                                                            : std::function<void(bool)>());
}
