// Sync as the person meets it while writing: what holds it up is said beside
// the page they are on, what they write meanwhile is kept, and every figure
// follows what a pull brings in.
#include "journey.h"

#include "journal/sync/sync.h"
#include "journal/sync/sync_account.h"
#include "planner/outline/outline.h"
#include "planner/week/week_day_card.h"
#include "planner/week/week_view.h"
#include "shell/sidebar.h"
#include "shell/sync_notice_card.h"
#include "support/fake_service.h"
#include "support/http_server.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace ovrin;
using ovrin::test::Journey;

namespace {

const QString kEmail = QStringLiteral("someone@example.com");

class SyncJourney : public Journey
{
protected:
    Sync &sync() { return *services().syncService; }
    SyncNoticeCard *notice() { return shell().sidebar()->syncNoticeCard(); }

    // Signs in through the fake's page, as a browser would, and waits for the first run.
    void signIn()
    {
        services().settings->serviceUrl = service.url();
        sync().account().setUrlOpener([this](const QUrl &page) {
            QNetworkReply *reply = browser.get(QNetworkRequest(page));
            QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        });
        std::optional<std::optional<QString>> failure;
        sync().account().signIn([&](const std::optional<QString> &f) { failure = f; });
        ASSERT_TRUE(test::waitFor([&] { return sync().account().unconfirmed().has_value(); }));
        sync().account().confirm();
        ASSERT_TRUE(test::waitFor([&] { return failure.has_value(); }));
        ASSERT_EQ(*failure, std::nullopt);
        ASSERT_TRUE(runNow());
        ASSERT_EQ(sync().state(), SyncState::idle);
    }

    bool runNow()
    {
        bool done = false;
        sync().now([&done] { done = true; });
        return test::waitFor([&done] { return done; }) && (settle(), true);
    }

    // An account call made from another device of the account.
    void callAs(const QString &token, const QByteArray &method, const QString &path)
    {
        QNetworkRequest request(QUrl(service.url() + path));
        request.setRawHeader("authorization", "Bearer " + token.toUtf8());
        QNetworkReply *reply = browser.sendCustomRequest(request, method);
        ASSERT_TRUE(test::waitFor([reply] { return reply->isFinished(); }));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << reply->readAll().data();
        reply->deleteLater();
    }

    void typeToday(const QString &text)
    {
        click(pageAs<WeekView>()->dayCard()->outline()->fields().back());
        type(text);
        key(Qt::Key_Escape);
        settle(Store::kSaveMs + 200);
    }

    QStringList sentTexts()
    {
        QStringList out;
        for (const Json &row : service.rows(kEmail))
            if (row.value("table", "") == "items" && row.value("deleted", 0) == 0)
                out << QString::fromStdString(row.value("text", ""));
        return out;
    }

    void shoot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("OVRIN_JOURNEY_SHOTS");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            window()->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    test::FakeService service;
    QNetworkAccessManager browser;
};

} // namespace

// The server cannot be reached, answers with a failure, drops this device, or
// loses the account: each is said on the week page, and once a run gets
// through (or, signed out, a sign-in) the notice goes and the writing goes up.
TEST_F(SyncJourney, TroubleIsSaidOnTheWeekPageAndTheWritingIsKept)
{
    start();
    signIn();
    ASSERT_TRUE(notice());
    EXPECT_FALSE(notice()->isVisible());

    // Unreachable.
    services().settings->serviceUrl = QStringLiteral("http://127.0.0.1:%1").arg(test::closedPort());
    typeToday(QStringLiteral("written offline"));
    ASSERT_TRUE(runNow());
    EXPECT_TRUE(notice()->isVisible());
    EXPECT_EQ(notice()->title(), "Offline");
    EXPECT_TRUE(pageAs<WeekView>()) << "said on the week page, where the person writes";
    services().settings->serviceUrl = service.url();
    ASSERT_TRUE(runNow());
    EXPECT_FALSE(notice()->isVisible());
    EXPECT_EQ(sentTexts(), QStringList{"written offline"});

    // The server fails.
    service.answerNext("GET", QStringLiteral("/v1/sync"), 500, R"({"error":"The disk is full"})");
    ASSERT_TRUE(runNow());
    EXPECT_TRUE(notice()->isVisible());
    EXPECT_EQ(notice()->title(), "Not synced");
    EXPECT_EQ(notice()->detail(), "The disk is full");
    ASSERT_TRUE(runNow());
    EXPECT_FALSE(notice()->isVisible());

    // Removed from the account by another device.
    const QString phone = service.addDevice(kEmail, QStringLiteral("phone"));
    callAs(phone, "DELETE", QStringLiteral("/v1/tokens/") + service.deviceIds(kEmail).value(0));
    typeToday(QStringLiteral("written after the removal"));
    ASSERT_TRUE(runNow());
    EXPECT_EQ(sync().state(), SyncState::signedOut);
    EXPECT_TRUE(notice()->isVisible());
    EXPECT_EQ(notice()->title(), "Signed out of sync");
    shoot(QStringLiteral("signed-out-en"));
    typeToday(QStringLiteral("written while signed out"));
    EXPECT_EQ(sentTexts(), QStringList{"written offline"});

    // A tap on the notice opens the settings; signing in there again sends the rows kept.
    click(notice());
    EXPECT_EQ(services().nav->screen(), Screen::settings);
    signIn();
    EXPECT_FALSE(notice()->isVisible());
    EXPECT_EQ(sentTexts(),
              (QStringList{"written offline", "written after the removal", "written while signed out"}));

    // The account deleted from another device.
    callAs(phone, "DELETE", QStringLiteral("/v1/account"));
    ASSERT_TRUE(runNow());
    EXPECT_TRUE(notice()->isVisible());
    EXPECT_EQ(notice()->title(), "Signed out of sync");
}

// The notice in the languages with the longest and the widest texts.
TEST_F(SyncJourney, TheNoticeReadsInEveryLanguage)
{
    for (const char *language : {"de", "ja"}) {
        SCOPED_TRACE(language);
        start(QString::fromLatin1(language));
        signIn();
        service.answerNext("GET", QStringLiteral("/v1/sync"), 401, R"({"error":"sign in"})");
        ASSERT_TRUE(runNow());
        ASSERT_TRUE(notice()->isVisible());
        EXPECT_NE(notice()->title(), "Signed out of sync");
        EXPECT_LE(notice()->geometry().bottom(), shell().sidebar()->height()) << "whole, inside the column";
        shoot(QStringLiteral("signed-out-") + QString::fromLatin1(language));
        root.reset();
    }
}

// A pull of rows in weeks nobody has open moves the sidebar's streak and the
// year page's figures at once, as a local edit would.
TEST_F(SyncJourney, FiguresFollowWhatAPullBrings)
{
    start();
    signIn();
    EXPECT_EQ(shell().sidebar()->bestText(), "training streak · best 0");
    // Another device wrote four days of training three weeks ago.
    QList<Json> rows;
    const QDate first = today.addDays(-21);
    for (int i = 0; i < 4; ++i) {
        Json row{{"table", "training"},
                 {"id", QStringLiteral("T%1").arg(i).toStdString()},
                 {"date", first.addDays(i).toString(Qt::ISODate).toStdString()},
                 {"sort", "V"},
                 {"text", "Squat 3x5 100kg"},
                 {"deleted", 0}};
        rows << row;
    }
    const QString laptop = service.addDevice(kEmail, QStringLiteral("laptop"));
    QNetworkRequest request(QUrl(service.url() + QStringLiteral("/v1/sync")));
    request.setRawHeader("authorization", "Bearer " + laptop.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    Json body{{"rows", Json::array()}};
    int n = 0;
    for (Json &row : rows) {
        row["hlc"] = QStringLiteral("%1-%2-laptop0001")
                         .arg(QDateTime::currentMSecsSinceEpoch())
                         .arg(n++, 4, 10, QLatin1Char('0'))
                         .toStdString();
        body["rows"].push_back(row);
    }
    QNetworkReply *reply = browser.post(request, QByteArray::fromStdString(body.dump()));
    ASSERT_TRUE(test::waitFor([reply] { return reply->isFinished(); }));
    reply->deleteLater();

    ASSERT_TRUE(runNow());
    settle(Store::kNotifyMs + 100);
    EXPECT_EQ(shell().sidebar()->bestText(), "training streak · best 4");
}
