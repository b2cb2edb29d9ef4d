#pragma once

#include "support/http_server.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

class QTcpSocket;

namespace ovrin::test {

// The update feed on 127.0.0.1: the manifest at "/windows/update-windows-x64.json"
// and one installer at "/setup.exe". Records the request lines and headers.
class UpdateFeed : public LoopbackServer
{
    Q_OBJECT
public:
    QString base() const { return url(); } // http://127.0.0.1:<port>
    QString installerUrl() const;          // base() + "/setup.exe"

    int manifestStatus = 200;
    QByteArray manifest = "{}";
    int installerStatus = 200;
    QByteArray installer;
    // When set, only this many bytes of the installer are sent and the
    // connection is then held open (a download that is still running).
    qsizetype stallAfter = -1;

    int count(const QByteArray &target) const;

protected:
    void handle(QTcpSocket *socket, const HttpRequest &request) override;

private:
    QList<QPointer<QTcpSocket>> held;
};

} // namespace ovrin::test
