#include "journal/sync_testing.h"
#include "support/printers.h"

#include "journal/sync/network_reach.h"
#include "journal/sync/sync_account.h"
#include "support/http_server.h"

#include "core/answer_limits.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QTimer>
#include <algorithm>

using namespace ovrin;
using namespace ovrin::test;


namespace {

const QDate kDay(2025, 1, 8);

class SyncTest : public OneDeviceSync
{
protected:
    SyncTest() : OneDeviceSync(QDateTime(kDay, QTime(10, 0))) {}

    Db &db = device.store.db();

    void putItems(int n)
    {
        db.transaction([&] {
            for (int i = 0; i < n; ++i)
                db.put(QStringLiteral("items"),
                       DbRow{{"id", QStringLiteral("row%1").arg(i, 5, 10, QLatin1Char('0'))},
                             {"date", isoDate(kDay)}, {"sort", QStringLiteral("V")}, {"depth", 0},
                             {"text", QStringLiteral("item %1").arg(i)}, {"done", 0}, {"note", 0}});
        });
    }

    QList<int> pushedBatchSizes()
    {
        QList<int> out;
        for (const ServiceRequest &r : service.requests)
            if (r.method == "POST" && r.path() == QStringLiteral("/v1/sync"))
                out << static_cast<int>(answerOf(r.body)["rows"].size());
        return out;
    }
};

TEST_F(SyncTest, SignedOutDeviceDoesNothing)
{
    Device out(service, clock, clock, false);
    EXPECT_EQ(out.sync->state(), SyncState::signedOut);
    bool done = false;
    out.sync->now([&] { done = true; });
    EXPECT_TRUE(done);
    const int timers = clock.pendingTimers();
    out.sync->soon();
    out.sync->start();
    EXPECT_EQ(clock.pendingTimers(), timers);
    QCoreApplication::processEvents();
    EXPECT_TRUE(service.requests.isEmpty());
}

TEST_F(SyncTest, PushesInBatchesOf500ThenPullsFromTheCursor)
{
    putItems(1200);
    ASSERT_TRUE(device.runNow());

    EXPECT_EQ(pushedBatchSizes(), (QList<int>{500, 500, 200}));
    // Then the pull, which brings the pushed rows back in pages: the service's own echo.
    ASSERT_EQ(service.requests.size(), 6);
    EXPECT_EQ(service.requests[3].method, "GET");
    EXPECT_EQ(service.requests[3].target, "/v1/sync?since=0&limit=500");
    EXPECT_EQ(service.requests.first().authorization, "Bearer " + device.storedToken()->toUtf8());
    EXPECT_TRUE(db.dirty().empty());
    // The service's cursor moved past the 1200 rows, and its own echo changed nothing here.
    EXPECT_EQ(db.meta(QStringLiteral("cursor")), QStringLiteral("1200"));
    EXPECT_EQ(sync.state(), SyncState::idle);
    EXPECT_EQ(sync.lastSync(), clock.now());
    EXPECT_FALSE(sync.message());
    EXPECT_EQ(service.rows(kEmail).size(), 1200);
}

// A device signing in with a long journal, then one signing in empty and pulling
// it all: between two turns of the event loop the database is written at most a
// batch of rows, so the window answers all along.
TEST_F(SyncTest, FirstSignInAndFullPullWriteAtMostABatchPerTurnOfTheLoop)
{
    const int rows = 1800;
    Device full(service, clock, clock, false);
    Db &journal = full.store.db();
    journal.transaction([&] {
        for (int i = 0; i < rows; ++i)
            journal.put(QStringLiteral("items"), DbRow{{"id", QStringLiteral("row%1").arg(i, 5, 10, QLatin1Char('0'))},
                                                       {"date", isoDate(kDay.addDays(i / 10))},
                                                       {"sort", QStringLiteral("V")}, {"depth", 0},
                                                       {"text", QStringLiteral("item %1").arg(i)}, {"done", 0},
                                                       {"note", 0}});
    });
    // Sent to another account before: nothing is dirty, and all of it goes all the same.
    journal.database().exec(QStringLiteral("UPDATE items SET dirty = 0"));
    Device empty(service, clock, clock, false);

    for (Device *d : {&full, &empty}) {
        sqlite3 *handle = d->store.db().database().handle();
        qint64 atTurn = sqlite3_total_changes64(handle);
        qint64 most = 0;
        const auto turned = [&] {
            const qint64 now = sqlite3_total_changes64(handle);
            most = std::max(most, now - atTurn);
            atTurn = now;
        };
        QTimer turn;
        turn.setInterval(0);
        QObject::connect(&turn, &QTimer::timeout, turned);
        turn.start();
        Browser browser;
        d->sync->account().setUrlOpener([&browser](const QUrl &u) { browser.get(u); });
        d->sync->account().signIn([](const std::optional<QString> &) {});
        ASSERT_TRUE(confirmAccount(*d->sync));
        ASSERT_TRUE(waitFor([&] { return d->sync->state() == SyncState::idle && d->sync->lastSync(); }, 20000));
        turned();
        EXPECT_LE(most, Db::kBatch + 5);
        EXPECT_EQ(d->store.db().database().query(QStringLiteral("SELECT id FROM items")).size(), rows);
    }
    EXPECT_EQ(service.rows(kEmail).size(), rows);
}

TEST_F(SyncTest, PullsPagesAndAppliesOtherDevicesRows)
{
    // Another device of the account wrote 600 rows: two pages.
    Device other(service, clock, clock, true, QStringLiteral("Ovrin on laptop"));
    other.store.db().transaction([&] {
        for (int i = 0; i < 600; ++i)
            other.store.db().put(QStringLiteral("training"),
                                 DbRow{{"id", QStringLiteral("t%1").arg(i)}, {"date", isoDate(kDay)},
                                       {"sort", QStringLiteral("V")}, {"text", QStringLiteral("squat 5x5")}});
    });
    ASSERT_TRUE(other.runNow());
    ASSERT_EQ(other.sync->state(), SyncState::idle);

    service.requests.clear();
    ASSERT_TRUE(device.runNow());
    EXPECT_EQ(sync.state(), SyncState::idle);
    QStringList targets;
    for (const ServiceRequest &r : service.requests)
        targets << QString::fromLatin1(r.target);
    EXPECT_EQ(targets, (QStringList{"/v1/sync?since=0&limit=500", "/v1/sync?since=500&limit=500"}));
    EXPECT_EQ(db.rows(QStringLiteral("training"), isoDate(kDay), isoDate(kDay)).size(), 600);
    EXPECT_TRUE(db.dirty().empty());
}

TEST_F(SyncTest, PullAnswerShapes)
{
    const Json row = Json{{"table", "notes"}, {"id", "2025-W02"}, {"text", "plan"},
                          {"hlc", "1736330400000-0000-remote"}, {"deleted", 0}};
    struct Case
    {
        const char *name;
        Json answer;
        SyncState state;
        QString cursor;
        int pulls;
    };
    const Case cases[] = {
        {"number cursor, more without rows ends the run", Json{{"rows", Json::array()}, {"cursor", 17}, {"more", true}},
         SyncState::idle, "17", 1},
        {"more rows without moving the cursor", Json{{"rows", {row}}, {"cursor", "0"}, {"more", true}},
         SyncState::failed, "0", 1},
        {"missing cursor", Json{{"rows", Json::array()}, {"more", false}}, SyncState::failed, "0", 1},
        {"fractional cursor", Json{{"rows", Json::array()}, {"cursor", 1.5}}, SyncState::failed, "0", 1},
        {"null cursor", Json{{"rows", Json::array()}, {"cursor", nullptr}}, SyncState::failed, "0", 1},
        {"rows not a list", Json{{"rows", "x"}, {"cursor", "3"}}, SyncState::failed, "0", 1},
        {"a row that is not an object", Json{{"rows", {1}}, {"cursor", "3"}}, SyncState::failed, "0", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db.setMeta(QStringLiteral("cursor"), QStringLiteral("0"));
        service.requests.clear();
        service.answerNext("GET", QStringLiteral("/v1/sync"), 200, dumpJson(c.answer));
        ASSERT_TRUE(device.runNow());
        EXPECT_EQ(sync.state(), c.state);
        EXPECT_EQ(db.meta(QStringLiteral("cursor")), c.cursor);
        EXPECT_EQ(service.count("GET", QStringLiteral("/v1/sync")), c.pulls);
        if (c.state == SyncState::failed) {
            EXPECT_EQ(sync.message(), QStringLiteral("The server answered 200"));
        }
    }
    // The page that did not move the cursor was not applied.
    EXPECT_FALSE(db.row(QStringLiteral("notes"), QStringLiteral("2025-W02")));
}

TEST_F(SyncTest, PullCursorsThatGoInACircleEndTheRun)
{
    const Json row = Json{{"table", "notes"}, {"id", "2025-W02"}, {"text", "plan"},
                          {"hlc", "1736330400000-0000-remote"}, {"deleted", 0}};
    for (const char *cursor : {"5", "6", "5"})
        service.answerNext("GET", QStringLiteral("/v1/sync"), 200,
                           dumpJson(Json{{"rows", {row}}, {"cursor", cursor}, {"more", true}}));
    ASSERT_TRUE(device.runNow());
    EXPECT_EQ(sync.state(), SyncState::failed);
    EXPECT_EQ(sync.message(), QStringLiteral("The server answered 200"));
    EXPECT_EQ(service.count("GET", QStringLiteral("/v1/sync")), 3);
    EXPECT_EQ(db.meta(QStringLiteral("cursor")), QStringLiteral("6"));

    // Each run starts afresh: a cursor met in an earlier run is no repeat.
    service.answerNext("GET", QStringLiteral("/v1/sync"), 200,
                       dumpJson(Json{{"rows", {row}}, {"cursor", "5"}, {"more", false}}));
    ASSERT_TRUE(device.runNow());
    EXPECT_EQ(sync.state(), SyncState::idle);
    EXPECT_EQ(db.meta(QStringLiteral("cursor")), QStringLiteral("5"));
}

TEST_F(SyncTest, AServiceThatAlwaysHasMorePagesEndsTheRunAtThePageLimit)
{
    service.faults = [](const ServiceRequest &r) {
        return r.method == "GET" && r.path() == QStringLiteral("/v1/sync") ? FakeService::Fault::endless
                                                                          : FakeService::Fault::none;
    };
    bool done = false;
    sync.now([&done] { done = true; });
    ASSERT_TRUE(waitFor([&done] { return done; }, 120'000));
    EXPECT_EQ(sync.state(), SyncState::failed);
    EXPECT_EQ(sync.message(), QStringLiteral("The server answered 200"));
    EXPECT_EQ(service.count("GET", QStringLiteral("/v1/sync")), limits::syncPullPages);
    // The pages pulled stay applied, and the next run goes on from there.
    EXPECT_EQ(db.meta(QStringLiteral("cursor")), QString::number(limits::syncPullPages));
    EXPECT_TRUE(db.row(QStringLiteral("notes"), QStringLiteral("2025-W02")));
    service.faults = nullptr;
    service.requests.clear();
    ASSERT_TRUE(device.runNow());
    EXPECT_EQ(sync.state(), SyncState::idle);
    ASSERT_EQ(service.requests.size(), 1);
    EXPECT_EQ(service.requests[0].target,
              "/v1/sync?since=" + QByteArray::number(limits::syncPullPages) + "&limit=500");
}

TEST_F(SyncTest, ServiceErrorsBecomeStateAndMessage)
{
    struct Case
    {
        const char *name;
        QByteArray method;
        int status;
        QByteArray body;
        SyncState state;
        QString message;
    };
    const Case cases[] = {
        {"error text", "POST", 500, R"({"error":"boom"})", SyncState::failed, "boom"},
        {"not JSON", "POST", 500, "upstream down", SyncState::failed, "upstream down"},
        {"JSON without error", "GET", 500, R"({"detail":"x"})", SyncState::failed, "The server answered 500"},
        {"error not text", "GET", 503, R"({"error":42})", SyncState::failed, "42"},
        {"success that is not JSON", "GET", 200, "<html>", SyncState::failed, "The server answered 200"},
        {"malformed UTF-8", "GET", 200, "{\"rows\":\"\xff\"}", SyncState::failed, "The server answered 200"},
        {"a redirect is not followed", "POST", 302, "", SyncState::failed, "The server answered 302"},
        {"empty error text", "POST", 502, R"({"error":""})", SyncState::failed, "The server answered 502"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        putItems(1);
        service.answerNext(c.method, QStringLiteral("/v1/sync"), c.status, c.body);
        ASSERT_TRUE(device.runNow());
        EXPECT_EQ(sync.state(), c.state);
        EXPECT_EQ(sync.message(), c.message);
    }
    // A push answered 204 with nothing counts as accepted; the next success clears the message.
    service.answerNext("POST", QStringLiteral("/v1/sync"), 204, "");
    ASSERT_TRUE(device.runNow());
    EXPECT_EQ(sync.state(), SyncState::idle);
    EXPECT_FALSE(sync.message());
    EXPECT_TRUE(db.dirty().empty());
}

// A server in trouble (its disk full, then freed) is asked again by itself, each
// time after a longer wait, with no edit or tick to start the run; an answer that
// says the request itself is wrong is not.
TEST_F(SyncTest, ServerErrorsAreTriedAgainWithGrowingWaits)
{
    const QString path = QStringLiteral("/v1/sync");
    putItems(3);
    service.answerNext("POST", path, 507, R"({"error":"disk full"})");
    service.answerNext("POST", path, 500, "upstream down");
    service.answerNext("POST", path, 503, R"({"error":"restarting"})");
    ASSERT_TRUE(device.runNow());
    EXPECT_EQ(sync.state(), SyncState::failed);
    EXPECT_EQ(sync.message(), QStringLiteral("disk full"));
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        const int posts = service.count("POST", path);
        clock.advance(retryBackoffMs(attempt) - 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(service.count("POST", path), posts);
        clock.advance(1);
        ASSERT_TRUE(waitFor([&] { return service.count("POST", path) == posts + 1 && sync.state() != SyncState::syncing; }));
    }
    EXPECT_EQ(sync.state(), SyncState::idle);
    EXPECT_FALSE(sync.message());
    EXPECT_EQ(service.rows(kEmail).size(), 3);
    EXPECT_TRUE(db.dirty().empty());
    EXPECT_EQ(retryBackoffMs(0), 5000);
    EXPECT_EQ(retryBackoffMs(1), 10000);

    // Once through, the count starts again; a refusal of the request itself is not retried.
    for (const int status : {400, 413}) {
        SCOPED_TRACE(status);
        putItems(1);
        service.answerNext("POST", path, status, R"({"error":"no"})");
        ASSERT_TRUE(device.runNow());
        EXPECT_EQ(sync.state(), SyncState::failed);
        const int posts = service.count("POST", path);
        clock.advance(Sync::kPeriodMs - 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(service.count("POST", path), posts);
    }
    service.answerNext("POST", path, 502, "");
    ASSERT_TRUE(device.runNow());
    const int posts = service.count("POST", path);
    clock.advance(retryBackoffMs(0));
    ASSERT_TRUE(waitFor([&] { return service.count("POST", path) == posts + 1 && sync.state() == SyncState::idle; }));
}

TEST_F(SyncTest, FailedPushKeepsRowsDirtyAndEarlierBatchesDone)
{
    putItems(700);
    // The second batch fails.
    int posts = 0;
    QObject::connect(&service, &FakeService::handled, [&] {
        if (service.requests.last().method == "POST" && ++posts == 1)
            service.answerNext("POST", QStringLiteral("/v1/sync"), 500, R"({"error":"full"})");
    });
    ASSERT_TRUE(device.runNow());
    EXPECT_EQ(sync.state(), SyncState::failed);
    EXPECT_EQ(sync.message(), QStringLiteral("full"));
    EXPECT_EQ(db.dirty().size(), 200u);
}

TEST_F(SyncTest, RowWrittenDuringItsPushStaysDirtyAndGoesAgain)
{
    putItems(1);
    bool edited = false;
    QObject::connect(&service, &FakeService::handled, [&] {
        if (!edited && service.requests.last().method == "POST") {
            edited = true; // the answer is on its way back
            DbRow r = *db.row(QStringLiteral("items"), QStringLiteral("row00000"));
            r["text"] = QStringLiteral("edited meanwhile");
            db.put(QStringLiteral("items"), r);
        }
    });
    ASSERT_TRUE(device.runNow());
    EXPECT_EQ(pushedBatchSizes(), (QList<int>{1, 1}));
    EXPECT_EQ(service.rows(kEmail).value(0)["text"], "edited meanwhile");
    EXPECT_TRUE(db.dirty().empty());
}

TEST_F(SyncTest, ANoteSentJustAfterAnotherDevicesIsMergedWithItRatherThanWrittenOverIt)
{
    const QString week = WeekId::of(kDay).toString();
    const auto note = [&](const char *text) {
        db.put(QStringLiteral("notes"), DbRow{{"id", week}, {"text", QString::fromUtf8(text)}});
    };
    note("shared start.");
    ASSERT_TRUE(device.runNow());
    // The other device's stamp falls between the version both had and this device's edit,
    // so that the stamps alone would let this device's text replace it.
    const qint64 shared = db.row(QStringLiteral("notes"), week).value()["hlc"].toString().left(13).toLongLong();
    const std::string between = Hlc::format(shared + 1, 0, QStringLiteral("otherdevic")).toStdString();
    clock.advance(1000);
    note("shared start. Desktop wrote this.");
    // Another device's note lands between this device's pull and its push.
    bool landed = false;
    service.faults = [&](const ServiceRequest &r) {
        if (!landed && r.method == "POST" && r.body.contains("\"notes\"")) {
            landed = service.write(kEmail, Json{{"table", "notes"},
                                                {"id", week.toStdString()},
                                                {"text", "shared start. Laptop wrote this."},
                                                {"hlc", between},
                                                {"deleted", 0}});
        }
        return FakeService::Fault::none;
    };
    ASSERT_TRUE(device.runNow());
    ASSERT_TRUE(landed);
    const QString served = jsonString(service.rows(kEmail).value(0)["text"]);
    EXPECT_TRUE(served.contains(QStringLiteral("Laptop wrote this.")) && served.contains(QStringLiteral("Desktop wrote this.")))
        << served.toStdString();
    EXPECT_EQ(db.row(QStringLiteral("notes"), week).value_or(DbRow{})["text"], served);
    EXPECT_TRUE(db.dirty().empty());
}

// A long page is applied a slice at a time, and the person may type between two slices:
// what they type then is stamped after every row of the page, so that no later slice of
// it puts back what they typed over, and every row of the page arrives.
TEST_F(SyncTest, AnEditMadeBetweenTwoSlicesOfAPulledPageStands)
{
    db.transaction([&] {
        db.put(QStringLiteral("items"), DbRow{{"id", "shared"}, {"date", isoDate(kDay)}, {"sort", "V"}, {"depth", 0},
                                              {"text", "first"}, {"done", 0}, {"note", 0}});
    });
    // The other computer wrote its rows a second ahead of this one's clock; the row both
    // had comes last in the page.
    const qint64 ahead = clock.nowMs() + 1000;
    const QDate elsewhere = kDay.addDays(21);
    Json rows = Json::array();
    const int others = 40;
    for (int i = 0; i < others; ++i)
        rows.push_back(Json{{"table", "items"}, {"id", QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')).toStdString()},
                            {"date", isoDate(elsewhere).toStdString()}, {"sort", "V"}, {"depth", 0}, {"text", "theirs"},
                            {"done", 0}, {"note", 0},
                            {"hlc", Hlc::format(ahead, i, QStringLiteral("remote0000")).toStdString()}, {"deleted", 0}});
    rows.push_back(Json{{"table", "items"}, {"id", "shared"}, {"date", isoDate(kDay).toStdString()}, {"sort", "V"},
                        {"depth", 0}, {"text", "the laptop's"}, {"done", 0}, {"note", 0},
                        {"hlc", Hlc::format(ahead, others, QStringLiteral("remote0000")).toStdString()}, {"deleted", 0}});
    service.answerNext("GET", QStringLiteral("/v1/sync"), 200,
                       dumpJson(Json{{"rows", rows}, {"cursor", "41"}, {"more", false}}));
    sync.setSliceMs(0);
    bool done = false;
    sync.now([&done] { done = true; });
    ASSERT_TRUE(waitFor([&] { return db.row(QStringLiteral("items"), QStringLiteral("p00")).has_value(); }));
    ASSERT_FALSE(done);
    ASSERT_EQ(db.row(QStringLiteral("items"), QStringLiteral("shared"))->value(QStringLiteral("text")).toString(),
              QStringLiteral("first"));
    Store &store = device.store;
    Day &day = store.day(kDay);
    ASSERT_EQ(day.items.size(), 1);
    day.items[0].text = QStringLiteral("typed meanwhile");
    store.changed(WeekId::of(kDay));
    store.save();

    ASSERT_TRUE(waitFor([&done] { return done; }));
    EXPECT_EQ(sync.state(), SyncState::idle);
    EXPECT_EQ(db.row(QStringLiteral("items"), QStringLiteral("shared"))->value(QStringLiteral("text")).toString(),
              QStringLiteral("typed meanwhile"));
    EXPECT_EQ(db.rows(QStringLiteral("items"), isoDate(elsewhere), isoDate(elsewhere)).size(), others);
    EXPECT_EQ(db.meta(QStringLiteral("cursor")), QStringLiteral("41"));
    // And it goes up with the next run.
    ASSERT_TRUE(device.runNow());
    const QList<Json> held = service.rows(kEmail);
    EXPECT_TRUE(std::any_of(held.cbegin(), held.cend(),
                            [](const Json &r) { return r["id"] == "shared" && r["text"] == "typed meanwhile"; }));
}

// A run that ends within a page (the program quits, the device signs out) has stored no
// cursor for it: the next run pulls that page again, and none of its rows is lost.
TEST_F(SyncTest, APageCutShortBetweenSlicesIsPulledAgainWhole)
{
    const int rows = 60;
    Device other(service, clock, clock, true, QStringLiteral("Ovrin on laptop"));
    other.store.db().transaction([&] {
        for (int i = 0; i < rows; ++i)
            other.store.db().put(QStringLiteral("training"),
                                 DbRow{{"id", QStringLiteral("t%1").arg(i)}, {"date", isoDate(kDay)},
                                       {"sort", QStringLiteral("V")}, {"text", QStringLiteral("squat 5x5")}});
    });
    ASSERT_TRUE(other.runNow());
    const auto pulled = [&] { return db.rows(QStringLiteral("training"), isoDate(kDay), isoDate(kDay)).size(); };

    device.sync->setSliceMs(0);
    device.sync->now();
    ASSERT_TRUE(waitFor([&] { return pulled() > 0; }));
    // The Sync goes mid-page; another takes up the same journal and token.
    device.pointAt([this] { return service.url(); });
    ASSERT_LT(pulled(), rows);
    EXPECT_NE(db.meta(QStringLiteral("cursor")), QString::number(rows));

    ASSERT_TRUE(device.runNow());
    EXPECT_EQ(device.sync->state(), SyncState::idle);
    EXPECT_EQ(pulled(), rows);
    EXPECT_EQ(db.meta(QStringLiteral("cursor")), QString::number(rows));
}

TEST_F(SyncTest, Unauthorized401SignsOutFromAnyCall)
{
    for (const char *path : {"/v1/sync", "/v1/me"}) {
        SCOPED_TRACE(path);
        Device d(service, clock, clock);
        const int before = clock.pendingTimers();
        d.sync->start();
        ASSERT_TRUE(waitFor([&] { return service.liveCount() > 0 && d.sync->email(); }));
        EXPECT_EQ(d.sync->email(), kEmail);
        service.answerNext("GET", QString::fromLatin1(path), 401, R"({"error":"revoked"})");
        if (QByteArray(path) == "/v1/sync")
            d.sync->now();
        else
            d.sync->start();
        ASSERT_TRUE(waitFor([&] { return d.sync->state() == SyncState::signedOut; }));
        EXPECT_EQ(d.sync->message(), QStringLiteral("Signed out by the server"));
        EXPECT_FALSE(d.sync->token());
        EXPECT_FALSE(d.sync->email());
        EXPECT_FALSE(d.storedToken());
        EXPECT_TRUE(waitFor([&] { return service.liveCount() == 0; }));
        // No periodic, soon, ping or reconnect timer is left once the last answers are in.
        EXPECT_TRUE(waitFor([&] { return clock.pendingTimers() <= before; }));
        d.sync.reset();
    }
}

TEST_F(SyncTest, UnreachableAndSlowServiceIsOffline)
{
    Device gone(service, clock, clock);
    const quint16 closed = closedPort();
    gone.pointAt([closed] { return QStringLiteral("http://127.0.0.1:%1").arg(closed); });
    ASSERT_TRUE(gone.runNow());
    EXPECT_EQ(gone.sync->state(), SyncState::offline);
    EXPECT_FALSE(gone.sync->message().value_or(QString()).isEmpty());

    // An answer that never begins: 30 s after the request went out.
    service.answerNext("GET", QStringLiteral("/v1/sync"), 0, {});
    bool done = false;
    sync.now([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return service.count("GET", QStringLiteral("/v1/sync")) == 1; }));
    QCoreApplication::processEvents();
    clock.advance(Sync::kAnswerMs);
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(sync.state(), SyncState::offline);
    EXPECT_EQ(sync.message(), QStringLiteral("The server took too long"));
}

TEST_F(SyncTest, CallsDuringARunShareOneRerun)
{
    QList<QString> order;
    sync.now([&] { order << QStringLiteral("first"); });
    int later = 0;
    for (int i = 0; i < 10; ++i)
        sync.now([&] {
            if (++later == 10)
                order << QStringLiteral("ten");
        });
    ASSERT_TRUE(waitFor([&] { return later == 10; }));
    EXPECT_EQ(order, (QList<QString>{"first", "ten"}));
    EXPECT_EQ(service.count("GET", QStringLiteral("/v1/sync")), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(service.count("GET", QStringLiteral("/v1/sync")), 2);
}

TEST_F(SyncTest, WritesRunTwoSecondsAfterTheLastOne)
{
    Store &store = device.store;
    store.day(kDay).items.append(Item(QStringLiteral("call mum")));
    store.changed(WeekId::of(kDay));
    store.save();
    clock.advance(1000);
    store.day(kDay).items.append(Item(QStringLiteral("water plants")));
    store.changed(WeekId::of(kDay));
    store.save();
    clock.advance(Sync::kSoonMs - 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(service.requests.isEmpty());
    clock.advance(1);
    ASSERT_TRUE(waitFor([&] { return sync.state() == SyncState::idle && service.count("GET", "/v1/sync") == 1; }));
    EXPECT_EQ(pushedBatchSizes(), (QList<int>{2}));
}

TEST_F(SyncTest, StartRunsPeriodicallyAndListensLive)
{
    sync.start();
    ASSERT_TRUE(waitFor([&] { return service.liveCount() == 1 && sync.state() == SyncState::idle; }));
    const QList<ServiceRequest> live = service.requests;
    const auto upgrade = std::find_if(live.cbegin(), live.cend(), [](const ServiceRequest &r) { return r.method == "UPGRADE"; });
    ASSERT_NE(upgrade, live.cend());
    EXPECT_EQ(upgrade->target, "/v1/sync/live");
    EXPECT_EQ(upgrade->authorization, "Bearer " + device.storedToken()->toUtf8());

    clock.advance(Sync::kPeriodMs);
    ASSERT_TRUE(waitFor([&] { return service.count("GET", "/v1/sync") == 2 && sync.state() == SyncState::idle; }));
}

// A live endpoint written by hand, so a test decides whether pings are answered.
// Every plain request gets an empty page.
class HandLiveServer : public QObject
{
public:
    bool answerPings = true;
    int handshakes = 0;
    int pings = 0;
    int pulls = 0;
    QTcpSocket *open = nullptr;

    HandLiveServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection())
                serve(s);
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

private:
    void serve(QTcpSocket *s)
    {
        auto buffer = std::make_shared<QByteArray>();
        auto upgraded = std::make_shared<bool>(false);
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            if (open == s)
                open = nullptr;
            s->deleteLater();
        });
        connect(s, &QTcpSocket::readyRead, this, [this, s, buffer, upgraded] {
            buffer->append(s->readAll());
            if (*upgraded) {
                frames(s, *buffer);
                return;
            }
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end);
            buffer->remove(0, end + 4);
            const qsizetype k = head.toLower().indexOf("sec-websocket-key:");
            if (k < 0) {
                ++pulls;
                const QByteArray body = R"({"rows":[],"cursor":"0"})";
                s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                         + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                s->disconnectFromHost();
                return;
            }
            const QByteArray key = head.mid(k + 18, head.indexOf("\r\n", k) - k - 18).trimmed();
            const QByteArray accept = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                               QCryptographicHash::Sha1)
                                          .toBase64();
            s->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Accept: "
                     + accept + "\r\n\r\n");
            *upgraded = true;
            ++handshakes;
            open = s;
        });
    }

    // Client frames are masked and short here: opcode, length, mask, payload.
    void frames(QTcpSocket *s, QByteArray &buffer)
    {
        while (buffer.size() >= 6) {
            const int length = buffer[1] & 0x7f;
            if (buffer.size() < 6 + length)
                return;
            const int opcode = buffer[0] & 0x0f;
            buffer.remove(0, 6 + length);
            if (opcode == 0x8)
                s->disconnectFromHost(); // the close handshake's answer
            if (opcode == 0x9) {
                ++pings;
                // A pong, then a nudge: the client reads them in order, so its pull
                // shows that the pong has been taken.
                if (answerPings)
                    s->write(QByteArray("\x8a\x00\x81\x04sync", 8));
            }
        }
    }

    QTcpServer server;
};

// A signed-in device whose service is a HandLiveServer.
struct HandLiveDevice
{
    ManualClock clock{QDateTime(kDay, QTime(10, 0))};
    FakeService service;
    HandLiveServer live;
    Device device{service, clock, clock};

    HandLiveDevice()
    {
        device.pointAt([this] { return live.url(); });
    }

    // Starts syncing and waits for the live connection.
    bool started()
    {
        device.sync->start();
        return waitFor([&] { return live.open && device.sync->state() == SyncState::idle; });
    }
};

TEST(SyncLive, UnansweredPingDropsTheConnection)
{
    HandLiveDevice d;
    ASSERT_TRUE(d.started());

    // Answered pings keep it open.
    for (int i = 1; i <= 2; ++i) {
        const int pulls = d.live.pulls;
        d.clock.advance(Sync::kPingMs);
        ASSERT_TRUE(waitFor(
            [&] { return d.live.pings == i && d.live.pulls > pulls && d.device.sync->state() == SyncState::idle; }));
    }
    EXPECT_EQ(d.live.handshakes, 1);

    // One without an answer: the next interval finds it gone, and 5 s later it reconnects.
    d.live.answerPings = false;
    d.clock.advance(Sync::kPingMs);
    ASSERT_TRUE(waitFor([&] { return d.live.pings == 3; }));
    d.clock.advance(Sync::kPingMs);
    ASSERT_TRUE(waitFor([&] { return !d.live.open; }));
    EXPECT_EQ(d.live.pings, 3);
    d.clock.advance(5000);
    ASSERT_TRUE(waitFor([&] { return d.live.handshakes == 2 && d.live.open; }));
}

// A live message past the limit is refused from its head: the connection is
// dropped and made again, and memory stays flat however much the service sends.
TEST(SyncLive, AnOversizedMessageDropsTheConnection)
{
    HandLiveDevice d;
    ASSERT_TRUE(d.started());
    // An unmasked binary frame with a 64-bit length.
    auto head = [](quint64 length) {
        QByteArray h("\x82\x7f");
        for (int shift = 56; shift >= 0; shift -= 8)
            h += char((length >> shift) & 0xff);
        return h;
    };

    // A message at the limit is a nudge like any other.
    const int pulls = d.live.pulls;
    d.live.open->write(head(limits::liveMessageBytes) + QByteArray(limits::liveMessageBytes, 'x'));
    ASSERT_TRUE(waitFor([&] { return d.live.pulls > pulls && d.device.sync->state() == SyncState::idle; }));
    ASSERT_TRUE(d.live.open);

    // One that announces 1 GB and sends 256 MB of it, each piece once the last is taken.
    QTcpSocket *socket = d.live.open;
    const qint64 peak = peakMemory();
    socket->write(head(1024 * 1024 * 1024));
    streamBody(socket, {.announced = 1024 * 1024 * 1024, .sent = 256 * 1024 * 1024});
    const bool dropped = waitFor([&] { return !d.live.open; });
    EXPECT_LT(peakMemory() - peak, 16 * 1024 * 1024);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(d.device.sync->state(), SyncState::idle);
    d.clock.advance(5000);
    ASSERT_TRUE(waitFor([&] { return d.live.handshakes == 2 && d.live.open; }));
}

TEST(SyncLive, ReconnectsWithGrowingWaits)
{
    ManualClock manual(QDateTime(kDay, QTime(10, 0)));
    RecordingClock clock(manual);
    FakeService service;
    Device device(service, manual, clock);
    device.sync->start();
    ASSERT_TRUE(waitFor([&] { return service.liveCount() == 1; }));

    service.acceptLive = false;
    const qsizetype from = clock.starts.size();
    service.dropLive();
    // The reconnect timer is the one first started with 5 s after the drop.
    int timer = -1;
    ASSERT_TRUE(waitFor([&] {
        for (qsizetype i = from; i < clock.starts.size(); ++i)
            if (clock.starts[i].ms == 5000)
                timer = clock.starts[i].timer;
        return timer >= 0;
    }));
    QList<qint64> waits;
    qsizetype seen = from;
    for (int i = 0; i < 8; ++i) {
        qint64 wait = -1;
        ASSERT_TRUE(waitFor([&] {
            for (; seen < clock.starts.size(); ++seen)
                if (clock.starts[seen].timer == timer) {
                    wait = clock.starts[seen++].ms;
                    return true;
                }
            return false;
        }));
        waits << wait;
        manual.advance(wait);
    }
    EXPECT_EQ(waits, (QList<qint64>{5000, 10000, 20000, 40000, 80000, 160000, 300000, 300000}));

    // Once the service takes connections again, the next attempt holds.
    ASSERT_TRUE(waitFor([&] {
        for (; seen < clock.starts.size(); ++seen)
            if (clock.starts[seen].timer == timer)
                return true;
        return false;
    }));
    service.acceptLive = true;
    const int upgrades = service.count("UPGRADE", "/v1/sync/live");
    manual.advance(300000);
    ASSERT_TRUE(waitFor([&] { return service.liveCount() == 1; }));
    EXPECT_EQ(service.count("UPGRADE", "/v1/sync/live"), upgrades + 1);
}

// Nobody tells a device what changed while its socket was down, and its own
// changes wait for the next write or the periodic run: the connection made
// again runs a sync at once, and asks for the account the start could not reach.
TEST_F(SyncTest, AConnectionMadeAgainRunsASyncAndAsksForTheAccount)
{
    service.answerNext("GET", "/v1/me", 503, R"({"error":"busy"})");
    sync.start();
    ASSERT_TRUE(waitFor([&] {
        return service.liveCount() == 1 && sync.state() == SyncState::idle && service.count("GET", "/v1/me") == 1;
    }));
    EXPECT_FALSE(sync.email());
    const int pulls = service.count("GET", "/v1/sync");

    service.dropLive();
    // The reconnect waits 5 s from the moment the device sees the drop.
    ASSERT_TRUE(waitFor([&] {
        clock.advance(1000);
        return service.liveCount() == 1;
    }));
    ASSERT_TRUE(waitFor([&] { return service.count("GET", "/v1/sync") == pulls + 1 && sync.email(); }));
    EXPECT_EQ(service.count("GET", "/v1/me"), 2);
    EXPECT_EQ(sync.state(), SyncState::idle);
}

// The system's report of the network, told by the test.
class FakeNetworkReach : public NetworkReach
{
public:
    bool reachable() const override { return up; }
    void set(bool u)
    {
        up = u;
        notify();
    }

private:
    bool up = true;
};

// A computer cut off from the network: once the system says the network is
// back, the rows typed meanwhile go up and the live socket is made again at
// once, without sitting out the wait that the failures had grown to.
TEST_F(SyncTest, TheNetworkComingBackEndsTheWaitAtOnce)
{
    FakeNetworkReach reach;
    QString url = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    device.pointAt([&url] { return url; });
    Sync &cut = *device.sync;
    cut.watchNetwork(reach);
    cut.start();
    ASSERT_TRUE(waitFor([&] { return cut.state() == SyncState::offline; }));
    reach.set(false);
    for (int i = 0; i < 4; ++i) {
        clock.advance(Sync::kUnreachableRetryMs);
        ASSERT_TRUE(waitFor([&] { return cut.state() == SyncState::offline; }));
    }
    putItems(2);

    url = service.url();
    reach.set(true);
    ASSERT_TRUE(waitFor([&] { return service.rows(kEmail).size() == 2 && cut.state() == SyncState::idle; }));
    EXPECT_TRUE(waitFor([&] { return service.liveCount() == 1 && cut.email(); }));

    // A change of network that was never a loss runs nothing.
    const int pulls = service.count("GET", QStringLiteral("/v1/sync"));
    reach.set(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(service.count("GET", QStringLiteral("/v1/sync")), pulls);
}

// An outage ends unannounced where the system says nothing: a server that
// could not be reached is asked again within the cap however long it has
// been gone, and the live socket comes back with the first run that gets
// through, asking for the account as a socket made again does.
TEST_F(SyncTest, AnUnreachableServerIsAskedAgainWithinTheCap)
{
    QString url = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    device.pointAt([&url] { return url; });
    Sync &cut = *device.sync;
    int runs = 0;
    QObject::connect(&cut, &Notifier::changed, [&] { runs += cut.state() == SyncState::syncing; });
    cut.start();
    ASSERT_TRUE(waitFor([&] { return cut.state() == SyncState::offline; }));
    // Time goes on a second at a time until the next run starts; its request
    // then ends before any of its own time limits.
    const auto startsWithinTheCap = [&] {
        const int before = runs;
        for (qint64 waited = 0; waited < Sync::kUnreachableRetryMs && runs == before; waited += 1000)
            clock.advance(1000);
        return runs > before;
    };
    for (int attempt = 0; attempt < 8; ++attempt) {
        ASSERT_TRUE(startsWithinTheCap()) << attempt;
        ASSERT_TRUE(waitFor([&] { return cut.state() == SyncState::offline; }));
    }
    putItems(1);
    url = service.url();
    ASSERT_TRUE(startsWithinTheCap());
    ASSERT_TRUE(waitFor([&] { return service.rows(kEmail).size() == 1 && cut.state() == SyncState::idle; }));
    EXPECT_TRUE(waitFor([&] { return service.liveCount() == 1 && cut.email(); })) << "the start could not ask for it";
}

TEST(SyncBackoff, WaitsDoubleFromFiveSecondsUpTo300)
{
    const qint64 expected[] = {5000, 10000, 20000, 40000, 80000, 160000, 300000, 300000, 300000};
    for (int attempt = 0; attempt < 9; ++attempt)
        EXPECT_EQ(liveBackoffMs(attempt), expected[attempt]) << attempt;
}

TEST(SyncSafety, TokenGoesOnlyOverTlsOrToThisMachine)
{
    ManualClock clock(QDateTime(kDay, QTime(10, 0)));
    FakeService service;
    Device device(service, clock, clock);
    struct Case
    {
        const char *base;
        bool sent;
        const char *message = "Couldn't reach";
    };
    // Addresses that are not loopback are refused before any connection, so nothing leaves the machine.
    // A build without an address says so in a whole sentence.
    const Case cases[] = {{"http://example.com", false},
                          {"ws://10.0.0.1:80", false},
                          {"", false, "This build of Ovrin has no service address, so it can't reach the Ovrin"},
                          {"  ", false, "This build of Ovrin has no service address"},
                          {"http://localhost:1", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base);
        const QString base = QString::fromLatin1(c.base);
        device.pointAt([base] { return base; });
        ASSERT_TRUE(device.runNow());
        if (c.sent) {
            EXPECT_EQ(device.sync->state(), SyncState::offline);
        } else {
            EXPECT_EQ(device.sync->state(), SyncState::failed);
            EXPECT_TRUE(device.sync->message().value_or(QString()).startsWith(QString::fromUtf8(c.message)))
                << device.sync->message().value_or(QString()).toStdString();
        }
    }
}

TEST(SyncText, HtmlEscapeCoversMarkupAndQuotes)
{
    EXPECT_EQ(htmlEscape(QStringLiteral("a&b<c>d\"e'f/g")),
              QStringLiteral("a&amp;b&lt;c&gt;d&quot;e&#39;f&#47;g"));
}

} // namespace

TEST_F(SyncTest, TimedOutRequestEndsItsRunOnce)
{
    // The time-out aborts the pushing request before the loop has touched it;
    // its finished signal can come again later and must not end the re-run.
    putItems(1);
    QList<SyncState> seen;
    QObject::connect(&sync, &Notifier::changed, [&] { seen << sync.state(); });
    int first = 0;
    QList<SyncState> secondEnded;
    sync.now([&] { ++first; });
    sync.now([&] { secondEnded << sync.state(); });
    clock.advance(Sync::kOpenMs + 1000);
    ASSERT_TRUE(waitFor([&] { return !secondEnded.isEmpty() && sync.state() == SyncState::idle; }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(secondEnded, QList<SyncState>{SyncState::idle});
    EXPECT_EQ(seen, (QList<SyncState>{SyncState::syncing, SyncState::offline, SyncState::syncing, SyncState::idle}));
    EXPECT_TRUE(db.dirty().empty());
}
