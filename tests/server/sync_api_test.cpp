// Push, pull and the live socket of the real server, over each kind of store.

#include "server/api.h"
#include "server/live_hub.h"
#include "server/program.h"
#include "server/wire_rows.h"
#include "server_testing.h"
#include "support/service_client.h"

#include <QWebSocket>

using namespace ovrin;
using namespace ovrin::test;

namespace {

// Adds nothing to ServerTest; it gives the suite a name that OVRIN_SERVER_SUITE below registers,
// so each test runs once per store kind.
class SyncApi : public ServerTest
{
};

// Every push writes the same id "r1", so the account always holds one row; only the cases marked
// wins may replace its text.
TEST_P(SyncApi, LastWriterWinsByStampAsText)
{
    const QByteArray token = device(account(QStringLiteral("a@example.com")));
    ASSERT_EQ(push(token, Json::array({itemRow("r1", stamp(2000), "first")})).status, 200);
    const Json first = pull(token).json();
    ASSERT_EQ(first["rows"].size(), 1u);
    // Later pulls start from this cursor, so a page holds only what a later write renumbered.
    const QString cursor = jsonString(first["cursor"]);

    struct Case
    {
        const char *what;
        QString hlc;
        bool wins;
    };
    // The cases run in order and each meets the row the one before left. After "a higher node
    // only" wins, the stored stamp is stamp(2000, 0, "bbbbbbbbbb"), so the last case must beat
    // that stamp, not the first row's. Reordering the list changes which cases win.
    const Case cases[] = {
        {"a lower stamp", stamp(1999, 5), false},
        {"the same stamp, other text: the same write", stamp(2000), false},
        {"a lower counter", stamp(1000, 9999), false},
        {"a higher node only", stamp(2000, 0, QStringLiteral("bbbbbbbbbb")), true},
        {"a higher counter", stamp(2000, 1, QStringLiteral("bbbbbbbbbb")), true},
    };
    QString expected = QStringLiteral("first");
    QString at = cursor;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The label doubles as the row text, so every push carries different text and the final
        // check can tell which write was kept.
        const QString text = QString::fromLatin1(c.what);
        ASSERT_EQ(push(token, Json::array({itemRow("r1", c.hlc, text)})).status, 200);
        if (c.wins)
            expected = text;
        // The cursor is advanced each round, so this page holds at most this round's write.
        const Json page = pull(token, at).json();
        // A winning write gets a new number, so it is pulled again; a losing one is not.
        ASSERT_EQ(page["rows"].size(), c.wins ? 1u : 0u);
        // A page with no rows hands back the cursor it was given (the paging test checks this), so
        // a losing round leaves the cursor in place.
        at = jsonString(page["cursor"]);
        // Beyond the page, the whole account must still hold exactly one row with the last
        // winner's text: a loser neither adds a row nor overwrites.
        const std::vector<Json> all = everything(token);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(jsonString(all[0]["text"]), expected);
    }
}

// All cases write the same note id "2024-W01". Whether a write lands depends on its stamp and on
// the base it names against the stamp stored at that moment.
TEST_P(SyncApi, AWeekNoteReplacesOnlyTheVersionItWasMadeFrom)
{
    const QByteArray token = device(account(QStringLiteral("a@example.com")));
    // An optional that holds QString() still sends a "base" key, while std::nullopt sends none;
    // the cases use the two differently.
    const auto note = [](const QString &hlc, const char *text, const std::optional<QString> &base) {
        Json row = {{"table", "notes"}, {"id", "2024-W01"}, {"text", text}, {"hlc", hlc.toStdString()}, {"deleted", 0}};
        if (base)
            row["base"] = base->toStdString();
        return row;
    };
    // Yields the text only when exactly one row is held, and an empty QString otherwise, so a
    // duplicated note fails the comparison.
    const auto stored = [&] {
        const std::vector<Json> all = everything(token);
        return all.size() == 1 ? jsonString(all[0]["text"]) : QString();
    };
    struct Case
    {
        const char *what;
        QString hlc;
        std::optional<QString> base;
        const char *text;
        bool wins;
    };
    // Traced in order. "first" lands at stamp(2000). Bases of none and of stamp(1000) no longer
    // match and lose. Base stamp(2000) matches and "merged" lands at stamp(3000). Base stamp(3000)
    // now matches, but stamp(2500) is lower, so it loses. No base at stamp(4000) wins on the stamp
    // alone.
    const Case cases[] = {
        {"made from none while none is stored", stamp(2000), QString(), "first", true},
        {"made from none, one stored", stamp(3000), QString(), "from none", false},
        {"made from an older version", stamp(3000), stamp(1000), "from an older one", false},
        {"made from the stored one", stamp(3000), stamp(2000), "merged", true},
        {"made from the stored one, but an older stamp", stamp(2500), stamp(3000), "older", false},
        {"sent without a base: by stamp alone", stamp(4000), std::nullopt, "plain", true},
    };
    QString expected;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(push(token, Json::array({note(c.hlc, c.text, c.base)})).status, 200);
        if (c.wins)
            expected = QString::fromUtf8(c.text);
        EXPECT_EQ(stored(), expected);
    }
    // The base is the sender's, not part of the row others pull.
    EXPECT_FALSE(everything(token)[0].contains("base"));
}

// Pushes 1200 rows with ids r0000 to r1199 and increasing stamps, then rewrites r0000, and walks
// every page from cursor "0" until more is false.
TEST_P(SyncApi, PagesFollowTheOrderOfWritesWithMoreAndACursor)
{
    const QByteArray token = device(account(QStringLiteral("a@example.com")));
    Json batch = Json::array();
    for (int i = 0; i < 1200; ++i) {
        batch.push_back(itemRow(QStringLiteral("r%1").arg(i, 4, 10, QLatin1Char('0')), stamp(1000 + i), QStringLiteral("row %1").arg(i)));
        // Flushes at i = 499, 999 and 1199 send 500, 500 and 200 rows. No push passes 500 rows,
        // and the refusal test shows 501 rows are refused.
        if (batch.size() == 500 || i == 1199) {
            ASSERT_EQ(push(token, batch).status, 200);
            batch = Json::array();
        }
    }
    // Written again later: it moves to the end of the order.
    ASSERT_EQ(push(token, Json::array({itemRow("r0000", stamp(9000), "moved")})).status, 200);

    std::vector<std::size_t> sizes;
    std::vector<bool> mores;
    std::vector<QString> ids;
    // A starting cursor of "0" pulls from the very first write.
    QString cursor = QStringLiteral("0");
    for (;;) {
        const Json page = pull(token, cursor, 1000).json(); // asking for more gets the cap
        sizes.push_back(page["rows"].size());
        mores.push_back(page["more"].get<bool>());
        for (const Json &r : page["rows"])
            ids.push_back(jsonString(r["id"]));
        ASSERT_TRUE(page["cursor"].is_string());
        cursor = jsonString(page["cursor"]);
        if (!page["more"].get<bool>())
            break;
    }
    // A limit of 1000 still yields pages of 500, 500 and 200.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{500, 500, 200}));
    EXPECT_EQ(mores, (std::vector<bool>{true, true, false}));
    ASSERT_EQ(ids.size(), 1200u);
    // The rewrite moved r0000 behind r1199, so r0001 comes first and r0000 last.
    EXPECT_EQ(ids.front(), QStringLiteral("r0001"));
    EXPECT_EQ(ids.back(), QStringLiteral("r0000"));
    // The set of 1200 ids proves r0000 is listed once, at its new place only.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 1200);
    // Nothing after the last cursor.
    const Json end = pull(token, cursor).json();
    EXPECT_TRUE(end["rows"].empty());
    EXPECT_EQ(jsonString(end["cursor"]), cursor);
    EXPECT_FALSE(end["more"].get<bool>());
}

// Five rows whose texts are 1000, 2000, … 5000 'x' characters, written straight to the store, are
// pulled with different row limits and byte budgets.
TEST_P(SyncApi, AStoreReadsAPageOnlyAsFarAsItsBytesReach)
{
    const qint64 me = account(QStringLiteral("a@example.com"));
    std::vector<server::Row> rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back(*server::checkWireRow(itemRow(QStringLiteral("r%1").arg(i), stamp(i + 1), QString(1000 * (i + 1), u'x'))).row);
    // The quota is the {rows, bytes} pair that the full-account test spells out: here 100 rows and
    // 1 << 20 bytes, far above these five rows.
    ASSERT_FALSE(store->push(me, QStringLiteral("desk"), rows, {100, 1 << 20}).overQuota);
    // Each row counts its text and one byte for the comma between rows.
    const auto bytes = [&](std::size_t n) {
        qint64 sum = 0;
        for (std::size_t i = 0; i < n; ++i)
            sum += qint64(rows[i].data.size()) + 1;
        return sum;
    };
    struct Case
    {
        const char *what;
        int limit;
        qint64 budget;
        std::size_t got;
        bool more;
    };
    // A budget of 10 is smaller than any row, yet one row comes back, so a pull always moves
    // forward. bytes(3) - 1 stops before the third row. bytes(5) takes all five with more false. A
    // limit of 2 stops on the count, with more true.
    const Case cases[] = {
        {"a first row larger than the budget comes alone", 10, 10, 1, true},
        {"rows that fit exactly", 10, bytes(3), 3, true},
        {"a byte short of the third", 10, bytes(3) - 1, 2, true},
        {"the rows run out first", 10, bytes(5), 5, false},
        {"the count runs out first", 2, bytes(5), 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const server::Page page = store->pull(me, 0, c.limit, c.budget);
        ASSERT_EQ(page.rows.size(), c.got);
        EXPECT_EQ(page.more, c.more);
        for (std::size_t i = 0; i < c.got; ++i)
            EXPECT_EQ(page.rows[i].data, rows[i].data);
    }
    // From the cursor of a cut page, the rest.
    const server::Page rest = store->pull(me, store->pull(me, 0, 10, bytes(2)).rows.back().seq, 10, bytes(5));
    ASSERT_EQ(rest.rows.size(), 3u);
    EXPECT_EQ(rest.rows.front().id, "r2");
    EXPECT_FALSE(rest.more);
}

// Each body is refused with its status and a non-empty error. Most bodies hold the two good rows
// g1 and g2 ahead of a spoiled third row, so an empty account shows that the whole push was
// dropped, not just the bad row.
TEST_P(SyncApi, RefusedPushesChangeNothing)
{
    const QByteArray token = device(account(QStringLiteral("a@example.com")));
    Json good = Json::array({itemRow("g1", stamp(1), "one"), itemRow("g2", stamp(2), "two")});

    Json tooMany = Json::array();
    for (int i = 0; i < 501; ++i)
        tooMany.push_back(itemRow(QStringLiteral("m%1").arg(i), stamp(i + 1), "x"));
    Json huge = good;
    // The 17 MiB text pushes the body past what the server takes, while the row count stays at
    // three.
    huge.push_back(itemRow("big", stamp(3), QString(17 * 1024 * 1024, u'x')));

    // Copies the two good rows and appends g3 after `spoil` has edited it.
    auto withThird = [&](const std::function<void(Json &)> &spoil) {
        Json rows = good;
        Json third = itemRow("g3", stamp(3), "three");
        spoil(third);
        rows.push_back(third);
        return dumpJson(Json{{"rows", rows}});
    };
    struct Case
    {
        const char *what;
        QByteArray body;
        int status;
    };
    const std::vector<Case> cases = {
        {"501 rows", dumpJson(Json{{"rows", tooMany}}), 413},
        {"over the megabytes", dumpJson(Json{{"rows", huge}}), 413},
        {"not JSON", "{\"rows\": [", 400},
        {"not an object", "[1, 2]", 400},
        {"no rows", "{\"row\": []}", 400},
        {"no stamp", withThird([](Json &r) { r.erase("hlc"); }), 400},
        {"a stamp that is no stamp", withThird([](Json &r) { r["hlc"] = "yesterday"; }), 400},
        {"depth as text", withThird([](Json &r) { r["depth"] = "1"; }), 400},
        {"a null text", withThird([](Json &r) { r["text"] = nullptr; }), 400},
        {"no date", withThird([](Json &r) { r.erase("date"); }), 400},
        {"a date that is no day", withThird([](Json &r) { r["date"] = "2025-02-30"; }), 400},
        {"a table that is not synced", withThird([](Json &r) { r["table"] = "meta"; }), 400},
        {"an empty id", withThird([](Json &r) { r["id"] = ""; }), 400},
        {"an id holding a NUL", withThird([](Json &r) { r["id"] = std::string("g\0x", 3); }), 400},
        {"done as 2", withThird([](Json &r) { r["done"] = 2; }), 400},
        {"a key no row has", withThird([](Json &r) { r["colour"] = "red"; }), 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Answer a = call("POST", QStringLiteral("/v1/sync"), token, c.body);
        EXPECT_EQ(a.status, c.status);
        EXPECT_TRUE(a.json()["error"].is_string() && !a.json()["error"].get<std::string>().empty());
        // The check runs after every case, so a case that wrongly stored rows also fails every
        // case after it.
        EXPECT_TRUE(everything(token).empty());
    }
    // Bools where the app reads them are taken, and kept as the integers it writes.
    ASSERT_EQ(push(token, Json::array({[] {
                  Json r = itemRow("b1", stamp(5), "bools");
                  r["done"] = true;
                  r["deleted"] = false;
                  return r;
              }()})).status,
              200);
    const std::vector<Json> all = everything(token);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["done"], 1);
    EXPECT_EQ(all[0]["deleted"], 0);
}

// The quota allows 3 rows and 100'000 bytes; the error message shows the byte cap as 0 MB.
TEST_P(SyncApi, AFullAccountTakesNoNewRowsButItsRowsStillChange)
{
    server::ServerOptions small;
    small.api.quota = server::Quota{3, 100'000};
    start(small);
    const qint64 me = account(QStringLiteral("a@example.com"));
    const QByteArray token = device(me);
    ASSERT_EQ(push(token, Json::array({itemRow("r1", stamp(1), "a"), itemRow("r2", stamp(1), "b")})).status, 200);
    // Two held rows plus two new ones make four, one over the cap, so the whole push is refused
    // and neither r3 nor r4 is stored.
    const Answer over = push(token, Json::array({itemRow("r3", stamp(2), "c"), itemRow("r4", stamp(2), "d")}));
    EXPECT_EQ(over.status, 413);
    EXPECT_EQ(jsonString(over.json()["error"]), "This account is full: it holds at most 3 rows and 0 MB.");
    EXPECT_EQ(everything(token).size(), 2u);
    // Writing rows it holds, tombstones included, grows nothing.
    EXPECT_EQ(push(token, Json::array({itemRow("r1", stamp(3), "a2"), itemRow("r2", stamp(3), "", 1)})).status, 200);
    // r3 takes the third and last free row, bringing usage to exactly 3.
    EXPECT_EQ(push(token, Json::array({itemRow("r3", stamp(4), "c")})).status, 200);
    EXPECT_EQ(store->usage(me).rows, 3);
    // r4 would be a fourth row, and its 200'000 characters alone exceed the 100'000-byte cap, so
    // either limit refuses it.
    EXPECT_EQ(push(token, Json::array({itemRow("r4", stamp(5), QString(200'000, u'x'))})).status, 413);
}

// Rows, device listings, device sign-out and account deletion are each checked across two accounts
// whose tokens are a and b.
TEST_P(SyncApi, AnAccountsTokenNeverReachesAnotherAccountsRows)
{
    const qint64 alice = account(QStringLiteral("alice@example.com"));
    const qint64 bob = account(QStringLiteral("bob@example.com"));
    const QByteArray a = device(alice);
    const QByteArray b = device(bob, QStringLiteral("bob's phone"));
    ASSERT_EQ(push(a, Json::array({itemRow("shared-id", stamp(100), "alice's")})).status, 200);
    EXPECT_TRUE(everything(b).empty());

    // The same key in another account is another row, whatever its stamp.
    ASSERT_EQ(push(b, Json::array({itemRow("shared-id", stamp(999), "bob's")})).status, 200);
    ASSERT_EQ(everything(a).size(), 1u);
    EXPECT_EQ(jsonString(everything(a)[0]["text"]), "alice's");
    EXPECT_EQ(jsonString(everything(b)[0]["text"]), "bob's");

    // Bob cannot sign out Alice's device, nor see it.
    const Json aliceDevices = call("GET", QStringLiteral("/v1/tokens"), a).json()["tokens"];
    const QString aliceDevice = jsonString(aliceDevices[0]["id"]);
    // 404 rather than a refusal: to Bob, Alice's device id names nothing.
    EXPECT_EQ(call("DELETE", QStringLiteral("/v1/tokens/") + aliceDevice, b).status, 404);
    EXPECT_EQ(call("GET", QStringLiteral("/v1/tokens"), b).json()["tokens"].size(), 1u);
    EXPECT_EQ(call("GET", QStringLiteral("/v1/me"), a).status, 200);
    EXPECT_EQ(jsonString(call("GET", QStringLiteral("/v1/me"), b).json()["email"]), "bob@example.com");

    // Deleting Bob's account leaves Alice's rows.
    EXPECT_EQ(call("DELETE", QStringLiteral("/v1/account"), b).status, 200);
    EXPECT_EQ(everything(a).size(), 1u);

    // After the deletion, b's token fails like a malformed or empty one. Even an empty push gets
    // 401, so the token is checked before any body.
    for (const QByteArray &bad : {QByteArray("nonsense"), QByteArray(), b}) {
        EXPECT_EQ(pull(bad).status, 401);
        EXPECT_EQ(push(bad, Json::array()).status, 401);
    }
}

TEST_P(SyncApi, BadCursorsAreRefused)
{
    const QByteArray token = device(account(QStringLiteral("a@example.com")));
    // In order: a non-number since, a negative since, a zero limit, a non-number limit, and a
    // since beyond the range of a 64-bit integer.
    for (const char *query : {"since=abc&limit=500", "since=-1&limit=500", "since=0&limit=0", "since=0&limit=x",
                              "since=99999999999999999999&limit=5"}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(call("GET", QStringLiteral("/v1/sync?") + QLatin1String(query), token).status, 400);
    }
    // Without any query the pull is taken, so since and limit may be left out.
    EXPECT_EQ(call("GET", QStringLiteral("/v1/sync"), token).status, 200);
}

// A live socket of one device, as the app opens it.
class LiveClient
{
public:
    // The handlers are connected before open, so no early message or pong is missed; using the
    // socket as context ends them along with it.
    LiveClient(const QString &url, const QByteArray &token)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [this](const QString &m) { messages << m; });
        QObject::connect(&socket, &QWebSocket::pong, &socket, [this] { ++pongs; });
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader("authorization", "Bearer " + token);
        socket.open(request);
    }
    // Counts only ConnectedState, so a socket still connecting or closing is not open.
    bool open() const { return socket.state() == QAbstractSocket::ConnectedState; }
    QWebSocket socket;
    QStringList messages;
    int pongs = 0;
};

// Alice has desk and laptop sockets and Bob has one. A push tells only the account's other
// devices, never the pusher or another account.
TEST_P(SyncApi, ALiveSocketTellsTheAccountsOtherDevices)
{
    const qint64 alice = account(QStringLiteral("alice@example.com"));
    const QByteArray desk = device(alice, QStringLiteral("desk"));
    const QByteArray laptop = device(alice, QStringLiteral("laptop"));
    const QByteArray bob = device(account(QStringLiteral("bob@example.com")));
    const QString live = QStringLiteral("ws://127.0.0.1:%1/v1/sync/live").arg(server->port());
    LiveClient deskLive(live, desk), laptopLive(live, laptop), bobLive(live, bob);
    ASSERT_TRUE(waitFor([&] { return server->live().count() == 3; }));

    ASSERT_EQ(push(desk, Json::array({itemRow("r1", stamp(10), "hello")})).status, 200);
    ASSERT_TRUE(waitFor([&] { return laptopLive.messages.size() == 1; }));
    // A push that changes nothing tells nobody.
    ASSERT_EQ(push(laptop, Json::array({itemRow("r1", stamp(10), "hello")})).status, 200);
    // The ping's pong and the 50 ms pump give any stray "sync" time to arrive before the next
    // lines assert that none did.
    laptopLive.socket.ping();
    ASSERT_TRUE(waitFor([&] { return laptopLive.pongs == 1; }));
    pumpFor(50);
    EXPECT_TRUE(deskLive.messages.isEmpty());
    EXPECT_EQ(laptopLive.messages, QStringList{QStringLiteral("sync")});
    EXPECT_TRUE(bobLive.messages.isEmpty());

    // A socket without a good token, or at another path, is closed at once.
    LiveClient stranger(live, "not-a-token");
    LiveClient elsewhere(QStringLiteral("ws://127.0.0.1:%1/v1/other").arg(server->port()), desk);
    ASSERT_TRUE(waitFor([&] {
        return stranger.socket.state() == QAbstractSocket::UnconnectedState
               && elsewhere.socket.state() == QAbstractSocket::UnconnectedState;
    }));
    // The count stays at 3: neither refused socket was ever held.
    EXPECT_EQ(server->live().count(), 3);

    // Signing a device out closes its socket; deleting the account closes the rest.
    ASSERT_EQ(call("DELETE", QStringLiteral("/v1/tokens/current"), laptop).status, 200);
    ASSERT_TRUE(waitFor([&] { return !laptopLive.open() && server->live().count() == 2; }));
    EXPECT_EQ(pull(laptop).status, 401);
    ASSERT_EQ(call("DELETE", QStringLiteral("/v1/account"), desk).status, 200);
    ASSERT_TRUE(waitFor([&] { return !deskLive.open() && server->live().count() == 1; }));
    EXPECT_TRUE(bobLive.open());
}

// Drives the store's onChange hook by hand, the first time from a thread of its own, and checks
// that only the matching sockets react.
TEST_P(SyncApi, ChangesOfAnotherProcessReachTheSocketsHeldHere)
{
    const qint64 alice = account(QStringLiteral("alice@example.com"));
    const QByteArray desk = device(alice, QStringLiteral("desk"));
    const QByteArray laptop = device(alice, QStringLiteral("laptop"));
    const QString live = QStringLiteral("ws://127.0.0.1:%1/v1/sync/live").arg(server->port());
    LiveClient deskLive(live, desk), laptopLive(live, laptop);
    ASSERT_TRUE(waitFor([&] { return server->live().count() == 2; }));
    // Both devices were made in the same millisecond: the listing's order says nothing of which is which.
    QString deskId;
    // desk's own listing marks desk's token as current, which is how its id is found.
    const Json tokens = call("GET", QStringLiteral("/v1/tokens"), desk).json();
    for (const Json &t : tokens["tokens"])
        if (t["current"].get<bool>())
            deskId = jsonString(t["id"]);

    // As a shared store reports them, from any thread.
    ASSERT_TRUE(store->onChange);
    // Joined at once, so the change has been handed over before the wait begins.
    std::thread([&] { store->onChange(server::Change{server::Change::Kind::rows, alice, deskId}); }).join();
    ASSERT_TRUE(waitFor([&] { return laptopLive.messages.size() == 1; }));
    // Removing desk closes its socket without first sending it "sync", while laptop stays
    // connected.
    store->onChange(server::Change{server::Change::Kind::deviceRemoved, alice, deskId});
    ASSERT_TRUE(waitFor([&] { return !deskLive.open(); }));
    EXPECT_TRUE(deskLive.messages.isEmpty());
    EXPECT_TRUE(laptopLive.open());
}

TEST_P(SyncApi, AnAccountRemovedFromTheCommandLineLosesItsSocketsAndItsNumber)
{
    const qint64 alice = account(QStringLiteral("alice@example.com"));
    const QString live = QStringLiteral("ws://127.0.0.1:%1/v1/sync/live").arg(server->port());
    LiveClient deskLive(live, device(alice, QStringLiteral("desk")));
    ASSERT_TRUE(waitFor([&] { return server->live().count() == 1; }));

    // The operator's own process, while this one serves.
    QString in, out, err;
    QTextStream inStream(&in), outStream(&out), errStream(&err);
    // Runs the command line against the same database. The callback returns 0 without serving, and
    // the whole run must end with 0.
    ASSERT_EQ(server::Program::run({QStringLiteral("--database"), database, QStringLiteral("remove-user"),
                                    QStringLiteral("alice@example.com")},
                                   inStream, outStream, errStream, [](server::Server &) { return 0; }),
              0);
    // This server learns of the other process's removal only by polling for changes; advancing the
    // test clock one poll period lets that poll run.
    clock.advance(server::Server::kPollChangesMs);
    ASSERT_TRUE(waitFor([&] { return !deskLive.open() && server->live().count() == 0; }, 10'000));

    // Whatever still names the old number never reaches the next account.
    EXPECT_GT(account(QStringLiteral("bob@example.com")), alice);
}

// Runs a push, a pull and the whole sign-in and code exchange, then checks that no logged line
// holds any secret used on the way.
TEST_P(SyncApi, TheLogSaysNoSecret)
{
    const QString email = QStringLiteral("secret-person@example.com");
    account(email, QStringLiteral("hunter22hunter"));
    const QByteArray token = device(store->accountByEmail(email)->id);
    push(token, Json::array({itemRow("r1", stamp(1), "my private diary line")}));
    pull(token);
    ServiceClient browser(url(QString()));
    const QString verifier = QStringLiteral("0123456789abcdef0123456789abcdef0123456789a");
    const SignInWalk walk = browser.walkSignIn(email, QStringLiteral("hunter22hunter"), QStringLiteral("desk"), 4242,
                                               QStringLiteral("statevalue"), verifier);
    ASSERT_EQ(walk.failure, QString());
    const QString code = QUrlQuery(walk.callback).queryItemValue(QStringLiteral("code"));
    ASSERT_FALSE(code.isEmpty());
    const ServerAnswer exchanged = browser.exchange(code, verifier, QStringLiteral("statevalue"), 4242);
    ASSERT_EQ(exchanged.status, 200);
    const QString newToken = jsonString(exchanged.json()["token"]);
    ASSERT_FALSE(newToken.isEmpty());

    ASSERT_GE(logged.size(), 3);
    for (const QString &line : logged) {
        SCOPED_TRACE(line.toStdString());
        // "hunter22" is a prefix of the password, so it catches the password whole or in part;
        // "diary" catches the row text.
        for (const QString &secret : {QString::fromLatin1(token), newToken, code, verifier, email, QStringLiteral("hunter22"),
                                      QStringLiteral("diary"), QStringLiteral("statevalue")})
            EXPECT_FALSE(line.contains(secret));
    }
    // The first line logged is the push: quoted method and path, then the status.
    EXPECT_TRUE(logged[0].contains(QStringLiteral("\"POST /v1/sync\" 200")));
}

OVRIN_SERVER_SUITE(SyncApi);

} // namespace
