// Stopping the server: calls in flight are answered, then the sockets close.

#include "journal/sync/sync.h"
#include "l10n/l10n.h"
#include "raw_client.h"
#include "server/api.h"
#include "server/live_hub.h"
#include "server/sqlite_storage.h"
#include "server_testing.h"

#include <QWebSocket>
#include <future>
#include <mutex>
#include <sqlite3.h>

using namespace ovrin;
using namespace ovrin::test;
using namespace ovrin::server;

namespace {

// Every call handed on to a real store.
class ForwardingStorage : public Storage
{
public:
    explicit ForwardingStorage(Storage &inner) : inner(inner) {}

    std::optional<Account> createAccount(const QString &e, const QByteArray &h, qint64 n) override { return inner.createAccount(e, h, n); }
    std::optional<Account> accountByEmail(const QString &e) override { return inner.accountByEmail(e); }
    std::optional<Account> account(qint64 id) override { return inner.account(id); }
    std::vector<Account> accounts() override { return inner.accounts(); }
    bool removeAccount(qint64 id) override { return inner.removeAccount(id); }
    void addDevice(const Device &d, const QByteArray &h) override { inner.addDevice(d, h); }
    std::optional<Device> deviceByTokenHash(const QByteArray &h) override { return inner.deviceByTokenHash(h); }
    std::vector<Device> devices(qint64 a) override { return inner.devices(a); }
    void touchDevice(const QString &id, qint64 t) override { inner.touchDevice(id, t); }
    bool removeDevice(qint64 a, const QString &id) override { return inner.removeDevice(a, id); }
    PushResult push(qint64 a, const QString &d, const std::vector<Row> &rows, const Quota &q) override
    {
        return inner.push(a, d, rows, q);
    }
    Page pull(qint64 a, qint64 after, int limit, qint64 bytes = kAnyBytes) override
    {
        return inner.pull(a, after, limit, bytes);
    }
    std::vector<Row> find(qint64 a, const std::vector<RowKey> &k) override { return inner.find(a, k); }
    Quota usage(qint64 a) override { return inner.usage(a); }
    bool countTry(const std::vector<TryLimit> &l, qint64 t) override { return inner.countTry(l, t); }
    bool underLimits(const std::vector<TryLimit> &l) override { return inner.underLimits(l); }
    void uncountTry(const QString &k, qint64 t) override { inner.uncountTry(k, t); }
    void clearFailures(const QString &k) override { inner.clearFailures(k); }
    int schemaVersion() override { return inner.schemaVersion(); }

protected:
    Storage &inner;
};

// A store whose pushes wait until the test lets them go.
class GatedStorage : public ForwardingStorage
{
public:
    using ForwardingStorage::ForwardingStorage;
    std::promise<void> entered;
    std::promise<void> open;

    PushResult push(qint64 a, const QString &d, const std::vector<Row> &rows, const Quota &q) override
    {
        entered.set_value();
        open.get_future().wait();
        return inner.push(a, d, rows, q);
    }
};

// A store that tells a push's outcome at once but keeps the call it told,
// as a store may, until the test lets it go.
class KeepingStorage : public ForwardingStorage
{
public:
    using ForwardingStorage::ForwardingStorage;
    std::vector<RowFeed::Finished> kept;

    std::unique_ptr<RowFeed> pushFeed(qint64 a, const QString &d, const Quota &q) override
    {
        class Feed : public RowFeed
        {
        public:
            Feed(KeepingStorage &store, std::unique_ptr<RowFeed> inner) : store(store), inner(std::move(inner)) {}
            void add(std::vector<Row> rows) override { inner->add(std::move(rows)); }
            PushResult finish() override { return inner->finish(); }
            void abandon() override { inner->abandon(); }
            void finishThen(Finished then) override
            {
                KeepingStorage &keeper = store; // `then` may end this feed
                then(inner->finish(), nullptr);
                keeper.kept.push_back(std::move(then));
            }

        private:
            KeepingStorage &store;
            std::unique_ptr<RowFeed> inner;
        };
        return std::make_unique<Feed>(*this, inner.pushFeed(a, d, q));
    }
};

class Shutdown : public ServerTest
{
protected:
    // The server on a store in front of the real one; that store must outlive it.
    void serveGated(Storage &gated, server::ServerOptions options = {})
    {
        server = std::make_unique<server::Server>(gated, clock, options);
        server->log = [](const QString &) {};
        ASSERT_TRUE(server->listen());
    }
    // A push the gated store holds until the test opens the gate.
    QNetworkReply *heldPush(GatedStorage &gated, const QByteArray &token)
    {
        QNetworkRequest request{QUrl(url(QStringLiteral("/v1/sync")))};
        request.setRawHeader("authorization", "Bearer " + token);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply *reply = http.post(request, dumpJson(Json{{"rows", Json::array({itemRow("r1", stamp(1), "kept")})}}));
        std::future<void> entered = gated.entered.get_future();
        // A loaded machine can take seconds to carry the push to the store; the
        // wait ends as soon as it is there.
        EXPECT_TRUE(waitFor([&] { return entered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                            30000));
        return reply;
    }
};

TEST_P(Shutdown, CallsInFlightAreAnsweredThenSocketsClose)
{
    const qint64 me = account(QStringLiteral("me@example.com"));
    const QByteArray desk = device(me, QStringLiteral("desk"));
    const QByteArray laptop = device(me, QStringLiteral("laptop"));
    GatedStorage gated(*store);
    serveGated(gated);

    QWebSocket live;
    std::optional<QWebSocketProtocol::CloseCode> closed;
    QObject::connect(&live, &QWebSocket::disconnected, &live, [&] { closed = live.closeCode(); });
    QNetworkRequest upgrade{QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/sync/live").arg(server->port()))};
    upgrade.setRawHeader("authorization", "Bearer " + laptop);
    live.open(upgrade);
    ASSERT_TRUE(waitFor([&] { return server->live().count() == 1; }, 30000));

    // In flight when the stop comes.
    QNetworkReply *reply = heldPush(gated, desk);

    bool stopped = false;
    server->shutdown([&] { stopped = true; });
    pumpFor(100);
    EXPECT_FALSE(stopped);
    gated.open.set_value();
    ASSERT_TRUE(waitFor([&] { return reply->isFinished(); }, 30000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    ASSERT_TRUE(waitFor([&] { return stopped; }, 30000));
    EXPECT_EQ(closed, QWebSocketProtocol::CloseCodeGoingAway);
    EXPECT_EQ(store->pull(me, 0, 10).rows.size(), 1u);
    reply->deleteLater();

    // Nobody new gets in.
    QNetworkReply *late = http.get(QNetworkRequest(QUrl(url(QStringLiteral("/v1/me")))));
    ASSERT_TRUE(waitFor([&] { return late->isFinished(); }, 30000));
    EXPECT_EQ(late->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 0);
    late->deleteLater();
    server.reset();
}

TEST_P(Shutdown, AClientThatLeavesWhileItsCallRunsLeavesTheServerWhole)
{
    const qint64 me = account(QStringLiteral("me@example.com"));
    const QByteArray desk = device(me);
    GatedStorage gated(*store);
    serveGated(gated);
    QNetworkReply *reply = heldPush(gated, desk);
    reply->abort();
    reply->deleteLater();
    pumpFor(100);
    gated.open.set_value();
    pumpFor(100);
    // The push was made; nobody was there to hear of it.
    EXPECT_EQ(store->pull(me, 0, 10).rows.size(), 1u);
    EXPECT_EQ(call("GET", QStringLiteral("/v1/me"), desk).status, 200);
    server.reset();
}

TEST_P(Shutdown, CallsPastWhatTheWorkersHoldAreToldToComeBack)
{
    const QByteArray desk = device(account(QStringLiteral("me@example.com")));
    GatedStorage gated(*store);
    server::ServerOptions one;
    one.workers = 1;
    one.limits.queuedCalls = 0;
    serveGated(gated, one);
    QNetworkReply *reply = heldPush(gated, desk);

    RawClient client(server->port());
    const QByteArray me = "GET /v1/me HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + desk + "\r\n\r\n";
    RawAnswer busy;
    aside([&] {
        ASSERT_TRUE(client.send(me));
        busy = client.read();
    });
    EXPECT_EQ(busy.status, 503);
    EXPECT_TRUE(busy.head.toLower().contains("\r\nretry-after: "));

    gated.open.set_value();
    ASSERT_TRUE(waitFor([&] { return reply->isFinished(); }, 30000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    reply->deleteLater();
    // The same connection is served once a worker is free. The worker frees itself
    // just after it hands the answer on, so a call at once may still find it busy.
    RawAnswer after;
    ASSERT_TRUE(waitFor([&] {
        aside([&] {
            ASSERT_TRUE(client.send(me));
            after = client.read();
        });
        return after.status != 503;
    }));
    EXPECT_EQ(after.status, 200);
    server.reset();
}

TEST_P(Shutdown, TheSignInPagePastWhatTheWorkersHoldIsThePageSayingWhenToComeBack)
{
    const QByteArray desk = device(account(QStringLiteral("me@example.com")));
    GatedStorage gated(*store);
    server::ServerOptions one;
    one.workers = 1;
    one.limits.queuedCalls = 0;
    serveGated(gated, one);
    QNetworkReply *reply = heldPush(gated, desk);

    const QByteArray challenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
    RawAnswer busy;
    aside([&] {
        RawClient client(server->port());
        ASSERT_TRUE(client.send("GET /auth/app?port=5151&name=desk&state=0123abcd&lang=de&code_challenge=" + challenge
                                + "&code_challenge_method=S256 HTTP/1.1\r\nHost: x\r\n\r\n"));
        busy = client.read();
    });
    EXPECT_EQ(busy.status, 503);
    EXPECT_TRUE(busy.head.toLower().contains("\r\nretry-after: "));
    EXPECT_TRUE(busy.head.toLower().contains("\r\ncontent-type: text/html"));
    EXPECT_TRUE(QString::fromUtf8(busy.body).contains(htmlEscape(
        lookupAppLocalizations(Locale{QStringLiteral("de")}).serverSignInBusy(server::Api::kBusyRetrySeconds))));
    EXPECT_TRUE(busy.body.contains("name=\"password\""));

    gated.open.set_value();
    ASSERT_TRUE(waitFor([&] { return reply->isFinished(); }, 30000));
    reply->deleteLater();
    server.reset();
}

// The store may let go of a push's call after the server has gone; the
// connection and executor that call answered on must not go with it.
TEST_P(Shutdown, APushsCallKeptPastTheServerHoldsNothingOfIt)
{
    const qint64 me = account(QStringLiteral("me@example.com"));
    const QByteArray desk = device(me);
    KeepingStorage keeping(*store);
    serveGated(keeping);
    const QByteArray body = dumpJson(Json{{"rows", Json::array({itemRow("r1", stamp(1), "kept")})}});
    RawAnswer pushed;
    aside([&] {
        RawClient client(server->port());
        ASSERT_TRUE(client.send("POST /v1/sync HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + desk
                                + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                                + "\r\n\r\n" + body));
        pushed = client.read();
    });
    EXPECT_EQ(pushed.status, 200);
    server.reset();
    ASSERT_EQ(keeping.kept.size(), 1u);
    keeping.kept.clear();
    EXPECT_EQ(store->pull(me, 0, 10).rows.size(), 1u);
}

// Pushes waiting for the file another process holds are given up when the
// server ends, at once: their connections are gone, and that process could
// hold the file for as long as it likes. Nothing of them stays.
TEST_P(Shutdown, AServerEndingGivesUpThePushesWaitingForTheFile)
{
    auto *lite = dynamic_cast<server::SqliteStorage *>(store.get());
    if (!lite)
        return; // no file to hold
    const qint64 me = account(QStringLiteral("me@example.com"));
    const QByteArray desk = device(me);
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(server::sqlitePath(database, dir.path()).toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::mutex otherLock;
    const auto release = [&] {
        const std::lock_guard held(otherLock);
        if (other)
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        other = nullptr;
    };

    const QByteArray body = dumpJson(Json{{"rows", Json::array({itemRow("r1", stamp(1), "given up")})}});
    RawClient client(server->port());
    ASSERT_TRUE(client.send("POST /v1/sync HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + desk
                            + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                            + "\r\n\r\n" + body));
    const int groupsBefore = lite->pushGroups();
    // A loaded machine may take seconds to hand the push to the writer.
    if (!waitFor([&] { return lite->pushGroups() == groupsBefore + 1; }, 30000)) {
        release();
        FAIL() << "the push never reached the writer";
    }
    // Should the end wait for the file after all, the file is let go a while
    // later, so that the test fails rather than hangs.
    std::promise<void> ended;
    std::future<bool> waited = std::async(std::launch::async, [&, gone = ended.get_future()] {
        const bool late = gone.wait_for(std::chrono::seconds(5)) != std::future_status::ready;
        release();
        return late;
    });
    server.reset();
    ended.set_value();
    EXPECT_FALSE(waited.get()) << "the server's end waited for the file";
    EXPECT_EQ(client.read().status, 0);
    EXPECT_TRUE(store->pull(me, 0, 10).rows.empty());
    EXPECT_EQ(store->usage(me).rows, 0);

    // The next server on the store is served as ever.
    start();
    EXPECT_EQ(push(desk, Json::array({itemRow("r2", stamp(2), "kept")})).status, 200);
}

OVRIN_SERVER_SUITE(Shutdown);

} // namespace
