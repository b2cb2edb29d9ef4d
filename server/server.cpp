#include "server.h"

#include "core/clock.h"
#include "server/connection_guard.h"
#include "server/live_hub.h"

#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QHttpServerRouterRule>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtConcurrent>
#include <cstdio>

namespace ovrin::server {

namespace {

using Method = QHttpServerRequest::Method;

// Makes each connection's socket itself, so the guard watches it before the HTTP server does.
class Listener : public QTcpServer
{
public:
    std::function<void(QTcpSocket *)> made;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        made(socket);
        addPendingConnection(socket);
    }
};

// The live socket's route: it matches only an upgrade with a good token, so
// that only such a request becomes a socket; every other one is refused
// while it is still HTTP.
class LiveRule : public QHttpServerRouterRule
{
public:
    LiveRule(std::function<bool(const QHttpServerRequest &)> accept, const QString &path,
             QHttpServerRequest::Methods methods, RouterHandler handler)
        : QHttpServerRouterRule(path, methods, std::move(handler)), accept(std::move(accept))
    {
    }

protected:
    bool matches(const QHttpServerRequest &request, QRegularExpressionMatch *match) const override
    {
        return QHttpServerRouterRule::matches(request, match) && accept(request);
    }

private:
    std::function<bool(const QHttpServerRequest &)> accept;
};

bool upgrade(const QHttpServerRequest &request)
{
    return request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

QByteArray methodName(Method m)
{
    switch (m) {
    case Method::Get: return "GET";
    case Method::Put: return "PUT";
    case Method::Delete: return "DELETE";
    case Method::Post: return "POST";
    case Method::Head: return "HEAD";
    case Method::Options: return "OPTIONS";
    case Method::Patch: return "PATCH";
    case Method::Connect: return "CONNECT";
    case Method::Trace: return "TRACE";
    default: return "OTHER";
    }
}

// The guard's answer to a request too large to take in: whole, then the connection closes.
QByteArray refusal(const ApiReply &reply)
{
    return "HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
}

} // namespace

Server::Server(Storage &s, Clock &c, ServerOptions o, QObject *parent)
    : QObject(parent), store(s), clock(c), options(std::move(o)), api(s, c, options.api), hub(new LiveHub(c, this))
{
    log = [](const QString &line) {
        std::fputs(line.toUtf8().append('\n').constData(), stderr);
        std::fflush(stderr);
    };
    workers.setMaxThreadCount(std::max(1, options.workers));
    routes();
    connect(&http, &QAbstractHttpServer::newWebSocketConnection, this, &Server::takeLive);
    // Changes other processes made on a shared store reach the sockets held here.
    store.onChange = [self = QPointer<Server>(this)](const Change &change) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, change] {
                if (self)
                    self->hub->apply(change);
            },
            Qt::QueuedConnection);
    };
}

Server::~Server()
{
    store.onChange = nullptr;
    workers.waitForDone();
}

void Server::routes()
{
    auto call = [this](Call c) {
        return [this, c](const QHttpServerRequest &q, QHttpServerResponder &&r) { serve(q, std::move(r), c); };
    };
    auto withArg = [this](Call c) {
        return [this, c](const QString &arg, const QHttpServerRequest &q, QHttpServerResponder &&r) {
            serve(q, std::move(r), c, arg);
        };
    };
    http.route("/v1/sync", Method::Post, call(&Api::push));
    http.route("/v1/sync", Method::Get, call(&Api::pull));
    http.route("/v1/me", Method::Get, call(&Api::me));
    http.route("/v1/tokens", Method::Get, call(&Api::tokens));
    http.route("/v1/tokens/<arg>", Method::Delete, withArg(&Api::deleteToken));
    http.route("/v1/account", Method::Delete, call(&Api::deleteAccount));
    http.route("/v1/connections", Method::Get, call(&Api::connections));
    http.route("/v1/connections/<arg>", Method::Delete, withArg(&Api::deleteConnection));
    http.route("/v1/import", Method::Post, call(&Api::importCsv));
    http.route("/v1/chat", Method::AnyKnown, call(&Api::chat));
    http.route("/v1/chat/undo", Method::AnyKnown, call(&Api::chat));
    http.route("/v1/avatar", Method::AnyKnown, call(&Api::avatar));
    http.route("/v1/avatar/info", Method::AnyKnown, call(&Api::avatar));
    http.route("/auth/app", Method::Get, call(&Api::signInPage));
    http.route("/auth/app", Method::Post, call(&Api::signIn));
    // Matched only by an upgrade that may become a live socket; the socket itself arrives through takeLive().
    http.route<LiveRule>(
        [this](const QHttpServerRequest &q) {
            if (!upgrade(q) || stopping)
                return false;
            try {
                return api.deviceFor(q.value("authorization")).has_value();
            } catch (const std::exception &) {
                // Refused as unknown; the refusal's own log line follows.
                return false;
            }
        },
        QStringLiteral("/v1/sync/live"), Method::Get, [](const QHttpServerRequest &, QHttpServerResponder &&) {});
    http.setMissingHandler([this](const QHttpServerRequest &q, QHttpServerResponder &&r) {
        if (upgrade(q)) {
            // Answered at once: the connection closes right after this call.
            const qint64 started = clock.nowMs();
            ApiRequest request;
            request.acceptLanguage = q.value("accept-language");
            const bool live = q.url().path() == QLatin1String("/v1/sync/live");
            ApiReply reply = live ? api.unauthorized(request) : api.notFound(request);
            answer(r, reply);
            logLine(clientAddress(q), "GET", q.url().path(), reply.status, started, 0, reply.body.size(), 0);
            return;
        }
        serve(q, std::move(r), &Api::notFound);
    });
}

bool Server::listen()
{
    QTcpServer *listener = nullptr;
    if (!options.tlsCert.isEmpty() || !options.tlsKey.isEmpty()) {
        QFile certFile(options.tlsCert);
        QFile keyFile(options.tlsKey);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            why = tr("Cannot read the TLS files %1 and %2").arg(options.tlsCert, options.tlsKey);
            return false;
        }
        const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
        const QByteArray keyBytes = keyFile.readAll();
        QSslKey key(keyBytes, QSsl::Rsa, QSsl::Pem);
        if (key.isNull())
            key = QSslKey(keyBytes, QSsl::Ec, QSsl::Pem);
        if (chain.isEmpty() || key.isNull()) {
            why = tr("%1 holds no PEM certificate, or %2 no PEM private key (RSA or EC)").arg(options.tlsCert, options.tlsKey);
            return false;
        }
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificateChain(chain);
        tls.setPrivateKey(key);
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        auto *ssl = new QSslServer(this);
        ssl->setSslConfiguration(tls);
        connect(ssl, &QSslServer::startedEncryptionHandshake, this, [this](QSslSocket *s) { watch(s); });
        listener = ssl;
    } else {
        auto *plain = new Listener;
        plain->setParent(this);
        plain->made = [this](QTcpSocket *s) { watch(s); };
        listener = plain;
    }
    if (!listener->listen(options.address, options.port)) {
        why = tr("Cannot listen on %1 port %2: %3")
                  .arg(options.address.toString())
                  .arg(options.port)
                  .arg(listener->errorString());
        delete listener;
        return false;
    }
    boundPort = listener->serverPort();
    http.bind(listener);
    return true;
}

void Server::watch(QTcpSocket *socket)
{
    // An answer's head and body go out in separate writes; with Nagle's
    // algorithm the body would wait for the client's delayed acknowledgement
    // of the head, some 40 ms, whenever it is smaller than a segment.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The largest body any call takes, and room for the request's head.
    const qint64 cap = Api::kMaxImportBytes + 64 * 1024;
    ConnectionGuard::watch(socket, &http, cap, refusal(api.tooLarge(ApiRequest{}, Api::kMaxImportBytes)));
}

QString Server::clientAddress(const QHttpServerRequest &request) const
{
    const QHostAddress peer = request.remoteAddress();
    // A reverse proxy on this machine names the client as the last entry it
    // added to X-Forwarded-For; from any other peer the header could be made up.
    if (peer.isLoopback()) {
        const QByteArray forwarded = request.value("x-forwarded-for");
        if (!forwarded.isEmpty()) {
            const QHostAddress client(QString::fromLatin1(forwarded.split(',').last().trimmed()));
            if (!client.isNull())
                return client.toString();
        }
    }
    return peer.toString();
}

void Server::serve(const QHttpServerRequest &q, QHttpServerResponder &&responder, Call call, const QString &arg)
{
    const qint64 started = clock.nowMs();
    ApiRequest r;
    r.method = methodName(q.method());
    r.path = q.url().path();
    r.query = q.query();
    r.arg = arg;
    r.authorization = q.value("authorization");
    r.contentType = q.value("content-type");
    r.acceptLanguage = q.value("accept-language");
    r.body = q.body();
    r.address = clientAddress(q);

    const qsizetype cap = Api::bodyCap(r.path);
    if (stopping || r.body.size() > cap) {
        const ApiReply reply = stopping ? ApiReply{503} : api.tooLarge(r, cap);
        answer(responder, reply);
        logLine(r.address, r.method, r.path, reply.status, started, r.body.size(), reply.body.size(), 0);
        return;
    }
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    QPointer<QTcpSocket> socket = held->socket();
    const qint64 in = r.body.size();
    ++inFlight;
    QtConcurrent::run(&workers,
                      [this, r = std::move(r), call]() {
                          try {
                              return (api.*call)(r);
                          } catch (const std::exception &e) {
                              return api.failed(r, QString::fromUtf8(e.what()));
                          }
                      })
        .then(this, [this, held, socket, started, in, method = methodName(q.method()), path = q.url().path(),
                     address = clientAddress(q)](ApiReply reply) {
            --inFlight;
            for (const Change &c : reply.live)
                hub->apply(c);
            // The client may have gone while the call ran: then nobody waits for the answer.
            if (socket)
                answer(*held, reply);
            logLine(address, method, path, reply.status, started, in, reply.body.size(), reply.account, reply.fault);
            if (stopping && inFlight == 0)
                finishShutdown();
        });
}

void Server::answer(QHttpServerResponder &responder, const ApiReply &reply)
{
    QHttpServerResponse response(reply.type, reply.body, static_cast<QHttpServerResponse::StatusCode>(reply.status));
    for (const auto &[name, value] : reply.headers)
        response.setHeader(name, value);
    response.write(std::move(responder));
}

void Server::takeLive()
{
    while (http.hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = http.nextPendingWebSocketConnection();
        if (socket)
            acceptLive(socket.release());
    }
}

void Server::acceptLive(QWebSocket *ws)
{
    const qint64 started = clock.nowMs();
    const QString address = ws->peerAddress().toString();
    const QString path = ws->requestUrl().path();
    std::optional<Device> device;
    int status = 101;
    QString fault;
    try {
        // Checked again: the device may have been signed out since its upgrade matched.
        if (path != QLatin1String("/v1/sync/live") || stopping)
            status = 404;
        else if (!(device = api.deviceFor(ws->request().rawHeader("authorization"))))
            status = 401;
    } catch (const std::exception &e) {
        status = 500;
        fault = QString::fromUtf8(e.what());
    }
    logLine(address, "GET", path, status, started, 0, 0, device ? device->account : 0, fault);
    if (status != 101) {
        // The upgrade has happened already; closing at once is the refusal the socket can carry.
        ws->setParent(this);
        connect(ws, &QWebSocket::disconnected, ws, &QObject::deleteLater);
        ws->close(QWebSocketProtocol::CloseCodePolicyViolated,
                  status == 401 ? QStringLiteral("unauthorized") : QStringLiteral("not found"));
        return;
    }
    hub->add(ws, device->account, device->id);
}

void Server::logLine(const QString &address, const QByteArray &method, const QString &path, int status,
                     qint64 started, qint64 in, qint64 out, qint64 account, const QString &fault)
{
    const qint64 now = clock.nowMs();
    QString line = QStringLiteral("%1 %2 \"%3 %4\" %5 %6ms in=%7 out=%8 account=%9")
                       .arg(QDateTime::fromMSecsSinceEpoch(now, Qt::UTC).toString(Qt::ISODateWithMs), address,
                            QString::fromLatin1(method), path.left(200))
                       .arg(status)
                       .arg(now - started)
                       .arg(in)
                       .arg(out)
                       .arg(account);
    if (!fault.isEmpty())
        line += QStringLiteral(" failed: ") + QString(fault).replace(u'\n', u' ');
    log(line);
}

void Server::shutdown(std::function<void()> done)
{
    if (stopping)
        return;
    stopping = true;
    stopped = std::move(done);
    for (QTcpServer *s : http.servers())
        s->close();
    deadline = clock.timer([this] {
        finishShutdown();
        open = 0;
        endShutdown();
    });
    deadline->start(kShutdownMs);
    if (inFlight == 0)
        finishShutdown();
}

void Server::finishShutdown()
{
    if (closing)
        return;
    closing = true;
    auto end = [this] {
        if (hub->count() == 0 && open <= 0)
            endShutdown();
    };
    connect(hub, &LiveHub::countChanged, this, end);
    hub->closeAll();
    for (QTcpServer *s : http.servers()) {
        for (QTcpSocket *socket : s->findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly)) {
            if (socket->state() == QAbstractSocket::UnconnectedState)
                continue;
            ++open;
            connect(socket, &QAbstractSocket::disconnected, this, [this, end] {
                --open;
                end();
            });
            socket->disconnectFromHost();
        }
    }
    end();
}

void Server::endShutdown()
{
    if (!stopped)
        return;
    const std::function<void()> done = std::move(stopped);
    stopped = nullptr;
    // Not from inside the timer's own call: done() may well destroy this server.
    QMetaObject::invokeMethod(this, [this] { deadline.reset(); }, Qt::QueuedConnection);
    done();
}

} // namespace ovrin::server
