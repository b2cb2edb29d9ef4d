// Two ovrin-server processes on one PostgreSQL: each holds only its own live
// sockets, and what goes through one reaches the sockets of the other.
#include "server/credentials.h"
#include "server/storage.h"
#include "support/postgres_instance.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebSocket>

namespace ovrin::server {
namespace {

using test::waitFor;

// One ovrin-server program on a free port of 127.0.0.1, the database named
// through the environment as an operator keeps a password out of `ps`.
class ServerProcess
{
public:
    ServerProcess(const QString &databaseUrl, const QString &dataDir)
    {
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OVRIN_SERVER_DATABASE"), databaseUrl);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(OVRIN_SERVER_BINARY),
                      {QStringLiteral("--data"), dataDir, QStringLiteral("--port"), QString::number(port)});
    }
    ~ServerProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // Waits for the line that says it serves; the reason it did not, else empty.
    QString started()
    {
        QByteArray said;
        while (!said.contains("serves http://127.0.0.1:")) {
            if (!process.waitForReadyRead(30'000))
                return QStringLiteral("ovrin-server did not start: ") + QString::fromUtf8(said + process.readAllStandardError());
            said += process.readAllStandardOutput();
        }
        return {};
    }
    // SIGTERM, as a service manager stops it; the exit code.
    int stop()
    {
        process.terminate();
        return process.waitForFinished(30'000) && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QString url(const QString &path, const QString &scheme = QStringLiteral("http")) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(port).arg(path);
    }

private:
    quint16 port = 0;
    QProcess process;
};

int call(QNetworkAccessManager &http, const QByteArray &method, const QString &url, const QByteArray &token,
         const QByteArray &body = {}, QByteArray *answer = nullptr)
{
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("authorization", "Bearer " + token);
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = http.sendCustomRequest(request, method, body);
    EXPECT_TRUE(waitFor([&] { return reply->isFinished(); }, 30'000)) << url.toStdString();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (answer)
        *answer = reply->readAll();
    reply->deleteLater();
    return status;
}

TEST(PostgresProcesses, APushThroughOneReachesTheLiveSocketsOfTheOther)
{
    const QString database = test::freshPostgresUrl();
    ASSERT_FALSE(database.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // The account and its two devices, as the operator and the sign-in page make them.
    QByteArray desk, laptop;
    {
        auto store = openPostgresStorage(database);
        const qint64 account = store->createAccount("alice@example.com", credentials::hashPassword("correct horse"), 1)->id;
        for (QByteArray *token : {&desk, &laptop}) {
            *token = credentials::newToken();
            store->addDevice(Device{credentials::newDeviceId(), account, "device", 1, 1}, credentials::tokenHash(*token));
        }
    }

    ServerProcess first(database, dir.filePath("first")), second(database, dir.filePath("second"));
    ASSERT_EQ(first.started(), QString());
    ASSERT_EQ(second.started(), QString());

    QWebSocket laptopLive;
    QStringList heard;
    QObject::connect(&laptopLive, &QWebSocket::textMessageReceived, [&](const QString &m) { heard << m; });
    QNetworkRequest upgrade{QUrl(second.url("/v1/sync/live", "ws"))};
    upgrade.setRawHeader("authorization", "Bearer " + laptop);
    laptopLive.open(upgrade);
    ASSERT_TRUE(waitFor([&] { return laptopLive.state() == QAbstractSocket::ConnectedState; }));

    QNetworkAccessManager http;
    const QByteArray row = R"({"table":"items","id":"r1","date":"2025-01-08","sort":"V","depth":0,"text":"hello",)"
                           R"("done":0,"note":0,"hlc":"1736330400000-0000-aaaaaaaaaa","deleted":0})";
    ASSERT_EQ(call(http, "POST", first.url("/v1/sync"), desk, R"({"rows":[)" + row + "]}"), 200);
    ASSERT_TRUE(waitFor([&] { return !heard.isEmpty(); }, 10'000)) << "the other process's socket heard nothing";
    EXPECT_EQ(heard, QStringList{"sync"});
    QByteArray pulled;
    ASSERT_EQ(call(http, "GET", second.url("/v1/sync?since=0&limit=500"), laptop, {}, &pulled), 200);
    EXPECT_TRUE(pulled.contains("\"hello\"")) << pulled.constData();

    // Signing the laptop out through the first process closes its socket on the second.
    ASSERT_EQ(call(http, "DELETE", first.url("/v1/tokens/current"), laptop), 200);
    ASSERT_TRUE(waitFor([&] { return laptopLive.state() == QAbstractSocket::UnconnectedState; }, 10'000));

    EXPECT_EQ(first.stop(), 0);
    EXPECT_EQ(second.stop(), 0);
}

} // namespace
} // namespace ovrin::server
