#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace ovrin::test {

// The update feed on 127.0.0.1: the manifest at "/windows/update-windows-x64.json"
// and one installer at "/setup.exe". Records the request lines and headers.
class UpdateFeed : public QObject
{
    Q_OBJECT
public:
    UpdateFeed();
    QString base() const;                  // http://127.0.0.1:<port>
    QString installerUrl() const;          // base() + "/setup.exe"

    int manifestStatus = 200;
    QByteArray manifest = "{}";
    int installerStatus = 200;
    QByteArray installer;
    // When set, only this many bytes of the installer are sent and the
    // connection is then held open (a download that is still running).
    qsizetype stallAfter = -1;

    struct Request
    {
        QByteArray target;
        QMap<QByteArray, QByteArray> headers; // names lower-cased
    };
    QList<Request> requests;
    int count(const QByteArray &target) const;

signals:
    void received();

private:
    void serve(QTcpSocket *socket);
    QTcpServer server;
    QList<QPointer<QTcpSocket>> held;
};

} // namespace ovrin::test
