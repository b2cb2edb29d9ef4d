#include "journal/sync/timed_request.h"

#include "support/http_server.h"
#include "support/qt_warnings.h"
#include "support/wait_for.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <gtest/gtest.h>
#include <optional>

using namespace ovrin;
using namespace ovrin::test;

namespace {

using Step = TimedRequest::Step;

class TimedRequestTest : public ::testing::Test
{
protected:
    FailOnQtWarning failedTwice;
    ManualClock clock{0};
    BulkServer server;
    QNetworkAccessManager http;
    std::optional<TimedRequest::Ending> ending;
    int endings = 0;

    QNetworkReply *send(std::vector<TimedRequest::Limit> limits, qint64 cap, QUrl url = {})
    {
        if (url.isEmpty())
            url = QUrl(server.url(QStringLiteral("/")));
        QNetworkReply *reply = http.get(QNetworkRequest(url));
        new TimedRequest(&http, reply, clock, std::move(limits), cap, [this](QNetworkReply &, TimedRequest::Ending e) {
            ending = std::move(e);
            ++endings;
        });
        return reply;
    }
};

// A limit runs only between its steps: the ones that ended with the request
// being sent and the head arriving stay quiet while the body stalls, and the
// one started by the head cuts it off.
TEST_F(TimedRequestTest, EachLimitRunsBetweenItsSteps)
{
    server.answer = [](const HttpRequest &) { return BulkAnswer{.announced = 100, .sent = 10}; };
    QNetworkReply *reply = send({{1000, Step::opened, {}, {Step::sent, Step::headed}},
                                 {5000, Step::sent, {Step::headed}, {Step::headed}},
                                 {9000, Step::headed, {Step::headed}, {}}},
                                1024);
    ASSERT_TRUE(waitFor([&] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid(); }));
    clock.advance(8999);
    pumpFor(50);
    EXPECT_EQ(endings, 0);
    clock.advance(1);
    ASSERT_TRUE(waitFor([&] { return endings > 0; }));
    // The connection goes with the request that was cut short.
    EXPECT_TRUE(waitFor([&] { return server.openConnections() == 0; }));
    pumpFor(50);
    EXPECT_EQ(endings, 1);
    EXPECT_EQ(ending->expired, 2);
    EXPECT_FALSE(ending->oversized);
}

// An answer within the cap comes whole; past it, nothing of it is kept.
TEST_F(TimedRequestTest, TakesTheAnswerWithinTheCap)
{
    server.answer = [](const HttpRequest &) { return BulkAnswer{.announced = 64, .fill = 'a'}; };
    send({}, 64);
    ASSERT_TRUE(waitFor([&] { return endings > 0; }));
    EXPECT_EQ(ending->bytes, QByteArray(64, 'a'));
    EXPECT_FALSE(ending->oversized);
    EXPECT_EQ(ending->expired, -1);

    send({}, 63);
    ASSERT_TRUE(waitFor([&] { return endings > 1; }));
    EXPECT_TRUE(ending->bytes.isEmpty());
    EXPECT_TRUE(ending->oversized);
}

// The status is there whenever an HTTP answer came, whatever it says, and
// missing when none did.
TEST_F(TimedRequestTest, TellsTheStatusOfAnAnswer)
{
    const struct
    {
        const char *what;
        int status;
        QUrl url;
        std::optional<int> expected;
    } cases[] = {
        {"found", 200, {}, 200},
        {"not found", 404, {}, 404},
        {"refused", 200, QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort())), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        server.answer = [&c](const HttpRequest &) { return BulkAnswer{.status = c.status, .announced = 4}; };
        const int before = endings;
        send({}, 64, c.url);
        ASSERT_TRUE(waitFor([&] { return endings > before; }));
        EXPECT_EQ(ending->status, c.expected);
    }
}

// A limit that runs out between the reply's failure and its end (an error
// status fails the reply a moment before it finishes) ends the request once
// and leaves the reply to that one failure: failing it again is the fault Qt
// warns of.
TEST_F(TimedRequestTest, ALimitRunningOutAsTheReplyFailsEndsTheRequestOnce)
{
    server.answer = [](const HttpRequest &) { return BulkAnswer{.status = 500, .announced = 16}; };
    QPointer<QNetworkReply> reply = send({{1000, Step::opened, {}, {}}}, 64);
    QObject::connect(reply, &QNetworkReply::errorOccurred, reply, [this] { clock.advance(1000); });
    ASSERT_TRUE(waitFor([&] { return endings > 0; }));
    ASSERT_TRUE(waitFor([&] { return reply.isNull(); }));
    pumpFor(50);
    EXPECT_EQ(endings, 1);
    EXPECT_EQ(ending->expired, 0);
    EXPECT_FALSE(ending->status);
}

} // namespace
