#pragma once

#include <QByteArray>
#include <QtGlobal>

class QAbstractHttpServer;
class QTcpSocket;

namespace ovrin::server {

// The HTTP server takes a request in whole before any handler sees it, so
// its size is capped here, as it arrives: a connection whose request passes
// `cap` bytes gets `refusal` (a whole HTTP answer) and is closed, and what it
// sent is let go. The guard leaves a socket once it became a live socket.
class ConnectionGuard
{
public:
    // Watches a socket the listener made, before the HTTP server sees it.
    static void watch(QTcpSocket *socket, const QAbstractHttpServer *http, qint64 cap, const QByteArray &refusal);
};

} // namespace ovrin::server
