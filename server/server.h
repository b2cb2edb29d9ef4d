#pragma once

#include "server/api.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <memory>

class QTcpServer;
class QWebSocket;

namespace ovrin {
class Clock;
class Timer;
}

namespace ovrin::server {

class LiveHub;

struct ServerOptions
{
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 0;          // 0: one the system picks
    QString tlsCert;           // PEM files; both or neither
    QString tlsKey;
    ApiOptions api;
    int workers = 16;          // threads for the calls; the store decides how many run at once
};

// The HTTP front of the service: QHttpServer routes to the Api, calls run on
// a few worker threads, answers and the live sockets stay on this thread.
// One log line per request: time, address, method, path (never the query),
// status, duration, sizes and the account number; never a token, password,
// e-mail or row text.
class Server : public QObject
{
    Q_OBJECT
public:
    Server(Storage &store, Clock &clock, ServerOptions options, QObject *parent = nullptr);
    ~Server() override;

    // Starts taking connections. False, with `failure` set, when the address,
    // port or TLS files are no good.
    bool listen();
    quint16 port() const { return boundPort; }
    const QString &failure() const { return why; }

    // Takes no new connections, lets the calls in flight finish and their
    // answers go out, closes the live sockets, then calls `done` (at the
    // latest after kShutdownMs).
    void shutdown(std::function<void()> done);
    static constexpr qint64 kShutdownMs = 10'000;

    LiveHub &live() { return *hub; }
    // Where the log lines go: standard error unless set.
    std::function<void(const QString &)> log;

private:
    using Call = ApiReply (Api::*)(const ApiRequest &);
    void routes();
    void serve(const QHttpServerRequest &request, QHttpServerResponder &&responder, Call call, const QString &arg = {});
    void answer(QHttpServerResponder &responder, const ApiReply &reply);
    void takeLive();
    void acceptLive(QWebSocket *socket);
    void watch(QTcpSocket *socket);
    QString clientAddress(const QHttpServerRequest &request) const;
    void logLine(const QString &address, const QByteArray &method, const QString &path, int status, qint64 started,
                 qint64 in, qint64 out, qint64 account, const QString &fault = {});
    void finishShutdown();
    void endShutdown();

    Storage &store;
    Clock &clock;
    ServerOptions options;
    Api api;
    QHttpServer http;
    QThreadPool workers;
    LiveHub *hub;
    quint16 boundPort = 0;
    QString why;
    int inFlight = 0;
    bool stopping = false;
    bool closing = false;
    int open = 0; // HTTP connections still closing
    std::unique_ptr<Timer> deadline;
    std::function<void()> stopped;
};

} // namespace ovrin::server
