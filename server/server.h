#pragma once

#include "server/api.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace ovrin {
class Clock;
class Timer;
}

namespace ovrin::server {

class LiveHub;

// What one connection may take of the server, held while a request arrives.
struct ServerLimits
{
    int headerBytes = 16 * 1024;     // a request's head: line and fields
    qint64 idleMs = 120'000;         // a kept connection waiting for its next request
    qint64 headerMs = 10'000;        // a head, from its first byte to its end; a new connection's first byte
    qint64 bodyMs = 30'000;          // a body, and more time for a large one ...
    qint64 bodyBytesPerSecond = 64 * 1024; // ... at this rate
    qint64 handshakeMs = 10'000;     // a TLS or WebSocket handshake
    qint64 writeMs = 60'000;         // an answer, and more time for a large one at the same rate
    qint64 stallMs = 10'000;         // a body or an answer going nowhere: its peer took or sent nothing for so long
    // Connections for requests at once, and live sockets at once apart from
    // them, so that held live sockets never shut requests out; together kept
    // some way below the descriptor limit.
    int connections = 10'000;
    int liveSockets = 10'000;
    // Of the connections, this share (1/n) is kept for devices: once the rest
    // are taken, a new connection is served only if its request carries a
    // device's token.
    int deviceShareOf = 10;
    // From one client at once: an IPv4 address or IPv6 /64 holds `perAddress`
    // connections, its /56 and /48 at most 1/n of them all (never fewer than
    // the narrower network), so that a home's or a site's many /64s do not add up to the whole.
    int perAddress = 64;
    int share56Of = 16;
    int share48Of = 4;
    bool perLoopback = false;        // counted where a reverse proxy on this machine brings every client from one
    // New TLS handshakes a second from an IPv4 address or IPv6 /64, twice as
    // many from its /56 and four times from its /48, each with a burst of
    // twice its rate; past them the connection is closed unread.
    int handshakesPerSecond = 50;
    int queuedCalls = 256;           // calls waiting for a worker; more are answered 503
    int pushesInFlight = 256;        // pushes read and not yet answered, waiting for a worker or their
                                     // commit (which holds no worker); more are answered 503
    int livePerAccount = 32;         // live sockets of one account
    // Memory for what is on its way: the bodies of large requests being read
    // or served (of which one account holds at most its share), and answers
    // being made or waiting for their readers. Past any, a request is answered
    // 503 with Retry-After.
    qint64 bodyBytes = 128LL * 1024 * 1024;
    qint64 bodyBytesPerAccount = 32LL * 1024 * 1024;
    qint64 answerBytes = 128LL * 1024 * 1024;
};

struct ServerOptions
{
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 0;          // 0: one the system picks
    QString tlsCert;           // PEM files; both or neither
    QString tlsKey;
    ApiOptions api;
    int workers = 16;          // threads for the calls; the store decides how many run at once
    int ioThreads = 2;         // threads for the connections
    ServerLimits limits;
    // Where a connection is taken to come from, given where it does: tests
    // stand for peers elsewhere with it. Unset, the peer's own address.
    std::function<QHostAddress(const QHostAddress &)> peerAs;
};

// The HTTP and WebSocket front of the service, on Boost.Beast: connections
// on a few threads of their own, calls to the Api on a bounded pool of
// workers, every limit held while a request arrives. Answers go out in the
// order of their requests. One log line per request: time, address, method,
// path (never the query), status, duration, sizes and the account number;
// never a token, password, e-mail or row text.
class Server : public QObject
{
    Q_OBJECT
public:
    Server(Storage &store, Clock &clock, ServerOptions options, QObject *parent = nullptr);
    ~Server() override;

    // Starts taking connections. False, with `failure` set, when the address,
    // port or TLS files are no good.
    bool listen();
    quint16 port() const { return boundPort; }
    const QString &failure() const { return why; }

    // Takes no new connections, lets the calls in flight finish and their
    // answers go out, closes the live sockets, then calls `done` on this
    // object's thread (at the latest after kShutdownMs).
    void shutdown(std::function<void()> done);
    static constexpr qint64 kShutdownMs = 10'000;
    // How often the store is asked for changes other processes made, where it is not told of them.
    static constexpr qint64 kPollChangesMs = 2'000;

    LiveHub &live();
    // Where the log lines go, on this object's thread: standard error unless set.
    std::function<void(const QString &)> log;

    struct Engine;

private:
    void finishShutdown();
    void checkShutdown();
    void endShutdown();

    Clock &clock;
    Storage *storeOf = nullptr;
    std::unique_ptr<Engine> engine;
    quint16 boundPort = 0;
    QString why;
    bool closing = false;
    std::unique_ptr<Timer> deadline;
    std::unique_ptr<Timer> changes;
    std::function<void()> stopped;
};

} // namespace ovrin::server
