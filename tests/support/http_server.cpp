/*
 * Serves HTTP requests on a loopback port for tests. Each accepted socket collects bytes in its
 * own buffer until the head and the announced body are complete. The parsed request is then
 * recorded in requests and passed to the subclass's handle(). HttpServer writes one fixed answer
 * and closes. BulkServer writes a head, then streams a body made piece by piece as the peer drains
 * the socket, so a large answer is never held whole.
 */
#include "http_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <algorithm>
#include <sys/resource.h>

namespace ovrin::test {

QByteArray httpHead(int status, qsizetype length, const QByteArray &contentType)
{
    // The reason phrase is a fixed X whatever the status. E.g. httpHead(200, 5, "text/plain")
    // gives the status line, Content-Type, Content-Length: 5, Connection: close and the blank
    // line.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " X\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    return head + "Content-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
}

LoopbackServer::LoopbackServer()
{
    // Port 0 asks the system for a free port, which port() and url() then report.
    server.listen(QHostAddress::LocalHost, 0);
    connect(&server, &QTcpServer::newConnection, this, [this] {
        // Loops because one newConnection signal can stand for several queued connections.
        while (QTcpSocket *s = server.nextPendingConnection())
            serve(s);
    });
}

QString LoopbackServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void LoopbackServer::serve(QTcpSocket *socket)
{
    // Shared with the readyRead lambda so partial reads accumulate across calls; each socket gets
    // its own buffer.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // Nothing is parsed until the blank line ending the head has arrived.
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        HttpRequest r;
        // Split on LF only; trimmed() removes the CR left on each line.
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Names are lower-cased for lookup; a repeated header replaces the earlier value in
            // the map.
            if (colon > 0)
                r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // A request without Content-Length has an empty body.
        const qsizetype length = r.headers.value("content-length", "0").toLongLong();
        // Waits for the whole body. E.g. if the head ends at 100 and the length is 10, then 114
        // bytes are needed, counting the 4 of the blank line.
        if (buffer->size() < end + 4 + length)
            return;
        r.body = buffer->mid(end + 4, length);
        // Cleared so a later request on the same socket is parsed from the start.
        buffer->clear();
        // Recorded before handle() runs, so waitForRequests counts it even if handle disconnects
        // at once.
        requests.append(r);
        handle(socket, r);
    });
}

bool LoopbackServer::waitForRequests(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (requests.size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return requests.size() >= count;
}

int LoopbackServer::openConnections() const
{
    int open = 0;
    // Sockets are children of the server until deleteLater runs; only those still in
    // ConnectedState count.
    for (const QTcpSocket *s : server.findChildren<QTcpSocket *>())
        open += s->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return open;
}

void HttpServer::handle(QTcpSocket *socket, const HttpRequest &)
{
    socket->write(httpHead(status, responseBody.size()) + responseBody);
    socket->disconnectFromHost();
    emit received();
}

void sendBulk(QTcpSocket *socket, const BulkAnswer &a)
{
    socket->write("HTTP/1.1 " + QByteArray::number(a.status) + " X\r\n" + a.headers
                  + "Content-Length: " + QByteArray::number(a.announced) + "\r\nConnection: close\r\n\r\n");
    streamBody(socket, a);
}

void streamBody(QTcpSocket *socket, const BulkAnswer &a)
{
    static constexpr qint64 piece = 64 * 1024;
    // sent of -1 means exactly the announced number of bytes.
    const qint64 total = a.sent < 0 ? a.announced : a.sent;
    // Shared so that each bytesWritten call resumes where the last one stopped.
    auto at = std::make_shared<qint64>(0);
    auto more = [socket, a, total, at] {
        // Only a little is queued at a time; the rest is made when the peer takes it.
        while (*at < total && socket->bytesToWrite() < 2 * piece) {
            QByteArray chunk;
            const qint64 n = std::min(piece, total - *at);
            chunk.reserve(n);
            // Each position maps to prefix, fill or suffix. E.g. total 10, prefix "ab", suffix
            // "yz": bytes 0–1 come from the prefix, 2–7 are fill and 8–9 come from the suffix.
            for (qint64 i = *at; i < *at + n;) {
                if (i < a.prefix.size()) {
                    const qint64 k = std::min<qint64>(a.prefix.size() - i, *at + n - i);
                    chunk.append(a.prefix.constData() + i, k);
                    i += k;
                } else if (i >= total - a.suffix.size()) {
                    const qint64 from = i - (total - a.suffix.size());
                    const qint64 k = std::min<qint64>(a.suffix.size() - from, *at + n - i);
                    chunk.append(a.suffix.constData() + from, k);
                    i += k;
                } else {
                    // Fill runs to where the suffix starts or to the end of this piece, whichever
                    // comes first.
                    const qint64 k = std::min<qint64>(total - a.suffix.size(), *at + n) - i;
                    chunk.append(QByteArray(k, a.fill));
                    i += k;
                }
            }
            *at += n;
            socket->write(chunk);
        }
        // Closes only when at least the announced count went out; a shorter send leaves the
        // connection open.
        if (*at >= total && total >= a.announced && socket->state() == QAbstractSocket::ConnectedState)
            socket->disconnectFromHost();
    };
    // The socket is the context object, so this connection ends when the socket is deleted.
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
}

void BulkServer::handle(QTcpSocket *socket, const HttpRequest &request)
{
    // Without an answer function, the default BulkAnswer is sent: status 200 and an empty body.
    sendBulk(socket, answer ? answer(request) : BulkAnswer{});
    emit received();
}

#if defined(__SANITIZE_ADDRESS__)
#define OVRIN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OVRIN_ADDRESS_SANITIZER 1
#endif
#endif

qint64 peakMemory()
{
#ifdef OVRIN_ADDRESS_SANITIZER
    // The sanitizer's quarantine keeps freed blocks and its shadow grows with
    // every allocation, so the peak says nothing about what the code holds;
    // the memory bounds are checked in the plain build.
    return 0;
#endif
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024; // kilobytes on Linux
}

quint16 closedPort()
{
    QTcpServer s;
    // Closing the listener frees the port again, so a connection to it is refused while nothing
    // else binds it.
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

} // namespace ovrin::test
