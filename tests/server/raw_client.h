#pragma once

// A bare HTTP client over one TCP connection of 127.0.0.1, for what a
// well-behaved client never does: pipelining, unfinished requests, odd framing.

#include "support/wait_for.h"

#include <QByteArray>
#include <QList>
#include <future>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace ovrin::test {

struct RawAnswer
{
    int status = 0; // 0: the connection ended, or nothing came in time
    QByteArray head;
    QByteArray body;
    bool closes() const { return head.toLower().contains("\r\nconnection: close"); }
};

class RawClient
{
public:
    // `waitMs`: how long a read waits for the server before it counts as nothing.
    explicit RawClient(quint16 port, int waitMs = 5000)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval t{waitMs / 1000, (waitMs % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
    }
    ~RawClient() { ::close(fd); }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool send(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    // The next answer on the connection, whole.
    RawAnswer read()
    {
        RawAnswer a;
        qsizetype end;
        while ((end = pending.indexOf("\r\n\r\n")) < 0)
            if (!more())
                return a;
        a.head = pending.left(end + 4);
        pending.remove(0, end + 4);
        qsizetype length = 0;
        for (const QByteArray &line : a.head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        while (pending.size() < length)
            if (!more())
                return a;
        a.body = pending.left(length);
        pending.remove(0, length);
        a.status = a.head.mid(9, 3).toInt();
        return a;
    }

    // The next `n` bytes on the connection, as they come; fewer when it ends first.
    QByteArray take(qsizetype n)
    {
        while (pending.size() < n)
            if (!more())
                break;
        const QByteArray out = pending.left(n);
        pending.remove(0, out.size());
        return out;
    }

    // Whether the server ends the connection (rather than the wait running out first).
    bool endedByServer()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno == ECONNRESET))
                return true;
            if (n < 0)
                return false;
        }
    }

    // Whether bytes of the server wait to be read, without waiting for any.
    bool hasData()
    {
        if (!pending.isEmpty())
            return true;
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
    }

    bool connected = false;

private:
    bool more()
    {
        char buffer[16384];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        pending.append(buffer, n);
        return true;
    }

    int fd = -1;
    QByteArray pending;
};

// Runs `work` on a thread of its own while this one keeps its event loop
// going, as an in-process server needs; returns when the work is done.
template<class F>
void aside(F &&work, int timeoutMs = 60000)
{
    std::future<void> done = std::async(std::launch::async, std::forward<F>(work));
    waitFor([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, timeoutMs);
    done.get();
}

} // namespace ovrin::test
