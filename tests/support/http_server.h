#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace ovrin::test {

struct HttpRequest
{
    QByteArray method;
    QByteArray target; // path and query as sent
    QMap<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;
};

// The status line and headers of an answer of `length` bytes that closes the
// connection; `contentType`, when given, is sent before the length.
QByteArray httpHead(int status, qsizetype length, const QByteArray &contentType = {});

// A loopback HTTP/1.1 listener on 127.0.0.1 that reads each request whole,
// records it in `requests` and hands it to handle(); the subclass answers.
class LoopbackServer : public QObject
{
    Q_OBJECT
public:
    quint16 port() const { return server.serverPort(); }
    // http://127.0.0.1:<port><path>
    QString url(const QString &path = {}) const;
    // Runs the event loop until `count` requests have arrived or timeoutMs passed.
    bool waitForRequests(int count, int timeoutMs = 5000);

    QList<HttpRequest> requests;

signals:
    void received();

protected:
    LoopbackServer();
    // Called once the request is recorded; the socket deletes itself once disconnected.
    virtual void handle(QTcpSocket *socket, const HttpRequest &request) = 0;

private:
    void serve(QTcpSocket *socket);
    QTcpServer server;
};

// Answers every request with `status` and `responseBody`, closing the connection.
class HttpServer : public LoopbackServer
{
    Q_OBJECT
public:
    int status = 204;
    QByteArray responseBody;

protected:
    void handle(QTcpSocket *socket, const HttpRequest &request) override;
};

// A loopback port with nothing listening, for refused connections.
quint16 closedPort();

} // namespace ovrin::test
