#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>

namespace ovrin::test {

struct HttpRequest
{
    QByteArray method;
    QByteArray target; // path and query as sent
    QMap<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;
};

// A plain HTTP/1.1 server on 127.0.0.1 that records every request and answers
// each with `status` and `responseBody`, closing the connection.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    HttpServer();
    quint16 port() const { return server.serverPort(); }
    // http://127.0.0.1:<port><path>
    QString url(const QString &path = {}) const;
    // Runs the event loop until `count` requests have arrived or timeoutMs passed.
    bool waitForRequests(int count, int timeoutMs = 5000);

    QList<HttpRequest> requests;
    int status = 204;
    QByteArray responseBody;

signals:
    void received();

private:
    void serve(class QTcpSocket *socket);
    QTcpServer server;
};

// A loopback port with nothing listening, for refused connections.
quint16 closedPort();

} // namespace ovrin::test
