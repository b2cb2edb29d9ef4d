/*
 * Tests the sign-in round trip and the account calls of one syncing device against a local fake
 * service. SignInTest records the address the account asks to open, then reads its port and state
 * query items to drive the loopback callback, either by hand or through a browser that follows the
 * service page back. A manual clock drives the sign-in idle limit. AccountTest collects each
 * call's reply into a Got record and polls it with waitFor, because every call answers
 * asynchronously; results are checked both in the reply and in what the service recorded.
 */
#include "support/printers.h"
#include "sync_testing.h"

#include "journal/sync_account.h"
#include "support/http_server.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace ovrin;
using namespace ovrin::test;


namespace {

// The day every fixture starts on (at 10:00) and the day the offline journal item is written to.
const QDate kDay(2025, 1, 8);

class SignInTest : public OneDeviceSync
{
protected:
    // The device name carries a space and an ampersand, so the sign-in address must escape it and
    // the service must see it decoded.
    SignInTest() : OneDeviceSync(QDateTime(kDay, QTime(10, 0)), false, QStringLiteral("Ovrin on desk & co")) {}

    // Loads pages over HTTP and keeps the last status and body, and whether a load has finished.
    Browser browser;
    QList<QUrl> opened;
    // Empty until sign-in reports back; the inner value is empty on success and holds the failure
    // message otherwise.
    std::optional<std::optional<QString>> result;

    void SetUp() override
    {
        // Only records the address, so each test loads the callback itself unless it sets its own
        // opener.
        sync.account().setUrlOpener([this](const QUrl &u) { opened << u; });
    }

    void signIn()
    {
        sync.account().signIn([this](const std::optional<QString> &failure) { result = failure; });
        // A fatal failure here leaves only this helper, so a test goes on after it and fails later
        // on the missing state.
        ASSERT_EQ(opened.size(), 1);
    }

    QUrl callback(const QString &query) const
    {
        // The query is joined unescaped, so callers must pass items that are already encoded.
        const QString port = QUrlQuery(opened.first()).queryItemValue(QStringLiteral("port"));
        return QUrl(QStringLiteral("http://127.0.0.1:%1/callback?%2").arg(port, query));
    }
    QString state() const { return QUrlQuery(opened.first()).queryItemValue(QStringLiteral("state")); }
    // toUShort gives 0 when the item is missing or not a port.
    quint16 port() const { return QUrlQuery(opened.first()).queryItemValue(QStringLiteral("port")).toUShort(); }

    bool portOpen(quint16 p)
    {
        // Answers false both when the connection is refused and when waitFor gives up before
        // either signal arrives.
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, p);
        bool connected = false;
        bool failed = false;
        QObject::connect(&s, &QTcpSocket::connected, [&] { connected = true; });
        QObject::connect(&s, &QTcpSocket::errorOccurred, [&] { failed = true; });
        waitFor([&] { return connected || failed; });
        return connected;
    }
};

// Rows already marked pushed and a stored cursor of 99 must not keep the first signed-in run from
// uploading every row and pulling from since=0.
TEST_F(SignInTest, BrowserRoundTripSignsInAndUploadsTheWholeJournal)
{
    // A journal written before signing in, already marked clean, and a stale cursor.
    Store &store = device.store;
    store.day(kDay).items.append(Item(QStringLiteral("written offline")));
    store.changed(WeekId::of(kDay));
    store.save();
    // Drains the dirty batches until none is left, so the database counts every row as already
    // pushed.
    for (auto batch = store.db().dirty(); !batch.empty(); batch = store.db().dirty())
        store.db().pushed(batch);
    store.db().setMeta(QStringLiteral("cursor"), QStringLiteral("99"));

    // Loading the page from the opener lets the service redirect to the callback, so sign-in
    // finishes without the test building the callback.
    sync.account().setUrlOpener([this](const QUrl &u) {
        opened << u;
        browser.get(u); // the service's page sends the browser back to the loopback callback
    });
    signIn();
    const QUrl url = opened.first();
    EXPECT_EQ(url.toString(QUrl::RemoveQuery), service.url() + QStringLiteral("/auth/app"));
    // Keeps the keys in order, so the check below pins both which items are sent and their order.
    const QStringList keys = [&] {
        QStringList k;
        for (const auto &[key, value] : QUrlQuery(url).queryItems())
            k << key;
        return k;
    }();
    EXPECT_EQ(keys, (QStringList{"port", "name", "state"}));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(state()).hasMatch());
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded),
              QStringLiteral("Ovrin on desk & co"));

    // Waits for the browser too, so the status and body checked below belong to the finished
    // callback page.
    ASSERT_TRUE(waitFor([&] { return result.has_value() && browser.done; }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(browser.status, 200);
    EXPECT_TRUE(browser.body.contains("<h2>Signed in to Ovrin</h2><p>You can close this tab and go back to the app.</p>"))
        << browser.body.toStdString();
    EXPECT_EQ(device.storedToken(), sync.token());
    EXPECT_EQ(store.db().meta(QStringLiteral("syncedBy")), QStringLiteral("server"));
    // The loopback listener is closed once sign-in succeeds.
    EXPECT_FALSE(portOpen(port()));

    // The first run pushes every local row and pulls from the start.
    ASSERT_TRUE(waitFor([&] { return sync.state() == SyncState::idle && sync.lastSync() && sync.email(); }));
    EXPECT_EQ(sync.email(), QStringLiteral("someone@example.com"));
    ASSERT_EQ(service.rows(kEmail).size(), 1);
    EXPECT_EQ(service.rows(kEmail).first()["text"], "written offline");
    const auto pull = std::find_if(service.requests.cbegin(), service.requests.cend(),
                                   [](const ServiceRequest &r) { return r.method == "GET" && r.path() == "/v1/sync"; });
    ASSERT_NE(pull, service.requests.cend());
    // since=0 even though the cursor stored before sign-in was 99.
    EXPECT_EQ(pull->target, "/v1/sync?since=0&limit=500");
    EXPECT_EQ(service.deviceNames(kEmail), QStringList{QStringLiteral("Ovrin on desk & co")});
}

TEST_F(SignInTest, OtherPathsGet404AndTheWaitGoesOn)
{
    signIn();
    // "/callbackx" shows the path must match exactly, not by prefix; none of these ends the wait.
    for (const char *path : {"/favicon.ico", "/", "/callbackx?token=t&state=s"}) {
        ASSERT_TRUE(browser.load(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(QLatin1String(path)))));
        EXPECT_EQ(browser.status, 404) << path;
        EXPECT_TRUE(browser.body.isEmpty());
    }
    EXPECT_FALSE(result);
    // Adds a device token on the service side so that the callback carries a token the service
    // knows.
    const QString token = service.addDevice(kEmail, QStringLiteral("Ovrin on desk"));
    ASSERT_TRUE(browser.load(callback(QStringLiteral("token=") + token + QStringLiteral("&state=") + state())));
    EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(sync.token(), token);
    EXPECT_EQ(device.storedToken(), token);
}

// Each case sends a callback that does not match; the browser still gets a 200 page, the result is
// a failure, nothing is stored and the port closes.
TEST_F(SignInTest, CallbackThatDoesNotMatchFailsWithAPage)
{
    struct Case
    {
        const char *name;
        std::function<QString(const QString &state)> query;
    };
    const Case cases[] = {
        {"state off by one digit",
         [](const QString &s) {
             QString wrong = s;
             // Changes the last character so it always differs: a state ending in '7' ends in '0',
             // one ending in '0' ends in '1'.
             wrong[31] = wrong[31] == u'0' ? u'1' : u'0';
             return QStringLiteral("token=abc&state=") + wrong;
         }},
        {"no token", [](const QString &s) { return QStringLiteral("state=") + s; }},
        {"empty token", [](const QString &s) { return QStringLiteral("token=&state=") + s; }},
        {"no state", [](const QString &) { return QStringLiteral("token=abc"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared because signIn expects exactly one opened address and the wait expects a fresh
        // result.
        opened.clear();
        result.reset();
        signIn();
        ASSERT_TRUE(browser.load(callback(c.query(state()))));
        EXPECT_EQ(browser.status, 200);
        EXPECT_TRUE(browser.body.contains("<h2>That didn&#39;t work</h2><p>Try signing in again from the app.</p>"))
            << browser.body.toStdString();
        ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
        EXPECT_EQ(*result, QStringLiteral("The sign-in page sent something unexpected"));
        EXPECT_FALSE(sync.token());
        EXPECT_FALSE(device.storedToken());
        EXPECT_EQ(sync.state(), SyncState::signedOut);
        EXPECT_FALSE(portOpen(port()));
    }
}

// The limit counts from the last request: 200000 plus 200000 spans 400000 in all, but only 200000
// since the favicon load, so nothing ends; another 100000 reaches 300000 and ends it.
TEST_F(SignInTest, IdleFor300SecondsTimesOutAndClosesThePort)
{
    signIn();
    clock.advance(200000);
    ASSERT_TRUE(browser.load(QUrl(QStringLiteral("http://127.0.0.1:%1/favicon.ico").arg(port()))));
    clock.advance(200000); // the request restarted the idle limit
    EXPECT_FALSE(result);
    clock.advance(100000);
    // Checked without waiting, so the timeout ends the sign-in inside clock.advance itself.
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, QStringLiteral("Signing in took too long"));
    EXPECT_FALSE(portOpen(port()));
}

TEST_F(SignInTest, RefusedServiceAddressNeverOpensTheBrowser)
{
    // Both addresses fail before any page is opened; an empty address gets its own whole sentence.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("http://example.com"),
         QStringLiteral("Couldn't reach http://example.com; is the server running?")},
        // A build without an address: a whole sentence, not "Couldn't reach ; …".
        {QString(), QStringLiteral("This build of Ovrin has no service address, so it can't reach the Ovrin service.")},
    };
    for (const auto &[address, message] : cases) {
        SCOPED_TRACE(address.toStdString());
        // A fresh device for each case, so one case's address cannot leak into the next.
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
    // Starts from a device the service already knows, so sync.token() is set and the device shows
    // up in the service's lists.
    AccountTest() : OneDeviceSync(QDateTime(kDay, QTime(10, 0))) {}

    struct Got
    {
        bool done = false;
        Json answer;
        std::optional<CallError> error;
    };
    // Captures got by reference, so the record must outlive the call; each reply replaces the
    // whole record, done flag included.
    SyncAccount::Reply into(Got &got)
    {
        return [&got](const Json &a, const std::optional<CallError> &e) {
            got = Got{true, a, e};
        };
    }
    bool wait(const Got &got) { return waitFor([&] { return got.done; }); }
};

TEST_F(AccountTest, DevicesAndConnectionsListAndRemove)
{
    service.addDevice(kEmail, QStringLiteral("Ovrin on laptop"));
    const QString chatbot = service.addConnection(kEmail, QStringLiteral("ChatBot"), {QStringLiteral("journal")});

    Got got;
    sync.account().devices(into(got));
    ASSERT_TRUE(wait(got));
    ASSERT_FALSE(got.error);
    // Two devices: the fixture's own, marked current, and the laptop added above.
    ASSERT_EQ(got.answer.size(), 2u);
    EXPECT_EQ(got.answer[0]["name"], "Ovrin on desk");
    EXPECT_EQ(got.answer[0]["current"], true);
    EXPECT_EQ(got.answer[1]["current"], false);
    EXPECT_TRUE(got.answer[1]["created"].is_number());

    // Reset before each call so that wait sees done only from the new reply.
    got = {};
    // Removes the second listed id, which is the laptop's.
    sync.account().removeDevice(service.deviceIds(kEmail).value(1), into(got));
    ASSERT_TRUE(wait(got));
    EXPECT_FALSE(got.error);
    EXPECT_EQ(service.deviceNames(kEmail), QStringList{QStringLiteral("Ovrin on desk")});

    got = {};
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

    // An unknown id is the service's 404.
    got = {};
    sync.account().disconnect(QStringLiteral("gone"), into(got));
    ASSERT_TRUE(wait(got));
    // The service's own error text becomes the message.
    ASSERT_TRUE(got.error && got.error->api);
    EXPECT_EQ(got.error->api->status, 404);
    EXPECT_EQ(got.error->message, QStringLiteral("no such connection"));
}

// Ids with a slash, dot segments and the empty id are refused before any request is sent; the
// others travel percent-escaped as a single segment. The service knows none of these ids, so every
// case fails, yet the account stays and sync stays idle.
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
    // Only the next matching call gets the 401; later calls reach the service as usual.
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
    sync.start();
    // Waits for a live connection, so the test can see below that signing out drops it.
    ASSERT_TRUE(waitFor([&] { return service.liveCount() == 1 && sync.state() == SyncState::idle; }));
    bool done = false;
    sync.account().signOut([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(sync.state(), SyncState::signedOut);
    EXPECT_FALSE(device.storedToken());
    EXPECT_TRUE(service.deviceNames(kEmail).isEmpty()); // the service revoked it
    EXPECT_TRUE(waitFor([&] { return service.liveCount() == 0; }));
    EXPECT_TRUE(sync.lastSync()); // kept for the settings page

    // A second device whose service address points at a closed port: signing out must still finish
    // and forget the token.
    Device away(service, clock, clock);
    const quint16 closed = closedPort();
    away.pointAt([closed] { return QStringLiteral("http://127.0.0.1:%1").arg(closed); });
    done = false;
    away.sync->account().signOut([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(away.sync->state(), SyncState::signedOut);
    EXPECT_FALSE(away.storedToken());
}

TEST_F(AccountTest, DeleteAccountForgetsOnlyAfterSuccess)
{
    // The first delete gets a 500 with a message, and the token is kept; the second call reaches
    // the service and succeeds.
    service.answerNext("DELETE", QStringLiteral("/v1/account"), 500, R"({"error":"try later"})");
    std::optional<std::optional<CallError>> outcome;
    sync.account().deleteAccount([&](const std::optional<CallError> &e) { outcome = e; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    ASSERT_TRUE(*outcome);
    EXPECT_EQ((*outcome)->message, QStringLiteral("try later"));
    EXPECT_TRUE(sync.token());
    EXPECT_TRUE(device.storedToken());

    outcome.reset();
    sync.account().deleteAccount([&](const std::optional<CallError> &e) { outcome = e; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_FALSE(*outcome);
    EXPECT_EQ(sync.state(), SyncState::signedOut);
    EXPECT_FALSE(device.storedToken());
    EXPECT_FALSE(service.hasAccount(kEmail));
}

TEST_F(AccountTest, ImportReturnsProblemsAndRunsAfterARealImport)
{
    const QList<ImportFile> files = {
        {QStringLiteral("date,depth,text,done,note,id\r\n2025-01-08,0,\"buy milk, eggs\",0,0,imp-1\r\n"),
         QStringLiteral("todos.csv")},
        {QStringLiteral("week,text\r\n2025-W02,\"plan \"\"A\"\"\"\r\n"), QStringLiteral("notes.csv")},
    };

    // A dry run with problems: the body comes back to be shown.
    Got got;
    // A dry run whose file is not a journal file: the body comes back as an answer with ok false
    // and the per-file errors, not as a call error.
    sync.account().importCsv({{QStringLiteral("a,b\r\n"), QStringLiteral("other.csv")}}, true, into(got));
    ASSERT_TRUE(wait(got));
    EXPECT_FALSE(got.error);
    EXPECT_EQ(got.answer["ok"], false);
    EXPECT_EQ(got.answer["errors"], Json::array({"other.csv: not a journal file"}));

    // A 400 without "errors" is a failure.
    got = {};
    service.answerNext("POST", QStringLiteral("/v1/import"), 400, R"({"error":"too big"})");
    sync.account().importCsv(files, true, into(got));
    ASSERT_TRUE(wait(got));
    ASSERT_TRUE(got.error && got.error->api);
    EXPECT_EQ(got.error->api->status, 400);
    EXPECT_EQ(got.error->message, QStringLiteral("too big"));

    got = {};
    sync.account().importCsv(files, true, into(got));
    ASSERT_TRUE(wait(got));
    EXPECT_EQ(got.answer["ok"], true);
    EXPECT_EQ(got.answer["added"]["todos"], 1);
    // A dry run is sent as a query item; the service adds no rows for it.
    EXPECT_EQ(service.requests.last().target, "/v1/import?dry_run=1");
    // The files are sent in the order given, with their names.
    Json sent = answerOf(service.requests.last().body)["files"];
    EXPECT_EQ(sent[0]["name"], "todos.csv");
    EXPECT_EQ(sent[1]["name"], "notes.csv");
    EXPECT_TRUE(service.rows(kEmail).isEmpty());

    // The real import answers only once the imported rows have been pulled.
    got = {};
    sync.account().importCsv(files, false, into(got));
    ASSERT_TRUE(wait(got));
    EXPECT_EQ(got.answer["ok"], true);
    // The last request is a GET, which shows a pull ran after the import and before the reply.
    EXPECT_EQ(service.requests.last().method, "GET");
    Db &db = device.store.db();
    // value_or keeps a missing row from throwing; the text check then fails on an empty value
    // instead.
    EXPECT_EQ(db.row(QStringLiteral("items"), QStringLiteral("imp-1")).value_or(DbRow{})["text"], "buy milk, eggs");
    EXPECT_EQ(db.row(QStringLiteral("notes"), QStringLiteral("2025-W02")).value_or(DbRow{})["text"], "plan \"A\"");
}

} // namespace
