// The README's reverse proxy in front of the real server: Debian's nginx with
// the block exactly as the guide gives it, a browser signing in through it.

#include "support/server_process.h"
#include "support/service_client.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The indented block that follows the README's line starting with `intro`,
// unindented: what an operator copies into the proxy's configuration.
QString readmeBlock(const QString &intro)
{
    QFile readme(QStringLiteral(OVRIN_README));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(u'\n');
    qsizetype at = 0;
    while (at < lines.size() && !lines[at].startsWith(intro))
        ++at;
    for (++at; at < lines.size() && lines[at].trimmed().isEmpty(); ++at) {
    }
    QString block;
    for (; at < lines.size() && (lines[at].startsWith(QLatin1String("    ")) || lines[at].isEmpty()); ++at)
        block += lines[at].mid(4) + u'\n';
    return block.trimmed();
}

bool takesConnections(quint16 port, int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < waitMs) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (probe.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    return false;
}

TEST(ReverseProxyTest, TheGuidesNginxBlockSignsADeviceIn)
{
    const QString nginx = QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (nginx.isEmpty())
        GTEST_SKIP() << "nginx is not installed (Debian's nginx package; scripts/install-deps installs it)";
    const QString block = readmeBlock(QStringLiteral("With nginx"));
    ASSERT_TRUE(block.startsWith(QLatin1String("location / {"))) << "README.md: no nginx block after \"With nginx\":\n"
                                                                   << block.toStdString();

    ovrin::test::ServerProcess server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    ASSERT_TRUE(server.addUser(QStringLiteral("ada@example.org"), QStringLiteral("correct horse battery")));

    // The guide's block as it stands, but for the port this test's server has;
    // the rest of the file is what any nginx set-up has around it.
    QTemporaryDir dir;
    const quint16 port = ovrin::test::freePort();
    QString location = block;
    location.replace(QStringLiteral("127.0.0.1:8750"), QStringLiteral("127.0.0.1:%1").arg(server.port()));
    const QString conf = QStringLiteral(R"(daemon off;
master_process off;
pid %1/nginx.pid;
error_log %1/error.log;
events {}
http {
    access_log off;
    client_body_temp_path %1/body;
    proxy_temp_path %1/proxy;
    fastcgi_temp_path %1/fastcgi;
    uwsgi_temp_path %1/uwsgi;
    scgi_temp_path %1/scgi;
    map $http_upgrade $connection_upgrade {
        default upgrade;
        '' close;
    }
    server {
        listen 127.0.0.1:%2;
%3
    }
}
)")
                             .arg(dir.path())
                             .arg(port)
                             .arg(location);
    QFile file(dir.filePath(QStringLiteral("nginx.conf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(conf.toUtf8());
    file.close();

    QProcess proxy;
    proxy.setProcessChannelMode(QProcess::MergedChannels);
    proxy.start(nginx, {QStringLiteral("-p"), dir.path(), QStringLiteral("-e"), dir.filePath(QStringLiteral("error.log")),
                        QStringLiteral("-c"), file.fileName()});
    ASSERT_TRUE(proxy.waitForStarted(5000));
    const bool up = takesConnections(port, 10000);
    const auto nginxLog = [&] {
        QFile log(dir.filePath(QStringLiteral("error.log")));
        return (proxy.readAll() + (log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray())).toStdString();
    };
    ASSERT_TRUE(up) << nginxLog();

    // The form from the proxy's address, posted back with its token and the
    // Origin a browser sends, the code traded for a token.
    ovrin::test::ServiceClient browser(QStringLiteral("http://127.0.0.1:%1").arg(port));
    const QString token = browser.signIn(QStringLiteral("ada@example.org"), QStringLiteral("correct horse battery"),
                                         QStringLiteral("desk"));
    EXPECT_FALSE(token.isEmpty()) << browser.error().toStdString() << "\n" << nginxLog();
    if (!token.isEmpty()) {
        EXPECT_EQ(browser.call("GET", QStringLiteral("/v1/me"), token).status, 200);
    }

    proxy.terminate();
    if (!proxy.waitForFinished(5000)) {
        proxy.kill();
        proxy.waitForFinished(5000);
    }
}

} // namespace
