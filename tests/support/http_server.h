#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <functional>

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
    // The connections that the peer has not closed yet.
    int openConnections() const;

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

// A large answer made while it is sent, so that a test never holds it: the
// head announces `announced` bytes (the status line and `headers` first),
// then `prefix`, `fill` repeated and `suffix` go out, `sent` bytes in all (all
// announced when -1), each piece once the peer has taken the last. After
// `sent` bytes the connection is held open when fewer were announced, else closed.
struct BulkAnswer
{
    int status = 200;
    qint64 announced = 0;
    qint64 sent = -1;
    QByteArray prefix;
    QByteArray suffix;
    char fill = 'x';
    QByteArray headers; // whole lines, each ending in "\r\n"
};
void sendBulk(QTcpSocket *socket, const BulkAnswer &answer);
// The body alone (status and headers unused), for a peer that wrote its own head.
void streamBody(QTcpSocket *socket, const BulkAnswer &answer);

// Answers each request with what `answer` gives, the body made as it is sent.
class BulkServer : public LoopbackServer
{
    Q_OBJECT
public:
    std::function<BulkAnswer(const HttpRequest &)> answer;

protected:
    void handle(QTcpSocket *socket, const HttpRequest &request) override;
};

// The peak memory of this process so far, in bytes (0 under AddressSanitizer,
// where the process's peak does not follow what the code holds).
qint64 peakMemory();

// A loopback port with nothing listening, for refused connections.
quint16 closedPort();

} // namespace ovrin::test
