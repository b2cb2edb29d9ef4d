/*
 * Serves the update feed's two paths from the configured fields. Any other target gets 404.
 * count() tallies the recorded requests by target. When stallAfter is set, the installer is cut
 * short and its socket is kept in held.
 */
#include "update_feed.h"

#include <QTcpSocket>

namespace ovrin::test {

QString UpdateFeed::installerUrl() const
{
    return base() + QStringLiteral("/setup.exe");
}

int UpdateFeed::count(const QByteArray &target) const
{
    int n = 0;
    for (const HttpRequest &r : requests)
        n += r.target == target;
    return n;
}

void UpdateFeed::handle(QTcpSocket *socket, const HttpRequest &r)
{
    int status = 404;
    QByteArray body;
    if (r.target == "/windows/update-windows-x64.json") {
        status = manifestStatus;
        body = manifest;
    } else if (r.target == "/setup.exe") {
        status = installerStatus;
        body = installer;
    }
    const QByteArray head = httpHead(status, body.size());
    // For example, with stallAfter 100 the header still announces the whole installer length, but
    // only 100 bytes of the body follow.
    if (r.target == "/setup.exe" && stallAfter >= 0) {
        socket->write(head + body.left(stallAfter));
        held.append(socket);
    } else {
        socket->write(head + body);
        socket->disconnectFromHost();
    }
    emit received();
}

} // namespace ovrin::test
