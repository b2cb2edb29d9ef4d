/*
 * Tests the analytics client by starting it from an AnalyticsConfig that points at a loopback test
 * server, sending events and then inspecting what the server recorded, the client-id file in the
 * config folder, and any Qt log messages captured while a request ran. Each test builds a fresh
 * Fixture whose ManualClock drives both the session id and the answer time limit, so limits are
 * reached by advancing the clock rather than by waiting. The last tests cover the process-wide
 * entry points, whose behaviour depends on the PENDREL_DIR environment variable, and the locale
 * conversion.
 */
#include "journal/sync/analytics.h"

#include "core/answer_limits.h"
#include "core/clock.h"
#include "support/env.h"
#include "support/http_server.h"
#include "support/printers.h"
#include "support/wait_for.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <optional>

using namespace ovrin;

namespace {

// Shared by every test; each test clears it before installing a capture so only its own messages
// are counted.
QStringList logged;
void capture(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    logged << msg;
}

// Sends messages to `logged` until restored, at the latest when it goes out of
// scope, so a failed assertion never leaves the capture on for later tests.
class CaptureMessages
{
public:
    // Keeps the handler that was active before so it can be put back exactly.
    CaptureMessages() : previous(qInstallMessageHandler(capture)) {}
    ~CaptureMessages() { restore(); }
    CaptureMessages(const CaptureMessages &) = delete;
    CaptureMessages &operator=(const CaptureMessages &) = delete;

    // Safe to call twice: after the first call the optional is empty, so the destructor does
    // nothing more.
    void restore()
    {
        if (previous)
            qInstallMessageHandler(*previous);
        previous.reset();
    }

private:
    // An optional rather than a plain pointer, because the previous handler may itself be null and
    // must still be reinstalled.
    std::optional<QtMessageHandler> previous;
};

// Checked for absence in request bodies and log lines; it may only travel in the query string.
const char kSecret[] = "s3cr3t-API-secret-1234";

struct Fixture
{
    QTemporaryDir dir;
    test::HttpServer server;
    // Starts at 1700000000123 ms; the session id is this time in whole seconds, 1700000000.
    ManualClock clock{1700000000123};
    AnalyticsConfig config;

    Fixture()
    {
        config.endpoint = server.url("/mp/collect");
        config.measurementId = "G-ABCDEFGHIJ";
        config.apiSecret = kSecret;
        // The folder does not exist yet; tests check whether the client creates the id file inside
        // it.
        config.folder = dir.filePath("Ovrin");
        config.appVersion = "1.0.3";
        config.locale = "de-DE";
        config.operatingSystem = "Windows";
        config.operatingSystemVersion = "10.0";
        config.clock = &clock;
    }
    QString idFile() const { return QDir(config.folder).filePath("analytics-id"); }
    Json bodyOf(int i) const { return Json::parse(server.requests.at(i).body.toStdString()); }
};

} // namespace

TEST(Analytics, SendsMeasurementProtocolEvents)
{
    Fixture f;
    // Surrounding spaces and the newline are trimmed, so the client id becomes "7.9".
    ASSERT_TRUE(writeFileAtomic(f.idFile(), " 7.9 \n"));
    auto a = Analytics::start(f.config);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->clientId(), "7.9");
    EXPECT_EQ(a->sessionId(), 1700000000);

    // The caller's session_id 5 is replaced by the client's own, while extra passes through and
    // engagement_time_msec and app_version are added.
    a->send("page_view", Json{{"page_title", "week"}, {"session_id", 5}, {"extra", true}});
    a->send("onboarding_step", Json{{"step", "pick"}});
    ASSERT_TRUE(f.server.waitForRequests(2));

    const test::HttpRequest &r = f.server.requests.at(0);
    EXPECT_EQ(r.method, "POST");
    // The recorded target holds only the path and query, so a base is prepended to parse it.
    const QUrl url("http://127.0.0.1" + QString::fromUtf8(r.target));
    EXPECT_EQ(url.path(), "/mp/collect");
    EXPECT_EQ(QUrlQuery(url).queryItemValue("measurement_id"), "G-ABCDEFGHIJ");
    EXPECT_EQ(QUrlQuery(url).queryItemValue("api_secret"), kSecret);
    EXPECT_EQ(r.headers.value("content-type"), "application/json; charset=utf-8");

    // Bodies may arrive in either order; find the page view.
    const int pv = f.bodyOf(0)["events"][0]["name"] == "page_view" ? 0 : 1;
    // Compares the exact serialized text, which also fixes the key order.
    EXPECT_EQ(f.bodyOf(pv).dump(),
              R"({"client_id":"7.9","user_properties":{"app_version":{"value":"1.0.3"}},)"
              R"("device":{"category":"desktop","operating_system":"Windows","operating_system_version":"10.0",)"
              R"("language":"de-DE"},"events":[{"name":"page_view","params":{"page_title":"week",)"
              R"("session_id":1700000000,"extra":true,"engagement_time_msec":100,"app_version":"1.0.3"}}]})");
    EXPECT_EQ(f.bodyOf(1 - pv)["events"][0]["params"]["session_id"], 1700000000);
    EXPECT_FALSE(QString::fromUtf8(f.server.requests[0].body + f.server.requests[1].body).contains(kSecret));

    EXPECT_EQ(readFile(f.idFile()), QByteArray(" 7.9 \n")); // used, not rewritten

    // A new process is a new session of the same installation.
    f.clock.advance(60'000);
    auto next = Analytics::start(f.config);
    EXPECT_EQ(next->clientId(), "7.9");
    EXPECT_EQ(next->sessionId(), 1700000060);
}

TEST(Analytics, MakesAnIdWhenTheFileIsMissingOrEmpty)
{
    // A missing file and a whitespace-only file must both lead to a freshly generated id.
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty file" : "no file");
        Fixture f;
        if (empty) {
            ASSERT_TRUE(writeFileAtomic(f.idFile(), "  \n"));
        }
        auto a = Analytics::start(f.config);
        ASSERT_TRUE(a);
        // A generated id is a number, a dot and the start time in seconds; the number must fit in
        // 2147483647.
        static const QRegularExpression form("^(\\d+)\\.1700000000$");
        const auto m = form.match(a->clientId());
        ASSERT_TRUE(m.hasMatch()) << a->clientId().toStdString();
        EXPECT_LE(m.captured(1).toLongLong(), 2147483647LL);
        // The file holds the id alone, without a trailing newline.
        EXPECT_EQ(readFile(f.idFile()), a->clientId().toUtf8());
    }
}

TEST(Analytics, UnconfiguredBuildSendsNothing)
{
    // Clearing either credential makes start return null, before any id file is written.
    for (const char *field : {"measurementId", "apiSecret"}) {
        Fixture f;
        (field == std::string("measurementId") ? f.config.measurementId : f.config.apiSecret).clear();
        EXPECT_EQ(Analytics::start(f.config), nullptr);
        EXPECT_FALSE(QFile::exists(f.idFile()));
    }
}

TEST(Analytics, NetworkFailurePrintsOneLineWithoutTheSecret)
{
    Fixture f;
    // Nothing listens on this port, so the request fails at connection time.
    f.config.endpoint = QStringLiteral("http://127.0.0.1:%1/mp/collect").arg(test::closedPort());
    auto a = Analytics::start(f.config);
    ASSERT_TRUE(a);
    // The sent signal fires once a request ends, whether it succeeded or failed.
    QSignalSpy done(a.get(), &Analytics::sent);
    logged.clear();
    CaptureMessages captured;
    a->send("page_view");
    const bool finished = done.wait(5000);
    captured.restore();
    ASSERT_TRUE(finished);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith("analytics: ")) << logged[0].toStdString();
    EXPECT_FALSE(logged[0].contains(kSecret));

    // An answer of any status is no failure.
    f.server.status = 500;
    f.config.endpoint = f.server.url("/mp/collect");
    auto b = Analytics::start(f.config);
    QSignalSpy answered(b.get(), &Analytics::sent);
    logged.clear();
    CaptureMessages again;
    b->send("page_view");
    const bool got = answered.wait(5000);
    again.restore();
    ASSERT_TRUE(got);
    EXPECT_TRUE(logged.isEmpty());
}

// Only an answer's status counts: the rest is dropped unread, and an endpoint
// that sends too much or never ends is cut off with one line, memory flat.
TEST(Analytics, AnswersAreBoundedInSizeAndTime)
{
    // Announced as 2 GiB; only 256 MiB are actually streamed, and memory must still stay flat.
    constexpr qint64 flood = 2LL * 1024 * 1024 * 1024;
    const struct
    {
        const char *what;
        test::BulkAnswer answer;
        QStringList lines;
        bool stalls = false; // only the time limit ends it
    } cases[] = {
        {"at the limit", {.announced = limits::analyticsAnswerBytes}, {}},
        {"a byte past it", {.announced = limits::analyticsAnswerBytes + 1},
         {"analytics: the answer is longer than 65536 bytes"}},
        {"a flood", {.announced = flood, .sent = 256 * 1024 * 1024},
         {"analytics: the answer is longer than 65536 bytes"}},
        {"a stall", {.announced = 4096, .sent = 1024}, {"analytics: no whole answer within 30 s"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        test::BulkServer server;
        server.answer = [&c](const test::HttpRequest &) { return c.answer; };
        f.config.endpoint = server.url("/mp/collect");
        auto a = Analytics::start(f.config);
        ASSERT_TRUE(a);
        QSignalSpy done(a.get(), &Analytics::sent);
        logged.clear();
        CaptureMessages captured;
        const qint64 peak = test::peakMemory();
        a->send("page_view");
        // Waits for the request, lets the partial answer arrive, then stops 1 ms short of the
        // limit to show the signal does not fire early; the final millisecond ends it with the 30
        // s message.
        if (c.stalls) {
            ASSERT_TRUE(server.waitForRequests(1));
            test::pumpFor(200);
            f.clock.advance(limits::analyticsMs - 1);
            EXPECT_FALSE(done.wait(200));
            f.clock.advance(1);
        }
        // The count check covers a signal that already fired during the stall case's earlier wait.
        const bool finished = done.count() == 1 || done.wait(5000);
        captured.restore();
        // Growth under 16 MiB shows the oversized answer was dropped rather than buffered.
        EXPECT_LT(test::peakMemory() - peak, 16 * 1024 * 1024);
        ASSERT_TRUE(finished);
        EXPECT_EQ(logged, c.lines);
    }
}

TEST(Analytics, OffWhileTheDataDirectoryIsOverridden)
{
    Fixture f;
    // With the data directory overridden, analytics is off: init creates no client, and the
    // tracking calls neither send nor write the id file.
    test::ScopedEnv env("PENDREL_DIR", f.dir.filePath("data").toUtf8());
    ASSERT_TRUE(analyticsOff());
    initAnalytics(f.config);
    EXPECT_EQ(analytics(), nullptr);
    trackScreen("week");
    track("onboarding_step", Json{{"step", "hello"}});
    EXPECT_FALSE(QFile::exists(f.idFile()));
    EXPECT_TRUE(f.server.requests.isEmpty());
}

TEST(Analytics, ProcessClientSendsScreensOnce)
{
    Fixture f;
    test::ScopedEnv env;
    // Unsetting the variable makes sure analytics is on for this test.
    env.unset("PENDREL_DIR");
    initAnalytics(f.config);
    ASSERT_NE(analytics(), nullptr);
    Analytics *first = analytics();
    // A second init keeps the first instance instead of replacing it.
    initAnalytics(f.config); // once per process
    EXPECT_EQ(analytics(), first);
    trackScreen("trends");
    ASSERT_TRUE(f.server.waitForRequests(1));
    const Json params = f.bodyOf(0)["events"][0]["params"];
    EXPECT_EQ(params["page_title"], "trends");
    EXPECT_EQ(params["page_location"], "app://ovrin/trends");
    EXPECT_EQ(params["screen_name"], "trends");
}

TEST(Analytics, LocaleName)
{
    // The encoding suffix is dropped and underscores become hyphens, while "C" passes through
    // unchanged.
    const std::pair<const char *, const char *> cases[] = {
        {"en_US.UTF-8", "en-US"}, {"de_DE", "de-DE"}, {"C", "C"}, {"zh_Hant_TW", "zh-Hant-TW"}};
    for (const auto &[raw, sent] : cases)
        EXPECT_EQ(analyticsLocale(raw), sent);
}
