#include "shell/tray/tray_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace ovrin {

namespace {

const QByteArray showRequest = "show\n";

std::function<void()> &activationHandler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

void announceActivation()
{
    if (activationHandler())
        activationHandler()();
}

void setActivationHandler(std::function<void()> handler)
{
    activationHandler() = std::move(handler);
}

QString TrayInstance::serverName(const QString &user, const QString &dataDir)
{
    // By the folder's real name: a link or another spelling of the same folder
    // must find the same program.
    const QString absolute = QDir::cleanPath(QDir(dataDir).absolutePath());
    const QString real = QFileInfo(absolute).canonicalFilePath();
    const QString folder = real.isEmpty() ? absolute : real;
    const QByteArray key = QCryptographicHash::hash((user + QChar(0) + folder).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("ovrin-") + QString::fromLatin1(key.toHex().left(24));
}

TrayInstance::Reply TrayInstance::askFirstToShow(const QString &name, int waitMs)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(waitMs))
        return Reply::nobody;
    // Someone listens: even when it is too busy to answer in time, a second
    // Ovrin on the same journal must not start.
    socket.write(showRequest);
    bool answered = false;
    if (socket.waitForBytesWritten(waitMs))
        answered = socket.waitForReadyRead(waitMs) && socket.readAll().startsWith("ok");
    socket.disconnectFromServer();
    return answered ? Reply::shown : Reply::silent;
}

TrayInstance::TrayInstance(const QString &name, QObject *parent) : QObject(parent), server(new QLocalServer(this))
{
    // Only this user may ask.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        // Nobody accepted the ask, so the socket is a dead instance's.
        QLocalServer::removeServer(name);
        server->listen(name);
    }
    connect(server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->readAll().startsWith(showRequest.trimmed()))
                    return;
                socket->write("ok\n");
                socket->flush();
                if (onActivated)
                    onActivated();
            });
        }
    });
}

bool TrayInstance::listening() const
{
    return server->isListening();
}

} // namespace ovrin
