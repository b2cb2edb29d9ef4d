// The HTTP front as the open network meets it: many kept connections and
// pipelined requests, the end of a connection, framing that could be read
// two ways, and every limit held while a request arrives.

#include "raw_client.h"
#include "server/live_hub.h"
#include "server_testing.h"

#include <QWebSocket>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

using namespace ovrin;
using namespace ovrin::test;

namespace {

QByteArray get(const QByteArray &target, const QByteArray &token = {}, const QByteArray &more = {})
{
    QByteArray r = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.isEmpty())
        r += "Authorization: Bearer " + token + "\r\n";
    return r + more + "\r\n";
}

QByteArray post(const QByteArray &target, const QByteArray &token, const QByteArray &body)
{
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token
           + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

class HttpFront : public ServerTest
{
protected:
    // Short limits, so that a test of one waits little.
    static server::ServerOptions quick()
    {
        server::ServerOptions o;
        o.limits.idleMs = 400;
        o.limits.headerMs = 400;
        o.limits.bodyMs = 400;
        o.limits.handshakeMs = 400;
        return o;
    }
};

// A few seconds by default; OVRIN_LOAD_SECONDS=60 for the long run.
TEST_P(HttpFront, ManyKeptConnectionsAndPipelinedRequestsAreAnsweredInOrder)
{
    constexpr int kClients = 64;
    const int seconds = qEnvironmentVariableIsSet("OVRIN_LOAD_SECONDS") ? std::max(1, qEnvironmentVariableIntValue("OVRIN_LOAD_SECONDS")) : 3;
    std::atomic<int> sent{0};
    std::vector<QByteArray> tokens;
    for (int i = 0; i < 8; ++i)
        tokens.push_back(device(account(QStringLiteral("user%1@example.com").arg(i))));
    std::atomic<int> answered{0};
    std::vector<std::string> faults(kClients);
    std::vector<std::thread> clients;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            const QByteArray &token = tokens[c % tokens.size()];
            RawClient client(server->port(), 20000);
            for (int round = 0; std::chrono::steady_clock::now() < until && faults[c].empty(); ++round) {
                // A push now and then: slower than the calls behind it, which must still wait their turn.
                const bool pushing = round % 10 == 0;
                const QByteArray row = dumpJson(Json{{"rows", Json::array({itemRow(QStringLiteral("c%1r%2").arg(c).arg(round),
                                                                                   stamp(round + 1), "x")})}});
                QByteArray burst = (pushing ? post("/v1/sync", token, row) : get("/v1/tokens", token)) + get("/v1/me", token)
                                   + get("/nowhere") + get("/auth/app?port=4242&state=s&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=S256");
                if (!client.send(burst)) {
                    faults[c] = "could not send";
                    break;
                }
                sent += 4;
                const std::vector<std::pair<int, QByteArray>> expected = {
                    {200, pushing ? "\"changed\"" : "\"tokens\""}, {200, "\"email\""}, {404, "\"error\""}, {200, "<form"}};
                for (const auto &[status, marker] : expected) {
                    const RawAnswer a = client.read();
                    if (a.status != status || !a.body.contains(marker)) {
                        faults[c] = QStringLiteral("round %1: %2 instead of %3 %4").arg(round).arg(a.status).arg(status)
                                        .arg(QString::fromLatin1(marker)).toStdString();
                        break;
                    }
                    ++answered;
                }
            }
        });
    }
    aside([&] {
        for (std::thread &t : clients)
            t.join();
    }, (seconds + 60) * 1000);
    for (int c = 0; c < kClients; ++c)
        EXPECT_EQ(faults[c], "") << "client " << c;
    EXPECT_GT(answered.load(), kClients * 4);
    EXPECT_EQ(answered.load(), sent.load());
}

// Stands for another device's live socket: notes whether the push's answer
// had reached its client when the notice came.
struct WatchingSocket : server::LiveSocket
{
    explicit WatchingSocket(RawClient &client) : client(client) {}
    void send(const std::string &) override
    {
        answeredFirst = client.hasData();
        ++said;
    }
    void ping() override {}
    void close(int, const std::string &) override {}
    void abort() override {}
    RawClient &client;
    std::atomic<bool> answeredFirst{false};
    std::atomic<int> said{0};
};

TEST_P(HttpFront, APushIsAnsweredBeforeItsNoticesGoOut)
{
    const qint64 alice = account(QStringLiteral("alice@example.com"));
    const QByteArray token = device(alice, QStringLiteral("desk"));
    RawClient client(server->port());
    auto laptop = std::make_shared<WatchingSocket>(client);
    ASSERT_TRUE(server->live().add(laptop, alice, QStringLiteral("laptop")));

    const QByteArray rows = dumpJson(Json{{"rows", Json::array({itemRow(QStringLiteral("r1"), stamp(1), "x")})}});
    ASSERT_TRUE(client.send(post("/v1/sync", token, rows)));
    ASSERT_TRUE(waitFor([&] { return laptop->said == 1; }));
    EXPECT_TRUE(laptop->answeredFirst);
    EXPECT_EQ(client.read().status, 200);
    server->live().drop(laptop.get());
}

TEST_P(HttpFront, AConnectionEndsWhenTheClientSaysSo)
{
    const QByteArray token = device(account(QStringLiteral("me@example.com")));
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"Connection: close", get("/v1/me", token, "Connection: close\r\n")},
        {"HTTP/1.0", "GET /v1/me HTTP/1.0\r\nAuthorization: Bearer " + token + "\r\n\r\n"},
    };
    const quint16 port = server->port();
    aside([&] {
        for (const auto &[what, request] : cases) {
            SCOPED_TRACE(what);
            RawClient client(port);
            ASSERT_TRUE(client.send(request));
            const RawAnswer a = client.read();
            EXPECT_EQ(a.status, 200);
            EXPECT_TRUE(a.body.contains("me@example.com"));
            EXPECT_TRUE(client.endedByServer());
        }
        // HTTP/1.0 that asks to keep the connection keeps it.
        RawClient kept(port);
        const QByteArray again = "GET /v1/me HTTP/1.0\r\nConnection: keep-alive\r\nAuthorization: Bearer " + token + "\r\n\r\n";
        ASSERT_TRUE(kept.send(again + again));
        EXPECT_EQ(kept.read().status, 200);
        EXPECT_EQ(kept.read().status, 200);
    });
}

TEST_P(HttpFront, ABodyThatCouldBeReadTwoWaysIsRefused)
{
    const QByteArray token = device(account(QStringLiteral("me@example.com")));
    const QByteArray head = "POST /v1/sync HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n";
    const QByteArray rows = R"({"rows":[]})";
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"two lengths", head + "Content-Length: 11\r\nContent-Length: 5\r\n\r\n" + rows},
        {"two lengths in one field", head + "Content-Length: 11, 5\r\n\r\n" + rows},
        {"length and chunks", head + "Content-Length: 11\r\nTransfer-Encoding: chunked\r\n\r\nb\r\n" + rows + "\r\n0\r\n\r\n"},
        {"chunks and length", head + "Transfer-Encoding: chunked\r\nContent-Length: 11\r\n\r\nb\r\n" + rows + "\r\n0\r\n\r\n"},
        {"an encoding that is not chunked", head + "Transfer-Encoding: gzip\r\nContent-Length: 11\r\n\r\n" + rows},
    };
    const quint16 port = server->port();
    aside([&] {
        for (const auto &[what, request] : cases) {
            SCOPED_TRACE(what);
            RawClient client(port);
            ASSERT_TRUE(client.send(request));
            EXPECT_EQ(client.read().status, 400);
            EXPECT_TRUE(client.endedByServer());
        }
        // Chunks alone are a body like any other.
        RawClient chunked(port);
        ASSERT_TRUE(chunked.send(head + "Transfer-Encoding: chunked\r\n\r\nb\r\n" + rows + "\r\n0\r\n\r\n"));
        EXPECT_EQ(chunked.read().status, 200);
    });
}

TEST_P(HttpFront, ARequestThatNeverEndsIsCutOff)
{
    server::ServerOptions o = quick();
    // Each case cuts with its own limit; the others are out of reach.
    o.limits.idleMs = o.limits.headerMs = o.limits.bodyMs = o.limits.stallMs = 60'000;
    struct Case
    {
        const char *what;
        qint64 server::ServerLimits::*limit;
        QByteArray sent;
    };
    const std::vector<Case> cases = {
        // A new connection has only a head's time for its first byte, not a kept one's idle time.
        {"nothing at all", &server::ServerLimits::headerMs, {}},
        {"a head without its end", &server::ServerLimits::headerMs, "GET /v1/me HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: 1\r\n"},
        {"a body short of its length", &server::ServerLimits::bodyMs,
         "POST /v1/sync HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n{\"rows\":["},
        // Long before its time is up: nothing more came for the stall limit.
        {"a body that stops coming", &server::ServerLimits::stallMs,
         "POST /v1/sync HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n{\"rows\":["},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        server::ServerOptions one = o;
        one.limits.*c.limit = 300;
        start(one);
        aside([&, port = server->port()] {
            RawClient client(port);
            ASSERT_TRUE(client.connected);
            if (!c.sent.isEmpty()) {
                ASSERT_TRUE(client.send(c.sent));
            }
            EXPECT_TRUE(client.endedByServer());
        });
    }
    // A body that keeps coming, if slowly, is taken however long it takes.
    server::ServerOptions trickle = o;
    trickle.limits.stallMs = 300;
    start(trickle);
    const QByteArray token = device(account(QStringLiteral("me@example.com")));
    aside([&, port = server->port()] {
        RawClient client(port);
        const QByteArray body = R"({"rows":[]})";
        ASSERT_TRUE(client.send(post("/v1/sync", token, {}).replace("Content-Length: 0", "Content-Length: 11")));
        for (const char c : body) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_TRUE(client.send(QByteArray(1, c)));
        }
        EXPECT_EQ(client.read().status, 200);
    });
    // Between requests of a kept connection, the idle limit holds too.
    server::ServerOptions idle = o;
    idle.limits.idleMs = 300;
    start(idle);
    aside([&, port = server->port()] {
        RawClient kept(port);
        ASSERT_TRUE(kept.send(get("/nowhere")));
        EXPECT_EQ(kept.read().status, 404);
        EXPECT_TRUE(kept.endedByServer());
    });
}

TEST_P(HttpFront, WhatIsTooLargeIsRefusedBeforeItIsTakenIn)
{
    start(quick());
    const QByteArray token = device(account(QStringLiteral("me@example.com")));
    // Only heads are sent: a server that waited for the bodies would answer
    // nothing, and one that read them to drop them would keep the connection.
    const QByteArray big = QByteArray(20 * 1024, 'a');
    const std::vector<std::tuple<const char *, QByteArray, int, QByteArray>> cases = {
        {"a head over its cap", get("/v1/me", token, "X-Padding: " + big + "\r\n"), 431, {}},
        {"/v1/me over 64 KB", "POST /v1/me HTTP/1.1\r\nHost: x\r\nContent-Length: 70000\r\n\r\n", 413,
         "takes (64 KB).\"}"},
        // A person's browser sent it: a page, not JSON.
        {"the sign-in form over 16 KB", "POST /auth/app HTTP/1.1\r\nHost: x\r\nContent-Length: 17000\r\n\r\n", 413,
         "takes (16 KB).</p>"},
        {"a push over 16 MB", post("/v1/sync", token, {}).replace("Content-Length: 0", "Content-Length: 16777217"), 413,
         "takes (16 MB)."},
        {"an import over 48 MB", post("/v1/import", token, {}).replace("Content-Length: 0", "Content-Length: 50331649"), 413,
         "takes (48 MB)."},
        {"a push of 64 MB with no token", "POST /v1/sync HTTP/1.1\r\nHost: x\r\nContent-Length: 67108864\r\n\r\n", 413, {}},
        // Chunks carry no length up front: refused once they pass the cap.
        {"chunks past the form's cap",
         "POST /auth/app HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n4000\r\n" + QByteArray(0x4000, 'a')
             + "\r\n4000\r\n" + QByteArray(0x4000, 'a') + "\r\n",
         413, "takes (16 KB).</p>"},
    };
    aside([&, port = server->port()] {
        for (const auto &[what, request, status, says] : cases) {
            SCOPED_TRACE(what);
            RawClient client(port);
            ASSERT_TRUE(client.send(request));
            const RawAnswer a = client.read();
            EXPECT_EQ(a.status, status);
            EXPECT_TRUE(a.closes());
            EXPECT_TRUE(a.body.contains(says)) << a.body.constData();
            EXPECT_TRUE(client.endedByServer());
        }
    });
}

TEST_P(HttpFront, ALargeBodyIsTakenInOnlyFromASignedInDevice)
{
    start(quick());
    const QByteArray token = device(account(QStringLiteral("me@example.com")));
    const auto head = [](const QByteArray &target, const QByteArray &auth, const QByteArray &more) {
        return "POST " + target + " HTTP/1.1\r\nHost: x\r\n" + auth + more + "\r\n";
    };
    const QByteArray megabyte = "Content-Length: 1048576\r\n";
    // Only heads are sent: a server that waited for the bodies would answer nothing.
    const std::vector<std::tuple<const char *, QByteArray>> cases = {
        {"a push with a token nobody holds", head("/v1/sync", "Authorization: Bearer nobodys\r\n", megabyte)},
        {"a push with no token", head("/v1/sync", {}, megabyte)},
        {"an import", head("/v1/import", "Authorization: Bearer nobodys\r\n", "Content-Length: 20000000\r\n")},
        {"a push in chunks", head("/v1/sync", "Authorization: Bearer nobodys\r\n", "Transfer-Encoding: chunked\r\n")},
        {"a push that waits to be told to go on",
         head("/v1/sync", "Authorization: Bearer nobodys\r\n", megabyte + "Expect: 100-continue\r\n")},
    };
    aside([&, port = server->port()] {
        for (const auto &[what, request] : cases) {
            SCOPED_TRACE(what);
            RawClient client(port);
            ASSERT_TRUE(client.send(request));
            const RawAnswer a = client.read();
            EXPECT_EQ(a.status, 401);
            EXPECT_TRUE(a.closes());
            // The body it would have sent is not waited for.
            EXPECT_TRUE(client.endedByServer());
        }
        // A device's large body is read, twice on one connection: the second without asking again.
        RawClient client(port);
        const QByteArray notJson(100 * 1024, ' ');
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(client.send(post("/v1/sync", token, notJson)));
            const RawAnswer a = client.read();
            EXPECT_EQ(a.status, 400) << a.body.constData();
            EXPECT_FALSE(a.closes());
        }
    });
}

TEST_P(HttpFront, OneAddressHoldsOnlyItsShareOfConnections)
{
    server::ServerOptions o;
    o.limits.perAddress = 8;
    o.limits.perLoopback = true;
    start(o);
    std::vector<std::unique_ptr<RawClient>> held;
    // Holds `count` connections, each answered once, then says how one more fares.
    auto fill = [&](int count) {
        RawAnswer one;
        aside([&, port = server->port()] {
            for (int i = 0; i < count; ++i) {
                held.push_back(std::make_unique<RawClient>(port));
                ASSERT_TRUE(held.back()->send(get("/nowhere")));
                ASSERT_EQ(held.back()->read().status, 404);
            }
            RawClient over(port);
            one = over.read();
            EXPECT_TRUE(over.endedByServer());
        });
        return one.status;
    };
    EXPECT_EQ(fill(8), 503);
    // A connection that ends makes room for another.
    held.pop_back();
    int again = 0;
    for (int i = 0; i < 50 && again != 404; ++i)
        aside([&, port = server->port()] {
            RawClient another(port, 1000);
            again = another.send(get("/nowhere")) ? another.read().status : 0;
        });
    EXPECT_EQ(again, 404);

    // The cap on them all holds the same way.
    server::ServerOptions few;
    few.limits.connections = 4;
    held.clear();
    start(few);
    EXPECT_EQ(fill(4), 503);
}

TEST_P(HttpFront, AnAccountHoldsOnlySoManyLiveSockets)
{
    server::ServerOptions o;
    o.limits.livePerAccount = 2;
    start(o);
    const qint64 me = account(QStringLiteral("me@example.com"));
    const QString live = QStringLiteral("ws://127.0.0.1:%1/v1/sync/live").arg(server->port());
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    auto open = [&](const QByteArray &token) {
        sockets.push_back(std::make_unique<QWebSocket>());
        QNetworkRequest request{QUrl(live)};
        request.setRawHeader("authorization", "Bearer " + token);
        sockets.back()->open(request);
        return sockets.back().get();
    };
    open(device(me));
    open(device(me));
    ASSERT_TRUE(waitFor([&] { return server->live().count() == 2; }));
    QWebSocket *third = open(device(me));
    ASSERT_TRUE(waitFor([&] { return third->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(server->live().count(), 2);
    // Another account is not held back by this one.
    open(device(account(QStringLiteral("you@example.com"))));
    ASSERT_TRUE(waitFor([&] { return server->live().count() == 3; }));

    // A message over the frame cap ends the socket that sent it.
    sockets[0]->sendTextMessage(QString(server::LiveHub::kMaxMessageBytes + 1, u'x'));
    ASSERT_TRUE(waitFor([&] { return server->live().count() == 2; }));
}

TEST_P(HttpFront, ADeviceIsServedWhileLiveSocketsAndOtherClientsFillTheirCaps)
{
    server::ServerOptions o;
    o.limits.connections = 4;
    o.limits.liveSockets = 3;
    o.limits.deviceShareOf = 2; // two of the four connections are kept for devices
    start(o);
    const qint64 me = account(QStringLiteral("me@example.com"));
    const QByteArray token = device(me);
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    const auto open = [&] {
        sockets.push_back(std::make_unique<QWebSocket>());
        QNetworkRequest request{QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/sync/live").arg(server->port()))};
        request.setRawHeader("authorization", "Bearer " + device(me));
        sockets.back()->open(request);
        return sockets.back().get();
    };
    // The live sockets fill a cap of their own ...
    for (int i = 0; i < 3; ++i)
        open();
    ASSERT_TRUE(waitFor([&] { return server->live().count() == 3; }));
    QWebSocket *over = open();
    ASSERT_TRUE(waitFor([&] { return over->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(server->live().count(), 3);
    aside([&, port = server->port()] {
        // ... clients without a token hold all the connections not kept for devices ...
        std::vector<std::unique_ptr<RawClient>> held;
        for (int i = 0; i < 2; ++i) {
            held.push_back(std::make_unique<RawClient>(port));
            ASSERT_TRUE(held.back()->send(get("/nowhere")));
            ASSERT_EQ(held.back()->read().status, 404);
        }
        // ... so another is turned away, while a device's request is served, again and again.
        RawClient stranger(port);
        ASSERT_TRUE(stranger.send(get("/nowhere")));
        EXPECT_EQ(stranger.read().status, 503);
        EXPECT_TRUE(stranger.endedByServer());
        RawClient mine(port);
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(mine.send(post("/v1/sync", token, R"({"rows":[]})")));
            EXPECT_EQ(mine.read().status, 200);
        }
    });
}

TEST_P(HttpFront, APathCannotForgeALogLine)
{
    EXPECT_EQ(call("GET", QStringLiteral("/x%0D%0A2025-01-08T10:00:00.000Z 1.2.3.4 \"GET /v1/me\" 200 %1B[2J%E2%80%A8")).status, 404);
    ASSERT_TRUE(waitFor([&] { return !logged.isEmpty(); }));
    const QString line = logged.last();
    for (const QChar c : {QChar(u'\n'), QChar(u'\r'), QChar(0x1b), QChar(0x2028)})
        EXPECT_FALSE(line.contains(c)) << line.toStdString();
    EXPECT_EQ(line.count(u'"'), 2) << line.toStdString();
}

TEST_P(HttpFront, RequestsTheProtocolForbidsAreRefused)
{
    const QByteArray token = device(account(QStringLiteral("me@example.com")));
    const QByteArray bearer = "Authorization: Bearer " + token + "\r\n";
    const std::vector<std::tuple<const char *, QByteArray, int>> cases = {
        {"no Host", "GET /v1/me HTTP/1.1\r\n" + bearer + "\r\n", 400},
        {"two Hosts", get("/v1/me", token, "Host: other.example\r\n"), 400},
        {"a coding other than chunked",
         "POST /v1/sync HTTP/1.1\r\nHost: x\r\n" + bearer + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 501},
        // An encoded slash is part of a segment, not a step to the next one.
        {"an encoded slash", get("/v1%2fme", token), 404},
        {"an encoded slash, capital", get("/v1%2Fme", token), 404},
        {"a fragment", get("/v1/me#top", token), 400},
        // A trailer's fields are the body's: they sign nobody in.
        {"a token in the trailer only",
         "GET /v1/me HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n" + bearer + "\r\n", 401},
        {"the same request, well formed", get("/v1/me", token), 200},
    };
    aside([&, port = server->port()] {
        for (const auto &[what, request, status] : cases) {
            SCOPED_TRACE(what);
            RawClient client(port);
            ASSERT_TRUE(client.send(request));
            EXPECT_EQ(client.read().status, status);
        }
    });
}

// Holds `count` connections, each answered once, then says how one more fares.
int holdThenOneMore(quint16 port, int count, std::vector<std::unique_ptr<RawClient>> &held)
{
    int status = -1;
    aside([&] {
        for (int i = 0; i < count; ++i) {
            held.push_back(std::make_unique<RawClient>(port));
            ASSERT_TRUE(held.back()->send(get("/nowhere")));
            ASSERT_EQ(held.back()->read().status, 404);
        }
        RawClient over(port);
        status = over.send(get("/nowhere")) ? over.read().status : 0;
    });
    return status;
}

TEST_P(HttpFront, EachIpv6NetworkHoldsOnlyItsShareOfConnections)
{
    // Of 64 connections: 2 from an address or /64, 8 from a /56, 16 from a /48.
    auto from = std::make_shared<QString>();
    auto guard = std::make_shared<std::mutex>();
    server::ServerOptions o;
    o.limits.connections = 64;
    o.limits.perAddress = 2;
    o.limits.share56Of = 8;
    o.limits.share48Of = 4;
    o.peerAs = [from, guard](const QHostAddress &) {
        const std::lock_guard hold(*guard);
        return QHostAddress(*from);
    };
    start(o);
    std::vector<std::unique_ptr<RawClient>> held;
    // A connection from `address`, kept once answered; its status.
    const auto connect = [&](const QString &address) {
        {
            const std::lock_guard hold(*guard);
            *from = address;
        }
        int status = 0;
        aside([&, port = server->port()] {
            held.push_back(std::make_unique<RawClient>(port));
            status = held.back()->send(get("/nowhere")) ? held.back()->read().status : 0;
        });
        return status;
    };
    struct Case
    {
        const char *what;
        std::vector<QString> taken; // connections that get in first
        QString next;
        int status;
    };
    // Two connections from each /64 `prefix`NN:: with NN from `first` to `last`.
    const auto twoEach = [](const QString &prefix, int first, int last) {
        std::vector<QString> out;
        for (int i = first; i <= last; ++i)
            for (const char *host : {"1", "2"})
                out.push_back(QStringLiteral("%1%2::%3").arg(prefix).arg(i, 2, 16, QLatin1Char('0')).arg(QLatin1String(host)));
        return out;
    };
    const std::vector<Case> cases = {
        {"an address of a full /64", twoEach("2001:db8:1:1", 0, 0), "2001:db8:1:100::3", 503},
        {"a new /64 of a full /56", twoEach("2001:db8:1:1", 1, 3), "2001:db8:1:1ff::1", 503},
        {"a new /56 of a full /48", twoEach("2001:db8:1:2", 0, 3), "2001:db8:1:300::1", 503},
        {"another /48", {}, "2001:db8:2::1", 404},
        {"an IPv4 address", {}, "192.0.2.7", 404},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &a : c.taken)
            ASSERT_EQ(connect(a), 404) << a.toStdString();
        EXPECT_EQ(connect(c.next), c.status);
    }
}

TEST_P(HttpFront, AnIpv4ClientOfADualStackListenerIsTheIpv4AddressForEveryCheck)
{
    // As a proxy on this machine reaches a server listening on "::": ::ffff:127.0.0.1.
    server::ServerOptions o;
    o.limits.perAddress = 2;
    start(o, QHostAddress(QStringLiteral("::ffff:127.0.0.1")));
    std::vector<std::unique_ptr<RawClient>> held;
    // Loopback, so not held to one address's share ...
    EXPECT_EQ(holdThenOneMore(server->port(), 4, held), 404);
    // ... and trusted to name its client.
    aside([&, port = server->port()] {
        RawClient client(port);
        ASSERT_TRUE(client.send(get("/nowhere", {}, "X-Forwarded-For: 203.0.113.9\r\n")));
        EXPECT_EQ(client.read().status, 404);
    });
    ASSERT_TRUE(waitFor([&] { return !logged.isEmpty() && logged.last().contains("203.0.113.9"); }));
}

TEST_P(HttpFront, LargeBodiesOnTheirWayShareOneBudgetAndAnAccountHoldsOnlyItsPart)
{
    server::ServerOptions o;
    o.limits.bodyBytes = 2 * 1024 * 1024;
    o.limits.bodyBytesPerAccount = 1024 * 1024;
    start(o);
    const QByteArray me = device(account(QStringLiteral("me@example.com")));
    const QByteArray you = device(account(QStringLiteral("you@example.com")));
    const QByteArray them = device(account(QStringLiteral("them@example.com")));
    QByteArray rows = R"({"rows":[]})";
    rows += QByteArray(700 * 1000 - rows.size(), ' ');
    const auto head = [&](const QByteArray &token, const QByteArray &more = {}) {
        return post("/v1/sync", token, {}).replace("Content-Length: 0", more + "Content-Length: " + QByteArray::number(rows.size()));
    };
    aside([&, port = server->port()] {
        // A push's body on its way, not all there yet (it was told to go on
        // once its place was taken) ...
        const auto begin = [&](RawClient &client, const QByteArray &token) {
            ASSERT_TRUE(client.send(head(token, "Expect: 100-continue\r\n")));
            ASSERT_EQ(client.read().status, 100);
            ASSERT_TRUE(client.send(rows.left(rows.size() - 1000)));
        };
        const auto turnedAway = [&](const QByteArray &token) {
            RawClient client(port);
            EXPECT_TRUE(client.send(head(token)));
            const RawAnswer a = client.read();
            EXPECT_EQ(a.status, 503);
            EXPECT_TRUE(a.head.toLower().contains("retry-after: "));
            EXPECT_TRUE(a.closes());
        };
        RawClient mine(port);
        begin(mine, me);
        // ... leaves its account no room for another, though the budget has, ...
        turnedAway(me);
        // ... while another account's is taken in.
        RawClient yours(port);
        begin(yours, you);
        // Two on their way fill the budget: a third account's is asked to come back, unread.
        turnedAway(them);
        // A request without a body takes nothing of it.
        RawClient pull(port);
        ASSERT_TRUE(pull.send(get("/v1/sync?since=0", me)));
        EXPECT_EQ(pull.read().status, 200);
        // Once they are answered, there is room again.
        ASSERT_TRUE(mine.send(rows.right(1000)));
        EXPECT_EQ(mine.read().status, 200);
        ASSERT_TRUE(yours.send(rows.right(1000)));
        EXPECT_EQ(yours.read().status, 200);
        RawClient again(port);
        ASSERT_TRUE(again.send(post("/v1/sync", them, rows)));
        EXPECT_EQ(again.read().status, 200);
    });
}

TEST_P(HttpFront, AnswersNobodyReadsAreBoundedAndLetGo)
{
    server::ServerOptions o;
    o.limits.stallMs = 1500;
    // Room for a pull while it is made, and for a page besides it.
    o.limits.answerBytes = server::Api::kPullHoldBytes + 1024 * 1024;
    start(o);
    const QByteArray token = device(account(QStringLiteral("me@example.com")));
    // Pages of about 2 MB: large rows.
    Json rows = Json::array();
    for (int i = 0; i < 12; ++i)
        rows.push_back(itemRow(QStringLiteral("r%1").arg(i), stamp(i + 1), QString(500 * 1000, u'x')));
    for (int i = 0; i < 12; i += 4)
        ASSERT_EQ(push(token, Json(rows.begin() + i, rows.begin() + i + 4)).status, 200);
    const QByteArray page = get("/v1/sync?since=0&limit=500", token);
    aside([&, port = server->port()] {
        // A reader that asks for page after page and takes none: its socket fills, its answer stalls.
        RawClient stalled(port);
        QByteArray many;
        for (int i = 0; i < 10; ++i)
            many += page;
        ASSERT_TRUE(stalled.send(many));
        // Once an answer stalls, what it holds leaves no room for another pull to be made.
        RawClient other(port);
        RawAnswer busy;
        for (int i = 0; i < 50 && busy.status != 503; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_TRUE(other.send(page));
            busy = other.read();
        }
        EXPECT_EQ(busy.status, 503);
        EXPECT_TRUE(busy.head.toLower().contains("retry-after: "));
        // It is let go once it has stalled that long, and its memory with it.
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        EXPECT_TRUE(stalled.endedByServer());
        ASSERT_TRUE(other.send(page));
        EXPECT_EQ(other.read().status, 200);
    });
}

TEST_P(HttpFront, ALiveSocketClosedWithACodeThatDoesNotExistFails)
{
    const QByteArray token = device(account(QStringLiteral("me@example.com")));
    const std::vector<std::pair<quint16, quint16>> cases = {{1000, 1000}, {4000, 4000}, {5000, 1002}, {65535, 1002}};
    aside([&, port = server->port()] {
        for (const auto &[sent, answered] : cases) {
            SCOPED_TRACE(sent);
            RawClient client(port);
            ASSERT_TRUE(client.send(get("/v1/sync/live", token,
                                        "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n")));
            ASSERT_EQ(client.read().status, 101);
            // A close frame as a client sends it: masked.
            const quint8 mask[4] = {0x12, 0x34, 0x56, 0x78};
            const quint8 code[2] = {quint8(sent >> 8), quint8(sent & 0xff)};
            QByteArray frame("\x88\x82", 2);
            frame.append(reinterpret_cast<const char *>(mask), 4);
            frame.append(char(code[0] ^ mask[0])).append(char(code[1] ^ mask[1]));
            ASSERT_TRUE(client.send(frame));
            const QByteArray back = client.take(4);
            ASSERT_EQ(back.size(), 4);
            EXPECT_EQ(quint8(back[0]), 0x88);
            EXPECT_EQ((quint8(back[2]) << 8) | quint8(back[3]), answered);
        }
    });
}

OVRIN_SERVER_SUITE(HttpFront);

} // namespace
