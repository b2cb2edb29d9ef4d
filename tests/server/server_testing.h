/*
 * Gives each server test a real Server on loopback over a store of the kind the test is
 * instantiated with, plus helpers that make accounts and devices straight in the store and HTTP
 * calls through a Qt network manager. SetUp opens the store in a fresh temporary directory before
 * starting the server, and TearDown drops the server before the store it was built over. A test
 * wanting other options calls start again, which replaces the running server on the same store.
 */
#pragma once

// Shared by the server tests: a real Server on 127.0.0.1 over each kind of
// store, a loopback client for its calls, accounts and devices made directly.

#include "core/clock.h"
#include "core/json.h"
#include "server/credentials.h"
#include "server/server.h"
#include "server/storage.h"
#include "store_kinds.h"
#include "support/wait_for.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

namespace ovrin::test {

struct Answer
{
    // Stays 0 when no reply finished in time.
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    // A body that doesn't parse gives a null Json rather than an error.
    Json json() const { return parseJson(body).value_or(Json()); }
    QByteArray header(const QByteArray &name) const
    {
        // Names match case-insensitively; the first match wins, and an absent header gives an
        // empty array.
        for (const auto &[k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
};

// A wire row of the outline, as the app pushes it.
inline Json itemRow(const QString &id, const QString &hlc, const QString &text, int deleted = 0)
{
    // Every field but id, text, stamp and deleted is fixed, so rows differ only in those.
    return Json{{"table", "items"}, {"id", id.toStdString()}, {"date", "2025-01-08"}, {"sort", "V"}, {"depth", 0},
                {"text", text.toStdString()}, {"done", 0}, {"note", 0}, {"hlc", hlc.toStdString()}, {"deleted", deleted}};
}

inline QString stamp(qint64 millis, int counter = 0, const QString &node = QStringLiteral("aaaaaaaaaa"))
{
    // Fixed widths keep stamps of non-negative values ordered as strings: stamp(1000) gives
    // "0000000001000-0000-aaaaaaaaaa", which sorts before stamp(1000, 1) with its "-0001-".
    return QStringLiteral("%1-%2-%3").arg(millis, 13, 10, QLatin1Char('0')).arg(counter, 4, 10, QLatin1Char('0')).arg(node);
}

class ServerTest : public ::testing::TestWithParam<StoreKind>
{
protected:
    // The manual clock starts at a fixed instant, so every run sees the same times.
    ServerTest() : clock(QDateTime(QDate(2025, 1, 8), QTime(10, 0), Qt::UTC)) {}

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The test's StoreKind turns the temporary directory into a database name, and openStorage
        // opens that within the same directory.
        database = GetParam().database(dir.path());
        store = server::openStorage(database, dir.path());
        start();
    }
    void TearDown() override
    {
        // The server goes first because it was built over *store and must not outlive it.
        server.reset();
        store.reset();
    }

    // On 127.0.0.1, unless `at` is another form of it.
    void start(server::ServerOptions options = {}, const QHostAddress &at = QHostAddress(QHostAddress::LocalHost))
    {
        // Dropping the old server first frees its port and its use of the store before the new one
        // is built.
        server.reset();
        options.address = at;
        // Port 0 lets the system choose a free port; url and the tests read it back through
        // port().
        options.port = 0;
        server = std::make_unique<server::Server>(*store, clock, options);
        // Log lines are kept in logged for tests to check.
        server->log = [this](const QString &line) { logged << line; };
        ASSERT_TRUE(server->listen()) << server->failure().toStdString();
    }

    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(server->port()).arg(path); }

    // An account made as the operator makes one.
    qint64 account(const QString &email, const QString &password = QStringLiteral("correct horse"))
    {
        // Gives 0 when the store returns no account.
        const auto a = store->createAccount(email, server::credentials::hashPassword(password), clock.nowMs());
        return a ? a->id : 0;
    }
    // A signed-in device of the account; returns its token.
    QByteArray device(qint64 account, const QString &name = QStringLiteral("laptop"))
    {
        // The raw token goes back to the caller and only its hash reaches the store; both time
        // fields take the clock's current time.
        const QByteArray token = server::credentials::newToken();
        store->addDevice(server::Device{server::credentials::newDeviceId(), account, name, clock.nowMs(), clock.nowMs()},
                         server::credentials::tokenHash(token));
        return token;
    }

    Answer call(const QByteArray &method, const QString &path, const QByteArray &token = {}, const QByteArray &body = {},
                const QList<std::pair<QByteArray, QByteArray>> &headers = {})
    {
        QNetworkRequest request{QUrl(url(path))};
        // Redirects come back as they are, so a test sees the 3xx answer itself.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!token.isEmpty())
            request.setRawHeader("authorization", "Bearer " + token);
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        for (const auto &[k, v] : headers)
            request.setRawHeader(k, v);
        QNetworkReply *reply = http.sendCustomRequest(request, method, body);
        Answer a;
        bool done = false;
        QObject::connect(reply, &QNetworkReply::finished, reply, [&] {
            a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            a.body = reply->readAll();
            a.headers = reply->rawHeaderPairs();
            done = true;
            reply->deleteLater();
        });
        // If finished never fires within 30 seconds, the Answer returns empty with status 0.
        EXPECT_TRUE(waitFor([&] { return done; }, 30000)) << method.constData() << " " << path.toStdString();
        return a;
    }
    Answer push(const QByteArray &token, const Json &rows)
    {
        return call("POST", QStringLiteral("/v1/sync"), token, dumpJson(Json{{"rows", rows}}));
    }
    Answer pull(const QByteArray &token, const QString &since = QStringLiteral("0"), int limit = 500)
    {
        return call("GET", QStringLiteral("/v1/sync?since=%1&limit=%2").arg(since).arg(limit), token);
    }
    // Every row of the account, following the cursor to the end.
    std::vector<Json> everything(const QByteArray &token)
    {
        std::vector<Json> out;
        QString cursor = QStringLiteral("0");
        // At most 100 pages, so a cursor that never ends cannot loop forever.
        for (int page = 0; page < 100; ++page) {
            const Json j = pull(token, cursor).json();
            for (const Json &r : j["rows"])
                out.push_back(r);
            // Each page's cursor becomes the since of the next pull; the loop stops once more is
            // false.
            cursor = jsonString(j["cursor"]);
            if (!j["more"].get<bool>())
                break;
        }
        return out;
    }

    QTemporaryDir dir;
    QString database;          // as --database names the store
    ManualClock clock;
    std::unique_ptr<server::Storage> store;
    std::unique_ptr<server::Server> server;
    QNetworkAccessManager http;
    QStringList logged;
};

// Every test of a ServerTest suite runs once per kind of store.
#define OVRIN_SERVER_SUITE(Suite)                                                                                      \
    INSTANTIATE_TEST_SUITE_P(Stores, Suite, ::testing::ValuesIn(::ovrin::test::storeKinds()),                          \
                             [](const ::testing::TestParamInfo<::ovrin::test::StoreKind> &info) { return info.param.name; })

} // namespace ovrin::test
