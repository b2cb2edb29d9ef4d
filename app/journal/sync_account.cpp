#include "journal/sync_account.h"

#include "journal/sign_in_look.h"
#include "journal/store.h"
#include "l10n/l10n.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <stdexcept>

namespace ovrin {

namespace {

constexpr qsizetype kMaxHead = 16 * 1024;

QString randomState()
{
    QString out;
    for (int i = 0; i < 16; ++i)
        out += QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(256), 2, 16, QLatin1Char('0'));
    return out;
}

// Compares without an early exit, so the time taken says nothing about the state value.
bool sameSecret(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    char16_t diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= a[i].unicode() ^ b[i].unicode();
    return diff == 0;
}

// The PKCE verifier: 32 bytes from the secure source, as 43 base64url characters.
QString randomVerifier()
{
    QByteArray bytes(32, '\0');
    for (char &b : bytes)
        b = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString challengeOf(const QString &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray page(bool ok)
{
    const AppLocalizations &t = l10n();
    const QString heading = htmlEscape(ok ? t.syncPageSignedIn() : t.syncPageFailed());
    const QString detail = htmlEscape(ok ? t.syncPageGoBack() : t.syncPageTryAgain());
    return SignInLook::page(SignInLook::tag(t.localeName()), heading,
                            QStringLiteral("<h1>%1</h1><p>%2</p>").arg(heading, detail))
        .toUtf8();
}

QByteArray response(const QByteArray &status, const QByteArray &type, const QByteArray &body)
{
    QByteArray out = "HTTP/1.1 " + status + "\r\n";
    if (!type.isEmpty())
        out += "Content-Type: " + type + "\r\n";
    return out + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The system's browser, handed the address as one argument (never through a
// shell). The opener's exit status is watched: a desktop whose chosen browser
// will not start makes xdg-open fail within seconds, and the person is told at
// once instead of waiting for a page that never comes.
void openInBrowser(const QUrl &url, std::function<void()> failed)
{
    if (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https")) {
        failed();
        return;
    }
#ifdef Q_OS_WIN
    if (!QProcess::startDetached(QStringLiteral("rundll32"),
                                 {QStringLiteral("url.dll,FileProtocolHandler"), url.toString(QUrl::FullyEncoded)}))
        failed();
#else
    // Unparented and deleted only once it has ended: destroying a running
    // QProcess would kill the opener, and with it a browser it waits on.
    auto *opener = new QProcess;
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({url.toString(QUrl::FullyEncoded)});
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(opener, &QProcess::finished, opener, [opener, failed](int code, QProcess::ExitStatus status) {
        opener->deleteLater();
        if (code != 0 || status != QProcess::NormalExit)
            failed();
    });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        opener->deleteLater();
        failed();
    });
    opener->start();
#endif
}

// Writes the answer and closes the connection once it has gone out, apart from
// the sign-in's own lifetime.
void answer(QTcpSocket *socket, const QByteArray &bytes)
{
    socket->setParent(nullptr);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(bytes);
    socket->disconnectFromHost();
}

} // namespace

// The loopback server of one sign-in: on 127.0.0.1 only, answering the browser
// until the first "/callback" decides, or 300 s pass without a request.
class SyncAccount::SignIn : public QObject
{
public:
    using Done = std::function<void(const std::optional<QString> &)>;

    SignIn(Sync &s, Done d, QString idleText)
        : QObject(&s), state(randomState()), verifier(randomVerifier()), sync(s), done(std::move(d))
    {
        idle = sync.clock.timer([this, idleText] { finish(idleText); });
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                serve(socket);
        });
        connect(&server, &QTcpServer::acceptError, this, [this] { finish(server.errorString()); });
    }

    QTcpServer server;
    QString state;
    QUrl pageUrl;
    bool browserFailed = false;
    QString verifier;

    void wait() { idle->start(Sync::kSignInIdleMs); }
    bool ended() const { return finished; }

    void finish(const std::optional<QString> &result)
    {
        if (finished)
            return;
        finished = true;
        idle->stop();
        server.close();
        // Connections still open (a browser's spare ones) go at once.
        for (QTcpSocket *socket : findChildren<QTcpSocket *>())
            socket->abort();
        deleteLater();
        const Done d = std::move(done);
        d(result);
    }

private:
    void serve(QTcpSocket *socket)
    {
        socket->setParent(this);
        auto head = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, head] {
            if (finished)
                return;
            head->append(socket->readAll());
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0) {
                if (head->size() > kMaxHead)
                    socket->abort();
                return;
            }
            socket->disconnect(this);
            // One callback decides; the browser's other requests meanwhile are nothing to us.
            const QList<QByteArray> first = head->left(head->indexOf("\r\n")).split(' ');
            const QUrl target = QUrl::fromEncoded(first.value(1));
            if (exchanging || target.path() != QStringLiteral("/callback")) {
                if (!exchanging)
                    idle->start(Sync::kSignInIdleMs);
                answer(socket, response("404 Not Found", {}, {}));
                return;
            }
            const QUrlQuery query(target);
            const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
            const QString sent = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
            if (code.isEmpty() || !sameSecret(sent, state)) {
                answer(socket, response("200 OK", "text/html; charset=utf-8", page(false)));
                finish(l10n().syncSignInUnexpected());
                return;
            }
            exchange(socket, code);
        });
    }

    // The code is worth nothing without the verifier, which never left this
    // program: only this POST turns it into the token.
    void exchange(QTcpSocket *socket, const QString &code)
    {
        exchanging = true;
        idle->stop();
        const Json body{{"code", code.toStdString()},
                        {"code_verifier", verifier.toStdString()},
                        {"state", state.toStdString()},
                        {"redirect_uri", redirectUri().toStdString()}};
        QPointer<QTcpSocket> browser(socket);
        QPointer<SignIn> me(this);
        sync.call("POST", QStringLiteral("/v1/auth/token"), body, [this, me, browser](const Sync::Answer &a) {
            if (!me || finished)
                return;
            std::optional<QString> failure;
            const auto token = a.body.find("token");
            if (a.error)
                failure = a.error->message;
            else if (token == a.body.end() || !token->is_string() || token->get<std::string>().empty())
                failure = l10n().syncSignInUnexpected();
            if (!failure) {
                try {
                    sync.signedIn(QString::fromStdString(token->get<std::string>()));
                } catch (const std::exception &e) {
                    failure = QString::fromUtf8(e.what());
                }
            }
            if (browser)
                answer(browser, response("200 OK", "text/html; charset=utf-8", page(!failure)));
            finish(failure);
        }, false);
    }

    QString redirectUri() const { return QStringLiteral("http://127.0.0.1:%1/callback").arg(server.serverPort()); }

    Sync &sync;
    Done done;
    bool finished = false;
    bool exchanging = false;
    std::unique_ptr<Timer> idle;
};

SyncAccount::SyncAccount(Sync &s) : sync(s), opener(openInBrowser) {}

void SyncAccount::setUrlOpener(UrlOpener o)
{
    opener = [o = std::move(o)](const QUrl &url, const std::function<void()> &) {
        if (o)
            o(url);
    };
}

void SyncAccount::setBrowserOpener(BrowserOpener o)
{
    opener = std::move(o);
}

void SyncAccount::setDeviceName(std::function<QString()> name)
{
    deviceName = std::move(name);
}

std::optional<QUrl> SyncAccount::signInPage() const
{
    if (!waiting || waiting->ended())
        return std::nullopt;
    return waiting->pageUrl;
}

bool SyncAccount::browserFailed() const
{
    return signInPage() && waiting->browserFailed;
}

void SyncAccount::reopen()
{
    if (!signInPage())
        return;
    waiting->browserFailed = false;
    sync.notify();
    open(waiting);
}

void SyncAccount::cancelSignIn()
{
    if (waiting)
        waiting->finish(l10n().syncSignInCancelled());
}

void SyncAccount::open(SignIn *signIn)
{
    if (!opener)
        return;
    QPointer<SignIn> alive(signIn);
    opener(signIn->pageUrl, [this, alive] {
        if (!alive || alive != waiting || alive->ended())
            return;
        alive->browserFailed = true;
        sync.notify();
    });
}

void SyncAccount::signIn(std::function<void(const std::optional<QString> &failure)> done,
                         const std::optional<QString> &idleText)
{
    // A failed sign-in stays this device's message, for every screen that shows
    // it later, until the next attempt or a sync run replaces it.
    setFailure(std::nullopt);
    auto *s = new SignIn(sync, [this, done = std::move(done)](const std::optional<QString> &failure) {
        // The page is no longer offered once the outcome is told.
        if (!failure)
            sync.notify();
        if (failure)
            setFailure(failure);
        done(failure);
    }, idleText.value_or(l10n().syncSignInTimeout()));
    if (!s->server.listen(QHostAddress::LocalHost, 0)) {
        const QString error = s->server.errorString();
        delete s;
        sync.msg = error;
        sync.notify();
        throw std::runtime_error(error.toStdString());
    }
    // The app's language goes along, so the page speaks as the app does.
    const QString path = QStringLiteral("/auth/app?port=") + QString::number(s->server.serverPort())
                         + QStringLiteral("&name=") + QString::fromLatin1(QUrl::toPercentEncoding(deviceName ? deviceName() : sync.device))
                         + QStringLiteral("&state=") + s->state + QStringLiteral("&code_challenge=")
                         + challengeOf(s->verifier) + QStringLiteral("&code_challenge_method=S256&lang=")
                         + SignInLook::tag(l10n().localeName());
    const std::optional<QUrl> url = sync.serviceUrl(path);
    if (!url) {
        const QString text = sync.refused().message;
        QMetaObject::invokeMethod(s, [s, text] { s->finish(text); }, Qt::QueuedConnection);
        return;
    }
    s->pageUrl = *url;
    s->wait();
    waiting = s;
    sync.notify();
    open(s);
}

void SyncAccount::setFailure(const std::optional<QString> &failure)
{
    if (sync.msg == failure)
        return;
    sync.msg = failure;
    sync.notify();
}

void SyncAccount::api(const QByteArray &method, const QString &path, const std::optional<Json> &body, Reply reply)
{
    const quint64 gen = sync.generation;
    sync.call(method, path, body, [this, gen, reply = std::move(reply)](const Sync::Answer &a) {
        if (a.error && a.error->kind == CallError::Kind::unauthorized && gen == sync.generation)
            sync.signedOutByServer();
        reply(a.body, a.error);
    });
}

namespace {

// The answer's list under `key`; a missing or odd one is a malformed answer.
SyncAccount::Reply listOf(const char *key, SyncAccount::Reply reply)
{
    return [key, reply = std::move(reply)](const Json &answer, const std::optional<CallError> &error) {
        if (error) {
            reply(Json::array(), error);
            return;
        }
        const auto it = answer.find(key);
        if (it == answer.end() || !it->is_array()) {
            reply(Json::array(), CallError{CallError::Kind::other, l10n().syncServerAnswered(200), std::nullopt});
            return;
        }
        reply(*it, std::nullopt);
    };
}

} // namespace

void SyncAccount::devices(Reply reply)
{
    api("GET", QStringLiteral("/v1/tokens"), std::nullopt, listOf("tokens", std::move(reply)));
}

void SyncAccount::connections(Reply reply)
{
    api("GET", QStringLiteral("/v1/connections"), std::nullopt, listOf("connections", std::move(reply)));
}

void SyncAccount::idCall(const QByteArray &method, const QString &prefix, const QString &id, Reply reply)
{
    // An id is one path segment: every reserved character and every dot is
    // escaped, and dot segments, which a server would resolve, are refused. So
    // is "/": a service that decodes the path before resolving it would read
    // "..%2F" as a step up.
    if (id.isEmpty() || id == QStringLiteral(".") || id == QStringLiteral("..") || id.contains(u'/')) {
        QMetaObject::invokeMethod(
            &sync,
            [reply = std::move(reply)] {
                reply(Json::object(),
                      CallError{CallError::Kind::other, l10n().syncServerAnswered(404), std::nullopt});
            },
            Qt::QueuedConnection);
        return;
    }
    api(method, prefix + QString::fromLatin1(QUrl::toPercentEncoding(id, {}, ".")), std::nullopt, std::move(reply));
}

void SyncAccount::removeDevice(const QString &id, Reply reply)
{
    idCall("DELETE", QStringLiteral("/v1/tokens/"), id, std::move(reply));
}

void SyncAccount::disconnect(const QString &id, Reply reply)
{
    idCall("DELETE", QStringLiteral("/v1/connections/"), id, std::move(reply));
}

void SyncAccount::signOut(Sync::Done done)
{
    const quint64 gen = sync.generation;
    sync.call("DELETE", QStringLiteral("/v1/tokens/current"), std::nullopt,
              [this, gen, done = std::move(done)](const Sync::Answer &) {
                  // Signed out (or in again) meanwhile: that already settled the token.
                  if (gen == sync.generation)
                      sync.forget();
                  if (done)
                      done();
              });
}

void SyncAccount::deleteAccount(std::function<void(const std::optional<CallError> &error)> done)
{
    const quint64 gen = sync.generation;
    api("DELETE", QStringLiteral("/v1/account"), std::nullopt,
        [this, gen, done = std::move(done)](const Json &, const std::optional<CallError> &error) {
            if (!error && gen == sync.generation)
                sync.forget();
            if (done)
                done(error);
        });
}

void SyncAccount::importCsv(const QList<ImportFile> &files, bool dryRun, Reply reply)
{
    Json list = Json::array();
    for (const ImportFile &f : files)
        list.push_back(Json{{"name", f.name.toStdString()}, {"csv", f.csv.toStdString()}});
    Json body = Json::object();
    body["files"] = std::move(list);
    const QString path = QStringLiteral("/v1/import") + (dryRun ? QStringLiteral("?dry_run=1") : QString());
    api("POST", path, body,
        [this, dryRun, reply = std::move(reply)](const Json &answer, const std::optional<CallError> &error) {
            Json result = answer;
            if (error) {
                // The service's list of problems is for the user to read, not a failure.
                if (!error->api || !error->api->body.contains("errors")) {
                    reply(answer, error);
                    return;
                }
                result = error->api->body;
            }
            const auto ok = result.find("ok");
            if (!dryRun && ok != result.end() && ok->is_boolean() && ok->get<bool>()) {
                sync.now([reply, result] { reply(result, std::nullopt); });
                return;
            }
            reply(result, std::nullopt);
        });
}

} // namespace ovrin
