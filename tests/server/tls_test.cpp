// --tls-cert and --tls-key: the same calls over HTTPS and the live socket over WSS.

#include "raw_client.h"
#include "server/live_hub.h"
#include "server_testing.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslError>
#include <QSslSocket>
#include <QWebSocket>
#include <mutex>

using namespace ovrin;
using namespace ovrin::test;

namespace {

// A self-signed certificate for 127.0.0.1 made for these tests alone.
const QString kCert = QStringLiteral(OVRIN_TEST_TLS_DIR "/cert.pem");
// The private key that goes with kCert. Both paths are joined at compile time from the test TLS
// directory macro.
const QString kKey = QStringLiteral(OVRIN_TEST_TLS_DIR "/key.pem");

// Adds one thing to ServerTest: a way to load the test certificate, so each client can pin it.
class Tls : public ServerTest
{
protected:
    // Reads the PEM file whole. If the file cannot be opened, readAll yields nothing and the
    // result is a null certificate, which the first test asserts against.
    QSslCertificate ours() const
    {
        QFile f(kCert);
        f.open(QIODevice::ReadOnly);
        return QSslCertificate(f.readAll(), QSsl::Pem);
    }
};

// Starts the server with a certificate and key. It then checks three things: an authorised GET
// over https returns the account's email, a wss upgrade on the same port reaches the live hub, and
// plain HTTP on that port never gets a status.
TEST_P(Tls, CallsAndTheLiveSocketGoOverTls)
{
    server::ServerOptions options;
    options.tlsCert = kCert;
    options.tlsKey = kKey;
    start(options);
    const QByteArray token = device(account(QStringLiteral("me@example.com")));
    const QSslCertificate pinned = ours();
    ASSERT_FALSE(pinned.isNull());

    // One port serves both the HTTPS call and the WSS upgrade below.
    QNetworkRequest request{QUrl(QStringLiteral("https://127.0.0.1:%1/v1/me").arg(server->port()))};
    request.setRawHeader("authorization", "Bearer " + token);
    QNetworkReply *reply = http.get(request);
    // Trusted only as this very certificate.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, pinned](const QList<QSslError> &) {
        // A self-signed certificate always raises errors. They are ignored only when the peer
        // presents exactly the pinned certificate; any other certificate leaves the errors
        // standing and the reply fails.
        if (reply->sslConfiguration().peerCertificate() == pinned)
            reply->ignoreSslErrors();
    });
    ASSERT_TRUE(waitFor([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // value_or gives a null Json when the body is not JSON, so a bad body fails the comparison
    // instead of dereferencing an empty optional.
    EXPECT_EQ(parseJson(reply->readAll()).value_or(Json())["email"], "me@example.com");
    reply->deleteLater();

    QWebSocket live;
    // The handler is connected before open so that errors from the first handshake are caught.
    QObject::connect(&live, &QWebSocket::sslErrors, &live, [&](const QList<QSslError> &) {
        if (live.sslConfiguration().peerCertificate() == pinned)
            live.ignoreSslErrors();
    });
    QNetworkRequest upgrade{QUrl(QStringLiteral("wss://127.0.0.1:%1/v1/sync/live").arg(server->port()))};
    upgrade.setRawHeader("authorization", "Bearer " + token);
    live.open(upgrade);
    // Success is judged on the server side, by the live hub counting one socket, not by a client
    // signal.
    ASSERT_TRUE(waitFor([&] { return server->live().count() == 1; }));

    // Plain HTTP on the TLS port gets no answer.
    EXPECT_EQ(call("GET", QStringLiteral("/v1/me"), token).status, 0);
}

// With a 300 ms handshake limit, 100 connections that never start TLS must not keep a real HTTPS
// request from finishing, and each of them must then be closed by the server.
TEST_P(Tls, IdleConnectionsNeverStallTheOthers)
{
    server::ServerOptions options;
    options.tlsCert = kCert;
    options.tlsKey = kKey;
    options.limits.handshakeMs = 300;
    start(options);
    const QByteArray token = device(account(QStringLiteral("me@example.com")));
    const QSslCertificate pinned = ours();

    // Connections that never begin their handshake, more than any listen queue holds.
    std::vector<std::unique_ptr<RawClient>> idle;
    aside([&, port = server->port()] {
        for (int i = 0; i < 100; ++i)
            idle.push_back(std::make_unique<RawClient>(port));
    });
    QNetworkRequest request{QUrl(QStringLiteral("https://127.0.0.1:%1/v1/me").arg(server->port()))};
    request.setRawHeader("authorization", "Bearer " + token);
    // The 5 s transfer timeout ends a stalled request with an error. It stays below the 10 s wait
    // at the assert, so the request fails rather than the wait.
    request.setTransferTimeout(5000);
    QNetworkReply *reply = http.get(request);
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, pinned](const QList<QSslError> &) {
        if (reply->sslConfiguration().peerCertificate() == pinned)
            reply->ignoreSslErrors();
    });
    ASSERT_TRUE(waitFor([&] { return reply->isFinished(); }, 10000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    reply->deleteLater();
    // And the server lets them go.
    aside([&] {
        // Every idle client must report that the server, not the client, ended it.
        for (auto &c : idle)
            EXPECT_TRUE(c->endedByServer());
    });
}

// peerAs makes every connection look as if it came from the address held in *from. The mutex
// guards that string, which both the test and peerAs use.
TEST_P(Tls, NewHandshakesFromOneAddressAreRated)
{
    auto from = std::make_shared<QString>(QStringLiteral("203.0.113.9"));
    auto guard = std::make_shared<std::mutex>();
    server::ServerOptions options;
    options.tlsCert = kCert;
    options.tlsKey = kKey;
    // With a burst of two, an address gets two handshakes at once; the third is refused until a
    // second passes.
    options.limits.handshakesPerSecond = 1; // and a burst of two
    options.peerAs = [from, guard](const QHostAddress &) {
        const std::lock_guard hold(*guard);
        return QHostAddress(*from);
    };
    start(options);
    // Sets the apparent source address, then reports whether a TLS handshake completed within 5 s.
    const auto handshakeFrom = [&](const QString &address) {
        {
            const std::lock_guard hold(*guard);
            *from = address;
        }
        QSslSocket socket;
        // Verification is off, so the only thing that can fail the handshake is the server's
        // rating.
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server->port());
        return socket.waitForEncrypted(5000);
    };
    const QString flood = QStringLiteral("203.0.113.9");
    EXPECT_TRUE(handshakeFrom(flood));
    EXPECT_TRUE(handshakeFrom(flood));
    // The third handshake from the same address exceeds the burst of two.
    EXPECT_FALSE(handshakeFrom(flood));
    // Another address is not held back by it ...
    EXPECT_TRUE(handshakeFrom(QStringLiteral("198.51.100.7")));
    // ... and a second later it has room for one more.
    clock.advance(1000);
    // One second of the test clock refills room for exactly one handshake, so the next attempt
    // fails again.
    EXPECT_TRUE(handshakeFrom(flood));
    EXPECT_FALSE(handshakeFrom(flood));
}

OVRIN_SERVER_SUITE(Tls);

} // namespace
