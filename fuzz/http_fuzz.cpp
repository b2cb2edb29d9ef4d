// The HTTP front of the service, whole: the bytes go over a connection to a
// real server on a store of its own, which must answer or end the
// connection, never crash or hang. "@T" in the input stands for a device's
// token, so that the calls behind the sign-in are reached too.

#include "core/clock.h"
#include "server/credentials.h"
#include "server/server.h"
#include "server/storage.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using namespace ovrin;

namespace {

struct Service
{
    Service()
    {
        static int argc = 1;
        static char name[] = "http_fuzz";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
        store = server::openStorage(QString(), dir.path());
        const auto account = store->createAccount(QStringLiteral("fuzz@example.com"),
                                                  server::credentials::hashPassword(QStringLiteral("correct horse")),
                                                  clock.nowMs());
        token = server::credentials::newToken();
        store->addDevice(server::Device{server::credentials::newDeviceId(), account->id, QStringLiteral("fuzz"),
                                        clock.nowMs(), clock.nowMs()},
                         server::credentials::tokenHash(token));
        server::ServerOptions options;
        options.workers = 2;
        // A request left unfinished ends with the input; nothing should wait long.
        options.limits.headerMs = 2000;
        options.limits.bodyMs = 2000;
        options.limits.idleMs = 2000;
        server = std::make_unique<server::Server>(*store, clock, options);
        server->log = [](const QString &) {};
        if (!server->listen()) {
            std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server->failure()));
            std::abort();
        }
    }

    QTemporaryDir dir;
    SystemClock clock;
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<server::Storage> store;
    std::unique_ptr<server::Server> server;
    QByteArray token;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Service *service = new Service; // never destroyed: the process ends with the run
    if (size > 64 * 1024)
        return 0;
    QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    input.replace("@T", service->token);

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(service->server->port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // libFuzzer's own timers interrupt calls now and then: that is no finding.
    while (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0 && errno != EISCONN) {
        if (errno == EINTR || errno == EALREADY) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 1000);
            continue;
        }
        std::perror("connect");
        std::abort();
    }
    (void)::send(fd, input.constData(), static_cast<size_t>(input.size()), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    // The server has all there is: it answers what it can and ends the connection.
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::fprintf(stderr, "the server neither answered nor ended the connection\n");
            std::abort();
        }
    }
    ::close(fd);
    // The log lines and the hub's count are handed to this thread.
    QCoreApplication::processEvents();
    return 0;
}
