#include "update_feed.h"

#include <QTcpSocket>

namespace ovrin::test {

UpdateFeed::UpdateFeed()
{
    server.listen(QHostAddress::LocalHost, 0);
    connect(&server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = server.nextPendingConnection())
            serve(s);
    });
}

QString UpdateFeed::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
}

QString UpdateFeed::installerUrl() const
{
    return base() + QStringLiteral("/setup.exe");
}

int UpdateFeed::count(const QByteArray &target) const
{
    int n = 0;
    for (const Request &r : requests)
        n += r.target == target;
    return n;
}

void UpdateFeed::serve(QTcpSocket *socket)
{
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request r;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        r.target = lines.value(0).trimmed().split(' ').value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        buffer->clear();
        requests.append(r);

        int status = 404;
        QByteArray body;
        if (r.target == "/windows/update-windows-x64.json") {
            status = manifestStatus;
            body = manifest;
        } else if (r.target == "/setup.exe") {
            status = installerStatus;
            body = installer;
        }
        const QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: "
                                + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
        if (r.target == "/setup.exe" && stallAfter >= 0) {
            socket->write(head + body.left(stallAfter));
            held.append(socket);
        } else {
            socket->write(head + body);
            socket->disconnectFromHost();
        }
        emit received();
    });
}

} // namespace ovrin::test
