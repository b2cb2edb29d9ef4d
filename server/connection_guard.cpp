#include "connection_guard.h"

#include <QAbstractHttpServer>
#include <QPointer>
#include <QTcpSocket>
#include <memory>

namespace ovrin::server {

void ConnectionGuard::watch(QTcpSocket *socket, const QAbstractHttpServer *http, qint64 cap, const QByteArray &refusal)
{
    auto taken = std::make_shared<qint64>(0);
    QObject *listener = socket->parent();
    QPointer<const QAbstractHttpServer> server(http);
    auto connection = std::make_shared<QMetaObject::Connection>();
    // Connected before the HTTP server's own handler, so it runs first.
    *connection = QObject::connect(socket, &QTcpSocket::readyRead, socket, [=] {
        if (socket->parent() != listener) {
            // Handed to the live socket server: its frames are capped there.
            QObject::disconnect(*connection);
            return;
        }
        // The HTTP server holds a request in an open read transaction until it is whole.
        if (!socket->isTransactionStarted())
            *taken = 0;
        *taken += socket->bytesAvailable();
        if (*taken <= cap)
            return;
        QObject::disconnect(*connection);
        if (server)
            QObject::disconnect(socket, &QTcpSocket::readyRead, server.data(), nullptr);
        if (socket->isTransactionStarted())
            socket->rollbackTransaction();
        socket->readAll();
        // What still comes is read and dropped, so the answer is not lost to a reset.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        socket->write(refusal);
        socket->disconnectFromHost();
    });
}

} // namespace ovrin::server
