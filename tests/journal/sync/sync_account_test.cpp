#include "journal/sync_testing.h"
#include "support/printers.h"

#include "journal/look/email_address.h"
#include "journal/sync/sync_account.h"
#include "l10n/l10n.h"
#include "support/http_server.h"
#include "support/loopback.h"

#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace ovrin;
using namespace ovrin::test;


namespace {

const QDate kDay(2025, 1, 8);

// An account call's outcome.
struct Got
{
    bool done = false;
    Json answer;
    std::optional<CallError> error;
};

SyncAccount::Reply into(Got &got)
{
    return [&got](const Json &a, const std::optional<CallError> &e) { got = Got{true, a, e}; };
}

bool wait(const Got &got)
{
    return waitFor([&] { return got.done; });
}

class SignInTest : public OneDeviceSync
{
protected:
    SignInTest() : OneDeviceSync(QDateTime(kDay, QTime(10, 0)), false, QStringLiteral("Ovrin on desk & co")) {}

    Browser browser;
    QList<QUrl> opened;
    std::optional<std::optional<QString>> result;

    void SetUp() override
    {
        sync.account().setUrlOpener([this](const QUrl &u) { opened << u; });
    }

    void signIn()
    {
        page = QUrl();
        sync.account().signIn([this](const std::optional<QString> &failure) { result = failure; });
        ASSERT_EQ(opened.size(), 1);
    }

    QUrl callback(const QString &query) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/callback?%2").arg(port()).arg(query));
    }
    // The service's page, where the app's one-time address sends the browser:
    // fetched once, as the person's browser would.
    QUrl servicePage()
    {
        if (page.isEmpty()) {
            QNetworkAccessManager http;
            page = servicePageOf(http, opened.first());
        }
        return page;
    }
    QString state() { return QUrlQuery(servicePage()).queryItemValue(QStringLiteral("state")); }
    quint16 port() const { return opened.first().port(); }

private:
    QUrl page;
};

TEST_F(SignInTest, OtherPathsGet404AndTheWaitGoesOn)
{
    signIn();
    for (const char *path : {"/favicon.ico", "/", "/callbackx?code=t&state=s"}) {
        ASSERT_TRUE(browser.load(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(QLatin1String(path)))));
        EXPECT_EQ(browser.status, 404) << path;
        EXPECT_TRUE(browser.body.isEmpty());
    }
    EXPECT_FALSE(result);
    // The service's page sends the browser back with a code, which the app exchanges.
    service.signInAs = kEmail;
    ASSERT_TRUE(browser.load(opened.first()));
    EXPECT_TRUE(browser.body.contains("<h1>Signed in to Ovrin</h1>")) << browser.body.toStdString();
    ASSERT_TRUE(confirmAccount(sync));
    EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    ASSERT_TRUE(sync.token());
    EXPECT_EQ(device.storedToken(), sync.token());
    EXPECT_EQ(service.deviceNames(kEmail), QStringList{QStringLiteral("Ovrin on desk & co")});
}

TEST_F(SignInTest, TheLinkCarriesAnS256ChallengeAndTheAppsLanguage)
{
    setL10n(lookupAppLocalizations(Locale{QStringLiteral("zh"), QStringLiteral("Hant")}));
    signIn();
    setL10n(lookupAppLocalizations(Locale{QStringLiteral("en")}));
    const QUrlQuery q(servicePage());
    EXPECT_EQ(q.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$"))
                    .match(q.queryItemValue(QStringLiteral("code_challenge")))
                    .hasMatch());
    EXPECT_EQ(q.queryItemValue(QStringLiteral("lang")), QStringLiteral("zh-Hant"));
}

TEST_F(SignInTest, ACodeTheServiceRefusesSignsNobodyIn)
{
    signIn();
    // The right state, but a code the service never gave (or gave and took back).
    ASSERT_TRUE(browser.load(callback(QStringLiteral("code=forged&state=") + state())));
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_TRUE(browser.body.contains("<h1>That didn&#39;t work</h1>")) << browser.body.toStdString();
    EXPECT_EQ(*result, QStringLiteral("this sign-in code is not good"));
    EXPECT_FALSE(sync.token());
    EXPECT_FALSE(device.storedToken());
    EXPECT_FALSE(listening(port()));
    EXPECT_EQ(service.count("POST", QStringLiteral("/v1/auth/token")), 1);
}

// Any program of this computer can call the loopback port: a callback without
// this sign-in's state gets the error page and the wait goes on; one with the
// state but without a code ends it.
TEST_F(SignInTest, OnlyACallbackWithThisSignInsStateEndsTheWait)
{
    struct Case
    {
        const char *name;
        std::function<QString(const QString &state)> query;
        bool ends;
    };
    const Case cases[] = {
        {"state off by one digit",
         [](const QString &s) {
             QString wrong = s;
             wrong[31] = wrong[31] == u'0' ? u'1' : u'0';
             return QStringLiteral("code=abc&state=") + wrong;
         },
         false},
        {"no state", [](const QString &) { return QStringLiteral("code=abc"); }, false},
        {"no code", [](const QString &s) { return QStringLiteral("state=") + s; }, true},
        {"empty code", [](const QString &s) { return QStringLiteral("code=&state=") + s; }, true},
        {"a token as the old callback carried it", [](const QString &s) { return QStringLiteral("token=abc&state=") + s; },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sync.account().cancelSignIn();
        opened.clear();
        result.reset();
        signIn();
        ASSERT_TRUE(browser.load(callback(c.query(state()))));
        EXPECT_EQ(browser.status, 200);
        EXPECT_TRUE(browser.body.contains("<h1>That didn&#39;t work</h1><p>Try signing in again from the app.</p>"))
            << browser.body.toStdString();
        if (c.ends) {
            ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
            EXPECT_EQ(*result, QStringLiteral("The sign-in page sent something unexpected"));
            EXPECT_FALSE(listening(port()));
        } else {
            EXPECT_FALSE(waitFor([&] { return result.has_value(); }, 200));
            EXPECT_TRUE(sync.account().signInPage());
            EXPECT_TRUE(listening(port()));
        }
        EXPECT_FALSE(sync.token());
        EXPECT_FALSE(device.storedToken());
        EXPECT_EQ(sync.state(), SyncState::signedOut);
        EXPECT_EQ(service.count("POST", QStringLiteral("/v1/auth/token")), 0);
    }
}

TEST_F(SignInTest, IdleFor300SecondsTimesOutAndClosesThePort)
{
    signIn();
    clock.advance(200000);
    ASSERT_TRUE(browser.load(QUrl(QStringLiteral("http://127.0.0.1:%1/favicon.ico").arg(port()))));
    clock.advance(200000); // the request restarted the idle limit
    EXPECT_FALSE(result);
    clock.advance(100000);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, l10n().syncSignInTimeout());
    EXPECT_FALSE(listening(port()));
}

TEST_F(SignInTest, RefusedServiceAddressNeverOpensTheBrowser)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("http://example.com"),
         QStringLiteral("Couldn't reach http://example.com; is the server running?")},
        // A build without an address: a whole sentence, not "Couldn't reach ; …".
        {QString(), QStringLiteral("This build of Ovrin has no service address, so it can't reach the Ovrin service.")},
    };
    for (const auto &[address, message] : cases) {
        SCOPED_TRACE(address.toStdString());
        Device plain(service, clock, clock, false);
        plain.pointAt([address] { return address; });
        bool openedAny = false;
        plain.sync->account().setUrlOpener([&](const QUrl &) { openedAny = true; });
        result.reset();
        plain.sync->account().signIn([this](const std::optional<QString> &failure) { result = failure; });
        ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
        EXPECT_EQ(result->value_or(QString()), message);
        EXPECT_FALSE(openedAny);
    }
}

class AccountTest : public OneDeviceSync
{
protected:
    AccountTest() : OneDeviceSync(QDateTime(kDay, QTime(10, 0))) {}
};

// Chatbots connect only on the maker's service; the real server lists none (below).
TEST_F(AccountTest, ConnectionsListAndDisconnect)
{
    const QString chatbot = service.addConnection(kEmail, QStringLiteral("ChatBot"), {QStringLiteral("journal")});

    Got got;
    sync.account().connections(into(got));
    ASSERT_TRUE(wait(got));
    ASSERT_EQ(got.answer.size(), 1u);
    EXPECT_EQ(got.answer[0]["client"], "ChatBot");
    EXPECT_EQ(got.answer[0]["scope"], Json::array({"journal"}));

    got = {};
    sync.account().disconnect(chatbot, into(got));
    ASSERT_TRUE(wait(got));
    EXPECT_FALSE(got.error);
    EXPECT_TRUE(service.connectionIds(kEmail).isEmpty());
}

TEST_F(AccountTest, IdsStayOneEscapedPathSegment)
{
    struct Case
    {
        QString id;
        QByteArray target; // empty: refused before any request
    };
    const Case cases[] = {
        {QStringLiteral("a b?c#d"), "/v1/tokens/a%20b%3Fc%23d"},
        {QStringLiteral("..."), "/v1/tokens/..."},
        {QStringLiteral("../account"), {}},
        {QStringLiteral("dev1/"), {}},
        {QStringLiteral(".."), {}},
        {QStringLiteral("."), {}},
        {QString(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        service.requests.clear();
        Got got;
        sync.account().removeDevice(c.id, into(got));
        ASSERT_TRUE(wait(got));
        EXPECT_TRUE(got.error);
        if (c.target.isEmpty()) {
            EXPECT_TRUE(service.requests.isEmpty());
        } else {
            ASSERT_EQ(service.requests.size(), 1);
            EXPECT_EQ(service.requests[0].method, "DELETE");
            EXPECT_EQ(service.requests[0].target, c.target);
        }
        EXPECT_TRUE(service.hasAccount(kEmail));
        EXPECT_EQ(sync.state(), SyncState::idle);
    }
}

TEST_F(AccountTest, Unauthorized401OnAnAccountCallSignsOutAndStillFails)
{
    service.answerNext("GET", QStringLiteral("/v1/connections"), 401, "");
    Got got;
    sync.account().connections(into(got));
    ASSERT_TRUE(wait(got));
    ASSERT_TRUE(got.error);
    EXPECT_EQ(got.error->kind, CallError::Kind::unauthorized);
    EXPECT_EQ(sync.state(), SyncState::signedOut);
    EXPECT_EQ(sync.message(), QStringLiteral("Signed out by the server"));
    EXPECT_FALSE(device.storedToken());
}

TEST_F(AccountTest, SignOutForgetsTheTokenEvenWhenUnreachable)
{
    const quint16 closed = closedPort();
    device.pointAt([closed] { return QStringLiteral("http://127.0.0.1:%1").arg(closed); });
    bool done = false;
    device.sync->account().signOut([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(device.sync->state(), SyncState::signedOut);
    EXPECT_FALSE(device.storedToken());
}

TEST_F(AccountTest, FailedDeleteAccountKeepsTheDeviceSignedIn)
{
    service.answerNext("DELETE", QStringLiteral("/v1/account"), 500, R"({"error":"try later"})");
    std::optional<std::optional<CallError>> outcome;
    sync.account().deleteAccount([&](const std::optional<CallError> &e) { outcome = e; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    ASSERT_TRUE(*outcome);
    EXPECT_EQ((*outcome)->message, QStringLiteral("try later"));
    EXPECT_TRUE(sync.token());
    EXPECT_TRUE(device.storedToken());
    EXPECT_TRUE(service.hasAccount(kEmail));
}

TEST_F(AccountTest, ImportRefusedWithoutAListOfProblemsIsAFailure)
{
    service.answerNext("POST", QStringLiteral("/v1/import"), 400, R"({"error":"too big"})");
    Got got;
    sync.account().importCsv({{QStringLiteral("week,text\r\n"), QStringLiteral("notes.csv")}}, true, into(got));
    ASSERT_TRUE(wait(got));
    ASSERT_TRUE(got.error && got.error->api);
    EXPECT_EQ(got.error->api->status, 400);
    EXPECT_EQ(got.error->message, QStringLiteral("too big"));
}

// Signing in and the account calls, on the fake and on the real server on
// SQLite and on PostgreSQL: what the app sees does not depend on which answers.
class OnEachService : public ::testing::TestWithParam<Served>
{
protected:
    FailOnQtWarning failedTwice;
    ManualClock clock{QDateTime(kDay, QTime(10, 0))};
    std::unique_ptr<TestService> service = makeService(GetParam());

    void SetUp() override { ASSERT_EQ(service->problem(), QString()); }

    // A computer of the account that signed in with `token` before.
    std::unique_ptr<Device> deviceWith(const QString &token)
    {
        auto d = std::make_unique<Device>(*service, clock, clock, false);
        d->secrets.set(QStringLiteral("Ovrin"), syncTokenAccount(), token);
        d->pointAt([this] { return service->url(); });
        return d;
    }

    // Runs the device that holds `token` once: the service has forgotten it.
    void expectForgotten(const QString &token)
    {
        std::unique_ptr<Device> d = deviceWith(token);
        ASSERT_TRUE(d->runNow());
        EXPECT_EQ(d->sync->state(), SyncState::signedOut);
        EXPECT_EQ(d->sync->message(), QStringLiteral("Signed out by the server"));
        EXPECT_FALSE(d->storedToken());
    }
};

INSTANTIATE_TEST_SUITE_P(Services, OnEachService, ::testing::Values(Served::fake, Served::sqlite, Served::postgres),
                         ServedNames());

TEST_P(OnEachService, SignInThroughTheBrowserUploadsTheWholeJournal)
{
    ASSERT_TRUE(service->addAccount(kEmail));
    Device device(*service, clock, clock, false, QStringLiteral("Ovrin on desk & co"));
    Sync &sync = *device.sync;
    // A journal written before signing in, already marked clean, and a stale cursor.
    Store &store = device.store;
    store.day(kDay).items.append(Item(QStringLiteral("written offline")));
    store.changed(WeekId::of(kDay));
    store.save();
    for (auto batch = store.db().dirty(); !batch.empty(); batch = store.db().dirty())
        store.db().pushed(batch);
    store.db().setMeta(QStringLiteral("cursor"), QStringLiteral("99"));

    // The browser loads the app's one-time address, is sent on to the
    // service's page, the person fills it in, and the service sends the
    // browser back to the app's loopback callback.
    Browser browser;
    ServerAnswer callbackPage;
    bool browsed = false;
    QList<QUrl> opened;
    QUrl page;
    sync.account().setUrlOpener([&](const QUrl &u) {
        opened << u;
        ServerProcess *server = service->server();
        QMetaObject::invokeMethod(
            qApp,
            [&, server, u] {
                QNetworkAccessManager http;
                page = servicePageOf(http, u);
                if (!server) {
                    browser.get(page); // the fake signs the browser in at once
                    return;
                }
                const SignInWalk walk = server->client().walkFrom(page, kEmail, RealTestService::kPassword, &callbackPage);
                EXPECT_EQ(walk.failure, QString());
                browser.status = callbackPage.status;
                browser.body = callbackPage.body;
                browsed = true;
            },
            Qt::QueuedConnection);
    });
    std::optional<std::optional<QString>> result;
    sync.account().signIn([&](const std::optional<QString> &failure) { result = failure; });
    ASSERT_EQ(opened.size(), 1);
    // What the browser is handed names no state and no challenge.
    EXPECT_EQ(opened.first().toString(QUrl::RemovePath), QStringLiteral("http://127.0.0.1:%1").arg(opened.first().port()));
    ASSERT_TRUE(waitFor([&] { return !page.isEmpty(); }));
    const QUrl url = page;
    EXPECT_EQ(url.toString(QUrl::RemoveQuery), service->url() + QStringLiteral("/auth/app"));
    QStringList keys;
    for (const auto &[key, value] : QUrlQuery(url).queryItems())
        keys << key;
    EXPECT_EQ(keys, (QStringList{"port", "name", "state", "code_challenge", "code_challenge_method", "lang"}));
    const QString state = QUrlQuery(url).queryItemValue(QStringLiteral("state"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(state).hasMatch());
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded),
              QStringLiteral("Ovrin on desk & co"));

    ASSERT_TRUE(waitFor([&] { return browser.done || browsed; }, 30000));
    ASSERT_TRUE(confirmAccount(sync));
    EXPECT_FALSE(sync.account().unconfirmed());
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    // The first run pushes every local row and pulls from the start.
    ASSERT_TRUE(waitFor([&] { return sync.state() == SyncState::idle && sync.lastSync() && sync.email(); }));
    EXPECT_EQ(sync.email(), kEmail);
    const QList<Json> served = service->rows(kEmail).value_or(QList<Json>());
    ASSERT_EQ(served.size(), 1);
    EXPECT_EQ(served.first()["text"], "written offline");
    if (FakeService *fake = service->fake()) {
        const auto pull = std::find_if(fake->requests.cbegin(), fake->requests.cend(), [](const ServiceRequest &r) {
            return r.method == "GET" && r.path() == "/v1/sync";
        });
        ASSERT_NE(pull, fake->requests.cend());
        EXPECT_EQ(pull->target, "/v1/sync?since=0&limit=500");
    }
    // The service named the new device as the app asked.
    Got got;
    sync.account().devices(into(got));
    ASSERT_TRUE(wait(got));
    ASSERT_FALSE(got.error);
    QStringList current;
    for (const Json &d : got.answer)
        if (d.value("current", false))
            current << jsonString(d["name"]);
    EXPECT_EQ(current, QStringList{QStringLiteral("Ovrin on desk & co")});
}

TEST_P(OnEachService, DevicesListAndARemovedDeviceIsSignedOut)
{
    Device desk(*service, clock, clock, true, QStringLiteral("Ovrin on desk"));
    const QString laptop = service->addDevice(kEmail, QStringLiteral("Ovrin on laptop"));
    SyncAccount &account = desk.sync->account();

    Got got;
    account.devices(into(got));
    ASSERT_TRUE(wait(got));
    ASSERT_FALSE(got.error);
    ASSERT_EQ(got.answer.size(), 2u);
    QString laptopId;
    for (const Json &d : got.answer) {
        EXPECT_TRUE(d["created"].is_number());
        EXPECT_TRUE(d["id"].is_string());
        if (d.value("current", false)) {
            EXPECT_EQ(d["name"], "Ovrin on desk");
        } else {
            EXPECT_EQ(d["name"], "Ovrin on laptop");
            laptopId = jsonString(d["id"]);
        }
    }
    ASSERT_FALSE(laptopId.isEmpty());

    got = {};
    account.removeDevice(laptopId, into(got));
    ASSERT_TRUE(wait(got));
    EXPECT_FALSE(got.error);
    got = {};
    account.devices(into(got));
    ASSERT_TRUE(wait(got));
    ASSERT_EQ(got.answer.size(), 1u);
    EXPECT_EQ(got.answer[0]["current"], true);
    expectForgotten(laptop);

    // No chatbot is connected here, and an unknown one is the service's 404.
    got = {};
    account.connections(into(got));
    ASSERT_TRUE(wait(got));
    ASSERT_FALSE(got.error);
    EXPECT_TRUE(got.answer.is_array() && got.answer.empty()) << got.answer.dump();
    got = {};
    account.disconnect(QStringLiteral("gone"), into(got));
    ASSERT_TRUE(wait(got));
    ASSERT_TRUE(got.error && got.error->api);
    EXPECT_EQ(got.error->api->status, 404);
    EXPECT_FALSE(got.error->message.isEmpty());
    EXPECT_EQ(desk.sync->state(), SyncState::idle);
}

TEST_P(OnEachService, SignOutRevokesTheToken)
{
    Device desk(*service, clock, clock, true);
    const QString token = desk.storedToken().value_or(QString());
    desk.sync->start();
    ASSERT_TRUE(waitFor([&] { return desk.sync->state() == SyncState::idle && desk.sync->lastSync(); }));
    ASSERT_TRUE(waitLive(*service, {&desk})) << service->log();

    bool done = false;
    desk.sync->account().signOut([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(desk.sync->state(), SyncState::signedOut);
    EXPECT_FALSE(desk.storedToken());
    EXPECT_TRUE(desk.sync->lastSync()); // kept for the settings page
    if (service->liveCount()) {
        EXPECT_TRUE(waitFor([&] { return service->liveCount() == 0; }));
    }
    expectForgotten(token);
}

TEST_P(OnEachService, DeleteAccountTakesItsRowsAndDevices)
{
    Device desk(*service, clock, clock, true);
    const QString laptop = service->addDevice(kEmail, QStringLiteral("Ovrin on laptop"));
    desk.store.day(kDay).items.append(Item(QStringLiteral("private")));
    desk.store.changed(WeekId::of(kDay));
    desk.store.save();
    ASSERT_TRUE(desk.runNow());
    ASSERT_EQ(desk.sync->state(), SyncState::idle);
    ASSERT_EQ(service->rows(kEmail).value_or(QList<Json>()).size(), 1);

    std::optional<std::optional<CallError>> outcome;
    desk.sync->account().deleteAccount([&](const std::optional<CallError> &e) { outcome = e; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_FALSE(*outcome);
    EXPECT_EQ(desk.sync->state(), SyncState::signedOut);
    EXPECT_FALSE(desk.storedToken());
    expectForgotten(laptop);
    // The journal on this computer stays.
    EXPECT_EQ(desk.store.db().dirty().size(), 0u);
    EXPECT_EQ(desk.store.day(kDay).items.value(0).text, QStringLiteral("private"));

    if (FakeService *fake = service->fake()) {
        EXPECT_FALSE(fake->hasAccount(kEmail));
    }
    if (ServerProcess *server = service->server()) {
        // The account went too: its e-mail and password sign nobody in.
        const SignInWalk walk = server->client().walkSignIn(kEmail, RealTestService::kPassword, QStringLiteral("Ovrin on desk"),
                                                   closedPort(), QStringLiteral("00112233445566778899aabbccddeeff"),
                                                   QStringLiteral("00112233445566778899aabbccddeeff00112233445"));
        EXPECT_EQ(walk.page.status, 200);
        EXPECT_FALSE(walk.failure.isEmpty());
        EXPECT_TRUE(walk.callback.isEmpty());
    }
}

TEST_P(OnEachService, ImportReturnsProblemsAndRunsAfterARealImport)
{
    Device desk(*service, clock, clock, true);
    SyncAccount &account = desk.sync->account();
    const QList<ImportFile> files = {
        {QStringLiteral("date,depth,text,done,note,id\r\n2025-01-08,0,\"buy milk, eggs\",0,0,imp-1\r\n"),
         QStringLiteral("todos.csv")},
        {QStringLiteral("week,text\r\n2025-W02,\"plan \"\"A\"\"\"\r\n"), QStringLiteral("notes.csv")},
    };

    // A dry run with problems: the body comes back to be shown.
    Got got;
    account.importCsv({{QStringLiteral("a,b\r\n"), QStringLiteral("other.csv")}}, true, into(got));
    ASSERT_TRUE(wait(got));
    EXPECT_FALSE(got.error) << got.error.value_or(CallError{}).message.toStdString();
    EXPECT_EQ(got.answer["ok"], false);
    EXPECT_TRUE(got.answer["errors"].is_array() && !got.answer["errors"].empty()) << got.answer.dump();

    got = {};
    account.importCsv(files, true, into(got));
    ASSERT_TRUE(wait(got));
    EXPECT_FALSE(got.error) << got.error.value_or(CallError{}).message.toStdString();
    EXPECT_EQ(got.answer["ok"], true) << got.answer.dump();
    EXPECT_EQ(got.answer["added"]["todos"], 1);
    EXPECT_EQ(got.answer["added"]["notes"], 1);
    EXPECT_TRUE(service->rows(kEmail).value_or(QList<Json>{Json()}).isEmpty());
    if (FakeService *fake = service->fake()) {
        EXPECT_EQ(fake->requests.last().target, "/v1/import?dry_run=1");
        const Json sent = answerOf(fake->requests.last().body)["files"];
        EXPECT_EQ(sent[0]["name"], "todos.csv");
        EXPECT_EQ(sent[1]["name"], "notes.csv");
    }

    // The real import answers only once the imported rows have been pulled.
    got = {};
    account.importCsv(files, false, into(got));
    ASSERT_TRUE(wait(got));
    EXPECT_EQ(got.answer["ok"], true) << got.answer.dump();
    Db &db = desk.store.db();
    EXPECT_EQ(db.row(QStringLiteral("items"), QStringLiteral("imp-1")).value_or(DbRow{})["text"], "buy milk, eggs");
    EXPECT_EQ(db.row(QStringLiteral("notes"), QStringLiteral("2025-W02")).value_or(DbRow{})["text"], "plan \"A\"");
}

// The account a sign-in reached is the person's to accept: until then nothing
// of the journal goes out, and a no signs that device out on the service.
// Signing in to another account than the journal last synced with says so.
TEST_F(SignInTest, TheAccountIsShownAndAcceptedBeforeAnythingIsSent)
{
    struct Case
    {
        const char *name;
        QString lastEmail;  // the account the journal last synced with; empty: none
        bool sameServer;
        bool accept;
        bool asksAboutOther;
    };
    const Case cases[] = {
        {"first sign-in, accepted", {}, true, true, false},
        {"the same account again", kEmail, true, true, false},
        {"another account, declined", QStringLiteral("old@example.com"), true, false, true},
        {"the same e-mail on another server", kEmail, false, true, true},
        {"another account, accepted", QStringLiteral("old@example.com"), true, true, true},
    };
    device.store.day(kDay).items.append(Item(QStringLiteral("written offline")));
    device.store.changed(WeekId::of(kDay));
    device.store.save();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (sync.signedIn()) {
            bool out = false;
            sync.account().signOut([&] { out = true; });
            ASSERT_TRUE(waitFor([&] { return out; }));
        }
        Db &db = device.store.db();
        db.setMeta(QStringLiteral("accountEmail"), c.lastEmail);
        db.setMeta(QStringLiteral("accountServer"), c.sameServer ? service.url() : QStringLiteral("https://elsewhere.example"));
        service.requests.clear();
        const int devicesBefore = int(service.deviceNames(kEmail).size());
        opened.clear();
        result.reset();
        signIn();
        service.signInAs = kEmail;
        ASSERT_TRUE(browser.load(opened.first()));
        ASSERT_TRUE(waitFor([&] { return sync.account().unconfirmed().has_value(); }));
        const SyncAccount::Unconfirmed asked = *sync.account().unconfirmed();
        EXPECT_EQ(asked.email, kEmail);
        EXPECT_EQ(asked.server, service.url());
        EXPECT_EQ(asked.previous.has_value(), c.asksAboutOther);
        const QString question = asked.question();
        EXPECT_TRUE(question.contains(kEmail)) << question.toStdString();
        if (c.asksAboutOther) {
            EXPECT_TRUE(question.contains(c.lastEmail)) << question.toStdString();
        }
        EXPECT_FALSE(result);
        EXPECT_FALSE(sync.signedIn());
        EXPECT_FALSE(device.storedToken());
        EXPECT_EQ(service.count("POST", QStringLiteral("/v1/sync")), 0);
        EXPECT_EQ(service.count("GET", QStringLiteral("/v1/sync")), 0);

        if (!c.accept) {
            sync.account().cancelSignIn();
            ASSERT_TRUE(result);
            EXPECT_EQ(*result, l10n().syncSignInCancelled());
            EXPECT_EQ(sync.message(), std::nullopt) << "the person's own cancel is no failure";
            EXPECT_TRUE(waitFor([&] { return int(service.deviceNames(kEmail).size()) == devicesBefore; }))
                << "the token nobody accepted is signed out";
            EXPECT_EQ(service.count("POST", QStringLiteral("/v1/sync")), 0);
            EXPECT_FALSE(sync.signedIn());
            continue;
        }
        sync.account().confirm();
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, std::nullopt);
        EXPECT_TRUE(sync.signedIn());
        ASSERT_TRUE(waitFor([&] { return sync.state() == SyncState::idle && sync.lastSync(); }));
        EXPECT_GT(service.count("POST", QStringLiteral("/v1/sync")), 0);
        EXPECT_EQ(db.meta(QStringLiteral("accountEmail")), kEmail);
        EXPECT_EQ(db.meta(QStringLiteral("accountServer")), service.url());
    }
}

// A sign-in the app gave up on while the exchange was under way: the token a
// late answer brings is signed out at once.
TEST_F(SignInTest, ALateExchangeAnswersTokenIsSignedOut)
{
    struct Case
    {
        const char *name;
        bool cancel; // else the time-out
    };
    for (const Case c : {Case{"timed out", false}, Case{"cancelled", true}}) {
        SCOPED_TRACE(c.name);
        opened.clear();
        result.reset();
        signIn();
        service.signInAs = kEmail;
        const int before = int(service.deviceNames(kEmail).size());
        // The service's page answers; the exchange is held unanswered.
        service.answerNext("POST", QStringLiteral("/v1/auth/token"), 0, {});
        browser.get(opened.first());
        // A browser's round of pages and a loaded machine: more than the usual wait.
        ASSERT_TRUE(waitFor([&] { return service.count("POST", QStringLiteral("/v1/auth/token")) == 1; }, 20000));
        service.requests.clear();
        if (c.cancel) {
            sync.account().cancelSignIn();
        } else {
            // The service has the request before the app has heard that it went out; a
            // clock jumping past the wait to open it would give up a request never sent.
            // So the time passes a second at a time, the app hearing its news between.
            pumpFor(300);
            for (qint64 passed = 0; passed < Sync::kAnswerMs; passed += 1000) {
                clock.advance(std::min<qint64>(1000, Sync::kAnswerMs - passed));
                pumpFor(10);
            }
            ASSERT_TRUE(result);
            EXPECT_EQ(*result, l10n().syncServerSlow());
        }
        ASSERT_TRUE(result);
        EXPECT_FALSE(listening(port()));
        // The browser waiting on its callback is told, not dropped.
        ASSERT_TRUE(waitFor([&] { return browser.done; }));
        EXPECT_EQ(browser.status, 200);
        EXPECT_TRUE(browser.body.contains("<h1>That didn&#39;t work</h1>")) << browser.body.toStdString();
        // The late answer: a token of a new device.
        const QString late = service.addDevice(kEmail, QStringLiteral("Ovrin on desk & co"));
        ASSERT_EQ(int(service.deviceNames(kEmail).size()), before + 1);
        service.releaseHeld(QByteArray(R"({"token":")") + late.toUtf8() + "\"}");
        EXPECT_TRUE(waitFor([&] { return int(service.deviceNames(kEmail).size()) == before; }, 20000));
        EXPECT_FALSE(sync.signedIn());
    }
}

// Another user of this computer reads the address the app hands the browser
// (a command line anyone can read) and fetches it first, to sign in there as
// an account of their own and have the journal sent to it.
class AnotherLocalUser : public OnEachService
{
};

INSTANTIATE_TEST_SUITE_P(Services, AnotherLocalUser, ::testing::Values(Served::sqlite, Served::postgres), ServedNames());

TEST_P(AnotherLocalUser, GetsNothingToSignInWithAndThePersonsSignInGoesOn)
{
    const QString intruder = QStringLiteral("intruder@example.com");
    ASSERT_TRUE(service->addAccount(kEmail));
    ASSERT_TRUE(service->addAccount(intruder));
    Device device(*service, clock, clock, false);
    Sync &sync = *device.sync;
    device.store.day(kDay).items.append(Item(QStringLiteral("private")));
    device.store.changed(WeekId::of(kDay));
    device.store.save();
    // The connections the kernel lists under the other user.
    QSet<quint16> theirs;
    sync.account().setPeerCheck(
        [&](const QTcpSocket &s) { return theirs.contains(s.peerPort()) ? PeerUser::other : PeerUser::mine; });
    QList<QUrl> opened;
    sync.account().setUrlOpener([&](const QUrl &u) { opened << u; });
    std::optional<std::optional<QString>> result;
    sync.account().signIn([&](const std::optional<QString> &failure) { result = failure; });
    ASSERT_EQ(opened.size(), 1);

    // The opener's argument: a one-time address of the app, nothing to sign in with.
    const QUrl argument = opened.first();
    EXPECT_EQ(argument.host(), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(argument.hasQuery());

    // Fetched first by the other user's program: refused, with no way on.
    QTcpSocket theirFetch;
    theirFetch.connectToHost(QHostAddress::LocalHost, argument.port());
    ASSERT_TRUE(theirFetch.waitForConnected(5000));
    theirs << theirFetch.localPort();
    theirFetch.write("GET " + argument.path(QUrl::FullyEncoded).toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    ASSERT_TRUE(waitFor([&] {
        answer += theirFetch.readAll();
        return theirFetch.state() == QAbstractSocket::UnconnectedState;
    }));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 403")) << answer.toStdString();
    EXPECT_FALSE(answer.toLower().contains("location")) << answer.toStdString();
    EXPECT_FALSE(result);

    // The person's browser comes second and signs in as the person.
    service->browse(argument, kEmail);
    ASSERT_TRUE(waitFor([&] { return sync.account().unconfirmed().has_value(); }, 20000));
    EXPECT_EQ(sync.account().unconfirmed()->email, kEmail);
    sync.account().confirm();
    ASSERT_TRUE(waitFor([&] { return sync.state() == SyncState::idle && sync.lastSync(); }, 20000));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_EQ(service->rows(kEmail).value_or(QList<Json>()).size(), 1);
    EXPECT_TRUE(service->rows(intruder).value_or(QList<Json>{Json()}).isEmpty());
}

// The names of the account's devices, as the service lists them.
QStringList deviceNames(TestService &service, const QString &email)
{
    if (FakeService *fake = service.fake())
        return fake->deviceNames(email);
    const QString harness = service.addDevice(email, QStringLiteral("Ovrin test harness"));
    QStringList out;
    const Json listed = service.server()->client().call("GET", QStringLiteral("/v1/tokens"), harness).json();
    for (const Json &d : listed.value("tokens", Json::array()))
        out << jsonString(d["name"]);
    out.removeAll(QStringLiteral("Ovrin test harness"));
    return out;
}

// The program ends while the person is asked about the account a sign-in
// reached: the device the server made for it goes with it.
TEST_P(OnEachService, AQuitWhileTheAccountIsAskedAboutLeavesNoDeviceBehind)
{
    ASSERT_TRUE(service->addAccount(kEmail));
    auto device = std::make_unique<Device>(*service, clock, clock, false, QStringLiteral("Ovrin on desk"));
    SyncAccount &account = device->sync->account();
    QList<QUrl> opened;
    account.setUrlOpener([&](const QUrl &u) { opened << u; });
    account.signIn([](const std::optional<QString> &) {});
    ASSERT_EQ(opened.size(), 1);
    service->browse(opened.first(), kEmail);
    ASSERT_TRUE(waitFor([&] { return account.unconfirmed().has_value(); }, 20000));
    ASSERT_EQ(deviceNames(*service, kEmail), QStringList{QStringLiteral("Ovrin on desk")});

    account.endAtQuit();
    device.reset(); // the program is gone: nothing more of it reaches the server
    EXPECT_EQ(deviceNames(*service, kEmail), QStringList());
}

// The program ends while the code is being exchanged for a token, or after
// the app gave up on that exchange: the token that answer brings is signed
// out before the program goes, unless the server takes longer than the quit
// waits.
TEST_F(SignInTest, AQuitDuringASlowExchangeSignsItsTokenOut)
{
    struct Case
    {
        const char *name;
        bool givenUp;
        bool answered;
    };
    for (const Case c : {Case{"under way", false, true}, Case{"given up on", true, true},
                         Case{"never answered", false, false}}) {
        SCOPED_TRACE(c.name);
        Device desk(service, clock, clock, false, QStringLiteral("Ovrin on desk"));
        SyncAccount &account = desk.sync->account();
        QList<QUrl> pages;
        account.setUrlOpener([&](const QUrl &u) { pages << u; });
        account.signIn([](const std::optional<QString> &) {});
        service.signInAs = kEmail;
        const int before = int(service.deviceNames(kEmail).size());
        service.answerNext("POST", QStringLiteral("/v1/auth/token"), 0, {});
        Browser tab;
        tab.get(pages.first());
        ASSERT_TRUE(waitFor([&] { return service.count("POST", QStringLiteral("/v1/auth/token")) == 1; }, 20000));
        service.requests.clear();
        if (c.givenUp) {
            pumpFor(300);
            for (qint64 passed = 0; passed < Sync::kAnswerMs; passed += 1000) {
                clock.advance(1000);
                pumpFor(10);
            }
            ASSERT_FALSE(account.signInPage());
        }
        // The answer comes while the quit waits for it.
        QTimer::singleShot(200, [&] {
            if (!c.answered) {
                clock.advance(Sync::kQuitSignOutMs);
                return;
            }
            const QString late = service.addDevice(kEmail, QStringLiteral("Ovrin on desk"));
            service.releaseHeld(QByteArray(R"({"token":")") + late.toUtf8() + "\"}");
        });
        account.endAtQuit();
        if (c.answered) {
            EXPECT_EQ(int(service.deviceNames(kEmail).size()), before);
        }
        EXPECT_EQ(service.count("DELETE", QStringLiteral("/v1/tokens/current")), c.answered ? 1 : 0);
        service.releaseHeld("{}");
    }
}

// An account whose e-mail was made to read as another's: what gives it away
// is shown, in the question and once signed in.
TEST_F(SignInTest, TheAccountsEmailIsShownWithWhatWouldNotShowAsItselfEscaped)
{
    const QString made = QStringLiteral(u"someone@example.com\u202E");
    const QString shown = QStringLiteral("someone@example.com[U+202E]");
    signIn();
    service.signInAs = made;
    ASSERT_TRUE(browser.load(opened.first()));
    ASSERT_TRUE(waitFor([&] { return sync.account().unconfirmed().has_value(); }));
    const QString question = sync.account().unconfirmed()->question();
    EXPECT_TRUE(question.contains(shown)) << question.toStdString();
    EXPECT_FALSE(question.contains(QChar(0x202E)));
    sync.account().confirm();
    ASSERT_TRUE(waitFor([&] { return sync.email().has_value(); }));
    EXPECT_EQ(sync.email(), shown);
}

TEST(EmailShown, WhatDoesNotShowAsItselfOrPassesForAnotherLetterIsEscaped)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("you@example.com"), {}},
        {QStringLiteral(u"josé@example.com"), {}},
        {QStringLiteral(u"имя@пример.рф"), {}},
        {QStringLiteral(u"张三@例子.中国"), {}},
        {QStringLiteral(u"you@example.com\u200B"), QStringLiteral("you@example.com[U+200B]")},
        {QStringLiteral(u"you@example.com\u202E"), QStringLiteral("you@example.com[U+202E]")},
        {QStringLiteral(u"\u202Emoc.elpmaxe@uoy"), QStringLiteral("[U+202E]moc.elpmaxe@uoy")},
        {QStringLiteral(u"you@examp\u217Ce.com"), QStringLiteral("you@examp[U+217C]e.com")},
        // A Cyrillic letter among Latin ones: the label that mixes them shows all it holds.
        {QStringLiteral(u"you@ex\u0430mpl\u0435.com"), QStringLiteral("you@ex[U+0430]mpl[U+0435].com")},
        {QStringLiteral(u"y\u043Eu@имя.рф"), QStringLiteral(u"y[U+043E]u@имя.рф")},
        {QStringLiteral("you\n@example.com"), QStringLiteral("you[U+000A]@example.com")},
    };
    for (const auto &[address, escaped] : cases) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_EQ(shownEmail(address), escaped.isEmpty() ? address : escaped);
        EXPECT_EQ(emailTrouble(address) == EmailTrouble::none, escaped.isEmpty());
    }
}

} // namespace
