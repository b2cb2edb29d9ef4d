/*
 * Tests how a typed sync server address is checked, probed and kept. ServerAddress::check turns
 * typed text into a normalized URL or a localized refusal. ServiceProbe::check asks /v1/me without
 * a token to learn whether an Ovrin server answers, and ServiceProbe::offers asks, with a token,
 * which optional features the server has. ServerSignIn::start chains these steps before the
 * browser sign-in and stores the address and offers in Settings, which refreshOffers later reads
 * instead of asking again. PathServer and the TypedServer fixture supply canned HTTP answers, a
 * manual clock and a Sync whose address follows the settings.
 */
#include "journal/sync_testing.h"
#include "support/printers.h"

#include "core/json.h"
#include "journal/sync/server_address.h"
#include "journal/sync/server_sign_in.h"
#include "journal/sync/service_probe.h"
#include "journal/sync/sync_account.h"
#include "l10n/l10n.h"
#include "support/http_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace ovrin;
using namespace ovrin::test;

namespace {

// An empty url in a row means the text is refused with the row's error. Surrounding spaces and
// trailing slashes are dropped, and scheme and host are lowercased. A bare host gets https, while
// localhost and loopback hosts (127.x.x.x, [::1]) get http. Plain http to any other host is
// refused as insecure, and the message names only scheme, host and port. Other schemes,
// credentials, a query, a fragment, an empty host or a space are refused as invalid.
TEST(ServerAddress, TypedAddressesAreMadeWholeOrRefusedWithWhy)
{
    struct Case
    {
        QString typed;
        QString url;   // empty: refused
        QString error; // the refusal's text
    };
    const AppLocalizations &t = l10n();
    // The empty and invalid refusals quote this sample, so the person sees a form that would pass.
    const QString example = QString::fromLatin1(ServerAddress::kExample);
    const QList<Case> cases = {
        {QStringLiteral(" https://ovrin.example.org/ "), QStringLiteral("https://ovrin.example.org"), {}},
        {QStringLiteral("ovrin.example.org"), QStringLiteral("https://ovrin.example.org"), {}},
        {QStringLiteral("HTTPS://Ovrin.Example.org:8443/sync//"), QStringLiteral("https://ovrin.example.org:8443/sync"), {}},
        {QStringLiteral("localhost:8080"), QStringLiteral("http://localhost:8080"), {}},
        {QStringLiteral("127.0.0.1:8080"), QStringLiteral("http://127.0.0.1:8080"), {}},
        {QStringLiteral("http://127.1.2.3:9"), QStringLiteral("http://127.1.2.3:9"), {}},
        {QStringLiteral("http://[::1]:8080"), QStringLiteral("http://[::1]:8080"), {}},
        {QStringLiteral("[::1]:8080"), QStringLiteral("http://[::1]:8080"), {}},
        {QStringLiteral("   "), {}, t.serverAddressEmpty(example)},
        {QStringLiteral("http://ovrin.example.org"), {}, t.serverAddressInsecure(QStringLiteral("http://ovrin.example.org"))},
        {QStringLiteral("http://192.168.1.20:8080/x"), {}, t.serverAddressInsecure(QStringLiteral("http://192.168.1.20:8080"))},
        {QStringLiteral("http://localhost.example.org"), {}, t.serverAddressInsecure(QStringLiteral("http://localhost.example.org"))},
        {QStringLiteral("ftp://ovrin.example.org"), {}, t.serverAddressInvalid(QStringLiteral("ftp://ovrin.example.org"), example)},
        {QStringLiteral("wss://ovrin.example.org"), {}, t.serverAddressInvalid(QStringLiteral("wss://ovrin.example.org"), example)},
        {QStringLiteral("https://me:pw@ovrin.example.org"), {}, t.serverAddressInvalid(QStringLiteral("https://me:pw@ovrin.example.org"), example)},
        {QStringLiteral("https://ovrin.example.org/?a=1"), {}, t.serverAddressInvalid(QStringLiteral("https://ovrin.example.org/?a=1"), example)},
        {QStringLiteral("https://ovrin.example.org#x"), {}, t.serverAddressInvalid(QStringLiteral("https://ovrin.example.org#x"), example)},
        {QStringLiteral("https://"), {}, t.serverAddressInvalid(QStringLiteral("https://"), example)},
        {QStringLiteral("https://ovrin example.org"), {}, t.serverAddressInvalid(QStringLiteral("https://ovrin example.org"), example)},
    };
    for (const Case &c : cases) {
        const ServerAddress::Checked got = ServerAddress::check(c.typed);
        EXPECT_EQ(got.url, c.url) << c.typed.toStdString();
        // An accepted address must carry no error; comparing value_or(QString()) lets an absent
        // error match the row's empty text.
        EXPECT_EQ(got.error.value_or(QString()), c.error) << c.typed.toStdString();
    }
}

// Answers each path with what `answers` holds for it, 404 and an empty body elsewhere.
class PathServer : public LoopbackServer
{
public:
    // One canned reply. A default-built Canned is a 404 with an empty JSON-typed body, which is
    // what any unlisted method and path gets.
    struct Canned
    {
        int status = 404;
        QByteArray body;
        QByteArray type = "application/json";
    };
    QMap<QByteArray, Canned> answers;
    // With hold set, handle returns without writing, so the connection stays open and the client
    // can only end the wait with its own time limit.
    bool hold = false; // read requests, answer none

protected:
    void handle(QTcpSocket *socket, const HttpRequest &request) override
    {
        if (hold)
            return;
        // Keys ignore the query: "GET /v1/me?x=1" matches the entry "GET /v1/me".
        const QByteArray path = request.target.split('?').first();
        const Canned c = answers.value(request.method + ' ' + path);
        socket->write(httpHead(c.status, c.body.size(), c.type) + c.body);
        // Closing after the body lets the client see the reply end; each connection serves one
        // request.
        socket->disconnectFromHost();
    }
};

// A JSON error body: with 404 or 501 it reads as the server's own word that a feature is absent.
const QByteArray kError = R"({"error":"This server does not offer that"})";

// Only a 401 whose body is a JSON object marks an Ovrin server. A 401 page, a 401 JSON list, a
// 200, a redirect or a 404 each yield the serverNotOvrin sentence.
TEST(ServiceProbe, AnOvrinServerAnswersMeWithoutATokenWith401AndJson)
{
    struct Case
    {
        const char *what;
        PathServer::Canned me;
        bool ovrin;
    };
    const QList<Case> cases = {
        {"401 with a JSON object", {401, R"({"error":"unauthorized"})"}, true},
        {"401 with a page", {401, "<html>who are you</html>", "text/html"}, false},
        {"401 with a JSON list", {401, "[]"}, false},
        {"200 with JSON", {200, R"({"email":"a@b"})"}, false},
        {"a redirect", {302, ""}, false},
        {"404", {404, kError}, false},
    };
    ManualClock clock;
    for (const Case &c : cases) {
        PathServer server;
        server.answers["GET /v1/me"] = c.me;
        QObject owner;
        // The outer optional records that the callback ran; the inner one holds the failure text
        // and is empty when the server is Ovrin.
        std::optional<std::optional<QString>> result;
        ServiceProbe::check(&owner, server.url(QStringLiteral("/")), clock,
                            [&](const std::optional<QString> &failure) { result = failure; });
        ASSERT_TRUE(waitFor([&] { return result.has_value(); })) << c.what;
        EXPECT_EQ(!result->has_value(), c.ovrin) << c.what;
        if (!c.ovrin) {
            EXPECT_EQ(**result, l10n().serverNotOvrin(server.url())) << c.what;
        }
        // Exactly one request per probe, and it carries no authorization header.
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_FALSE(server.requests[0].headers.contains("authorization")) << "nothing of the person's goes out";
    }
}

// Covers three failures: a refused connection, https sent to a plain-http server, and a server
// that reads the request but never answers.
TEST(ServiceProbe, NoAnswerSaysWhyAndAnAnswerThatNeverComesTimesOut)
{
    ManualClock clock;
    QObject owner;
    std::optional<std::optional<QString>> result;
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    ServiceProbe::check(&owner, closed, clock, [&](const std::optional<QString> &f) { result = f; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(**result, l10n().netRefused(closed)) << "a sentence, not the network stack's words";

    // An https address to a server that speaks plain http, as ovrin-server
    // does without a certificate: the hint is to type http://.
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    // This listener speaks only plain HTTP. Whatever arrives first, including a TLS handshake,
    // gets a 400 and a close, which the probe must report as the netTlsOnPlain hint.
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
        while (QTcpSocket *socket = plain.nextPendingConnection())
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
    });
    const QString tls = QStringLiteral("https://127.0.0.1:%1").arg(plain.serverPort());
    result.reset();
    ServiceProbe::check(&owner, tls, clock, [&](const std::optional<QString> &f) { result = f; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(result->value_or(QString()), l10n().netTlsOnPlain(tls));

    PathServer silent;
    silent.hold = true;
    result.reset();
    ServiceProbe::check(&owner, silent.url(), clock, [&](const std::optional<QString> &f) { result = f; });
    // Once the request has arrived, 50 ms pass with no result, because the limit runs on the
    // manual clock. Only advancing it by kAnswerMs ends the wait with syncServerSlow.
    ASSERT_TRUE(silent.waitForRequests(1));
    pumpFor(50);
    EXPECT_FALSE(result);
    clock.advance(ServiceProbe::kAnswerMs);
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(*result, l10n().syncServerSlow());
}

// A feature counts as absent only when its endpoint answers 404 or 501 with JSON. A 200, a 400, a
// 503, or a 404 without JSON all count as offered. For example, chat 404 HTML with avatars 503
// JSON gives {true, true}.
TEST(ServiceProbe, WhatAServerOffersComesFromItsAnswersWithTheToken)
{
    struct Case
    {
        PathServer::Canned chat, avatars;
        ServiceOffers offers;
    };
    const QList<Case> cases = {
        {{501, kError}, {501, kError}, {false, false}},
        {{404, kError}, {200, R"({"left":3})"}, {false, true}},
        {{400, R"({"error":"messages missing"})"}, {404, kError}, {true, false}},
        // A 404 without JSON is a proxy's, not the server's word on the feature.
        {{404, "<html/>", "text/html"}, {503, kError}, {true, true}},
    };
    ManualClock clock;
    for (const Case &c : cases) {
        PathServer server;
        server.answers["POST /v1/chat"] = c.chat;
        server.answers["GET /v1/avatar/info"] = c.avatars;
        QObject owner;
        std::optional<std::optional<ServiceOffers>> result;
        ServiceProbe::offers(&owner, server.url(), QStringLiteral("tok"), clock,
                             [&](const std::optional<ServiceOffers> &o) { result = o; });
        ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
        ASSERT_TRUE(result->has_value());
        EXPECT_EQ(**result, c.offers) << c.chat.status << " " << c.avatars.status;
        // Every offers request must carry the token as a Bearer header.
        for (const HttpRequest &r : server.requests)
            EXPECT_EQ(r.headers.value("authorization"), "Bearer tok");
    }
    // With no server listening, offers reports nothing rather than a guess of false and false.
    QObject owner;
    std::optional<std::optional<ServiceOffers>> result;
    ServiceProbe::offers(&owner, QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), QStringLiteral("tok"), clock,
                         [&](const std::optional<ServiceOffers> &o) { result = o; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_FALSE(result->has_value()) << "no answer tells nothing";
}

// A device whose Sync follows the address kept in its settings, as the app's does.
class TypedServer : public ::testing::Test
{
protected:
    // The address lambda reads settings->serviceUrl at each call, so Sync follows whichever
    // Settings object the fixture holds, including one reloaded from disk. The opener records each
    // URL and, while browse is set, loads it so the fake service completes the sign-in.
    TypedServer()
    {
        sync = std::make_unique<Sync>(QStringLiteral("Desk"), Sync::tokenReader(secrets),
                                      [this] { return settings->serviceUrl; }, store, Sync::tokenWriter(secrets), clock);
        sync->account().setUrlOpener([this](const QUrl &url) {
            opened << url;
            if (browse)
                browser.get(url);
        });
    }

    // Runs one sign-in to its end: it waits for a failure or for the account awaiting
    // confirmation, then confirms it. An ASSERT failure here returns only from this helper.
    void signIn(const QString &typed)
    {
        result.reset();
        steps.clear();
        ServerSignIn::start(*settings, *sync, typed, clock, [this](ServerSignIn::Step s) { steps << s; },
                            [this](const std::optional<QString> &failure) { result = failure; });
        // The browser signed in: the person accepts the account it reached.
        ASSERT_TRUE(waitFor([this] { return result.has_value() || sync->account().unconfirmed().has_value(); }));
        // No result yet means the account waits for the person's answer, so confirm() is what lets
        // the sign-in finish.
        if (!result) {
            sync->account().confirm();
            ASSERT_TRUE(waitFor([this] { return result.has_value(); }));
        }
    }

    // Declaration order matters: dir must exist before settings uses its path, and clock before
    // store takes it. sync is built in the constructor body, after all of these.
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings = Settings::at(dir.filePath(QStringLiteral("settings.json")));
    ManualClock clock{QDateTime(QDate(2025, 1, 8), QTime(10, 0))};
    FakeService service;
    MemorySecretStore secrets;
    Store store{QString(), QString(), {}, clock};
    std::unique_ptr<Sync> sync;
    Browser browser;
    bool browse = true;
    QList<QUrl> opened;
    QList<ServerSignIn::Step> steps;
    std::optional<std::optional<QString>> result;
};

// Starts with no address kept, so settings ask for one. Signing in with a trailing slash keeps the
// address without it.
TEST_F(TypedServer, AnOvrinServerIsKeptAndAskedWhatItOffersOnceSignedIn)
{
    ASSERT_TRUE(settings->asksForServer());
    signIn(service.url() + QStringLiteral("/"));
    EXPECT_EQ(*result, std::nullopt);
    // The probe step comes before the browser step, and the refused-address test shows neither is
    // reported for an address check refuses.
    EXPECT_EQ(steps, (QList<ServerSignIn::Step>{ServerSignIn::Step::checking, ServerSignIn::Step::browser}));
    EXPECT_TRUE(sync->signedIn());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].host(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(opened[0].path().startsWith(QStringLiteral("/start/"))) << opened[0].toString().toStdString();
    // The fake has no chat: it answers "/v1/chat" 404 with JSON; it draws avatars.
    EXPECT_EQ(settings->offers, (ServiceOffers{false, true}));

    // Reading the file again proves the address and offers were saved, not just held in memory.
    const auto kept = Settings::at(settings->path);
    EXPECT_EQ(kept->serviceUrl, service.url());
    EXPECT_EQ(kept->offers, (ServiceOffers{false, true}));
    // The first request went out without a token, before the browser opened.
    EXPECT_EQ(service.requests.first().path(), QStringLiteral("/v1/me"));
    EXPECT_TRUE(service.requests.first().authorization.isEmpty());
}

// A typed server is asked what it offers at the sign-in; after that the
// settings' record is the answer, however often the settings page asks and
// whatever restarts come between, until the next sign-in asks afresh.
TEST_F(TypedServer, WhatTheServerOffersIsAskedOnceASignInAndThenTakenFromTheSettings)
{
    signIn(service.url());
    ASSERT_EQ(*result, std::nullopt);
    const auto asked = [this] {
        return std::pair(service.count("POST", QStringLiteral("/v1/chat")),
                         service.count("GET", QStringLiteral("/v1/avatar/info")));
    };
    // After one sign-in, each feature endpoint has been asked once.
    ASSERT_EQ(asked(), std::pair(1, 1));
    const auto refresh = [this] {
        bool done = false;
        ServerSignIn::refreshOffers(*settings, *sync, clock, [&done] { done = true; });
        return waitFor([&done] { return done; });
    };
    // Three refreshes, a reload from disk and a fourth refresh must all leave the counts at (1,
    // 1).
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(refresh());
    settings = Settings::at(settings->path);
    ASSERT_TRUE(refresh());
    EXPECT_EQ(asked(), std::pair(1, 1));

    // What the file holds decides: an answer recorded, else the question again.
    struct Case
    {
        const char *name;
        const char *server; // the "server" object after the address
        bool asks;
    };
    // A file that has chat and avatars but no offersKnown counts as answered. offersKnown false,
    // or no offers at all, makes refreshOffers ask again.
    const Case cases[] = {
        {"both offers recorded, from before the answer was marked", R"("chat": false, "avatars": false)", false},
        {"marked unanswered", R"("chat": false, "avatars": false, "offersKnown": false)", true},
        {"nothing recorded", R"("x": 1)", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = asked();
        writeFileAtomic(settings->path, QStringLiteral(R"({"server": {"address": "%1", %2}})")
                                            .arg(service.url(), QString::fromLatin1(c.server))
                                            .toUtf8());
        settings = Settings::at(settings->path);
        ASSERT_TRUE(refresh());
        // When asked, the fake answers chat absent and avatars offered, so the saved offers become
        // {false, true}. When not asked, the file's {false, false} stays.
        EXPECT_EQ(asked(), c.asks ? std::pair(before.first + 1, before.second + 1) : before);
        EXPECT_EQ(Settings::at(settings->path)->offers, (ServiceOffers{false, c.asks})) << "the fake draws";
    }

    signIn(service.url());
    // 1 from the first sign-in, plus 2 from the cases that asked, plus 1 from this sign-in gives
    // (4, 4).
    EXPECT_EQ(asked(), std::pair(4, 4)) << "a sign-in asks afresh";
}

// A 200 HTML page fails the probe, and an insecure address fails before any step is reported.
TEST_F(TypedServer, AnythingButAnOvrinServerStopsBeforeTheBrowser)
{
    HttpServer page;
    page.status = 200;
    page.responseBody = "<html>welcome to my blog</html>";
    signIn(page.url());
    EXPECT_EQ(*result, l10n().serverNotOvrin(page.url()));
    EXPECT_EQ(sync->message(), *result) << "shown wherever sign-in failures show";

    signIn(QStringLiteral("http://ovrin.example.org"));
    EXPECT_EQ(*result, l10n().serverAddressInsecure(QStringLiteral("http://ovrin.example.org")));
    EXPECT_TRUE(steps.isEmpty()) << "a refused address is never asked";

    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(sync->signedIn());
    // Neither address is kept and no settings file is written.
    EXPECT_TRUE(settings->serviceUrl.isEmpty()) << "only an Ovrin server's address is kept";
    EXPECT_FALSE(QFile::exists(settings->path));
}

TEST_F(TypedServer, AnotherServerLearnsItsOffersAfreshAndTheBuildsServiceIsNeverAsked)
{
    settings->serviceUrl = QStringLiteral("https://old.example.org");
    settings->offers = {true, true};
    browse = false;
    // With browse off, the sign-in stops once the browser would open, which is enough to see the
    // settings updated for the new server.
    ServerSignIn::start(*settings, *sync, service.url(), clock, {}, [this](const std::optional<QString> &f) { result = f; });
    ASSERT_TRUE(waitFor([this] { return !opened.isEmpty(); }));
    EXPECT_EQ(settings->serviceUrl, service.url());
    // Offers remembered for the old server are reset to {false, false} for the new one until it is
    // asked.
    EXPECT_EQ(settings->offers, (ServiceOffers{false, false})) << "nothing of a new server is taken for granted";

    // A build that names its service goes straight to the browser.
    opened.clear();
    service.requests.clear();
    // With builtService set, start ignores the typed text and opens the browser synchronously;
    // refreshOffers then sends neither /v1/me nor /v1/chat.
    settings->builtService = service.url();
    sync->account().setUrlOpener([this](const QUrl &url) { opened << url; });
    ServerSignIn::start(*settings, *sync, QStringLiteral("typed, but not asked for"), clock, {}, [](const auto &) {});
    EXPECT_EQ(opened.size(), 1);
    ServerSignIn::refreshOffers(*settings, *sync, clock);
    pumpFor(20);
    EXPECT_EQ(service.count("GET", QStringLiteral("/v1/me")), 0);
    EXPECT_EQ(service.count("POST", QStringLiteral("/v1/chat")), 0);
}

// Covers the "server" entry of the settings file: written only when an address is set, read back
// with its offers, and left out when the build names the service.
TEST(SettingsServer, TheTypedAddressIsADeviceSettingThatABuildsServiceOverrides)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    auto s = Settings::at(path);
    s->save();
    // A save with no address writes no "server" entry.
    EXPECT_FALSE(readFile(path)->contains("server")) << "no address, nothing written";
    s->serviceUrl = QStringLiteral("https://ovrin.example.org");
    s->offers = {false, true};
    s->save();
    auto again = Settings::at(path);
    EXPECT_EQ(again->serviceUrl, QStringLiteral("https://ovrin.example.org"));
    EXPECT_EQ(again->offers, (ServiceOffers{false, true}));

    // The cloud chat is not ready where the server has none.
    again->provider = Provider::ovrin;
    again->cloudToken = [] { return std::optional<QString>(QStringLiteral("t")); };
    EXPECT_EQ(again->notReady(), l10n().bodyNotReadyNoCloud());
    again->offers.chat = true;
    EXPECT_EQ(again->notReady(), std::nullopt);

    // A file whose "server" holds no offers takes none for granted.
    writeFileAtomic(path, R"({"server": {"address": "https://x.example.org"}})");
    EXPECT_EQ(Settings::at(path)->offers, (ServiceOffers{false, false}));

    // Where the build names the service, the file's address is neither read nor written.
    auto built = Settings::at(path);
    // Sets both fields, so save has an address it could write but must still leave it out.
    built->builtService = built->serviceUrl = QStringLiteral("https://service.example");
    built->save();
    EXPECT_FALSE(readFile(path)->contains("server"));
}

} // namespace
