#include "journal/sync/loopback_peer.h"
#include "support/wait_for.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ovrin;
using namespace ovrin::test;

namespace {

constexpr uid_t kNobody = 65534;

// A program of the user `uid` connected to `port` from a socket of `family`
// (an IPv6 one reaches 127.0.0.1 as ::ffff:127.0.0.1), holding the
// connection until the test lets it go.
class Caller
{
public:
    Caller(uid_t uid, int family, quint16 port)
    {
        int release[2];
        if (pipe(release) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            // Only plain system calls here: the test program has threads.
            close(release[1]);
            if (uid != geteuid() && (setgid(uid) != 0 || setuid(uid) != 0))
                _exit(2);
            const int s = socket(family, SOCK_STREAM, 0);
            int connected = -1;
            if (family == AF_INET) {
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = htons(port);
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                connected = connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to);
            } else {
                sockaddr_in6 to{};
                to.sin6_family = AF_INET6;
                to.sin6_port = htons(port);
                to.sin6_addr.s6_addr[10] = to.sin6_addr.s6_addr[11] = 0xff;
                to.sin6_addr.s6_addr[12] = 127;
                to.sin6_addr.s6_addr[15] = 1;
                connected = connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to);
            }
            char byte;
            (void)!read(release[0], &byte, 1);
            _exit(connected == 0 ? 0 : 3);
        }
        close(release[0]);
        letGo = release[1];
    }
    ~Caller()
    {
        if (letGo >= 0)
            close(letGo);
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    }

private:
    pid_t pid = -1;
    int letGo = -1;
};

// Every user of the computer reaches the loopback address; the kernel's
// tables say whose program a connection comes from, over either family.
TEST(LoopbackPeer, TheKernelSaysWhoseProgramCalled)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const auto whoseIs = [&](uid_t uid, int family) {
        Caller caller(uid, family, server.serverPort());
        if (!waitFor([&] { return server.hasPendingConnections(); }))
            return PeerUser::unknown;
        std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
        return loopbackPeerUser(*accepted);
    };
    EXPECT_EQ(whoseIs(geteuid(), AF_INET), PeerUser::mine);
    EXPECT_EQ(whoseIs(geteuid(), AF_INET6), PeerUser::mine);
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to call as another user";
    EXPECT_EQ(whoseIs(kNobody, AF_INET), PeerUser::other);
    EXPECT_EQ(whoseIs(kNobody, AF_INET6), PeerUser::other);
}

} // namespace
