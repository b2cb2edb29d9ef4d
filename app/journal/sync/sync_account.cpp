#include "journal/sync/sync_account.h"

#include "journal/look/email_address.h"
#include "journal/look/sign_in_look.h"
#include "journal/store/store.h"
#include "l10n/l10n.h"

#include "core/answer_limits.h"
#include "journal/db/db.h"
#include "journal/sync/loopback_peer.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QUrlQuery>
#include <mutex>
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
// until this sign-in's "/callback" decides, or 300 s pass without a request.
//
// The browser is handed only a one-time address of this server, which sends it
// on to the server's page: the state and the PKCE challenge never stand on a
// command line, where every user of the computer could read them. The address
// does stand there, so the server answers only programs of this user: another
// user who reads it and comes first gets nothing to sign in with, and no
// account of theirs reaches the person's question. Should the address still be
// fetched twice, someone else has it, and the sign-in is given up. The token
// the exchange brings is held, unused, until the person has seen the
// account's e-mail and said yes.
class SyncAccount::SignIn : public QObject
{
public:
    using Done = std::function<void(const std::optional<QString> &)>;

    SignIn(SyncAccount &a, Done d, QString idleText)
        : QObject(&a.sync), state(randomState()), verifier(randomVerifier()), account(a), sync(a.sync),
          done(std::move(d))
    {
        idle = sync.clock.timer([this, idleText] {
            account.idleEnded = idleText;
            finish(idleText);
        });
        slow = sync.clock.timer([this] { finish(l10n().syncServerSlow()); });
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                serve(socket);
        });
        connect(&server, &QTcpServer::acceptError, this, [this] { finish(server.errorString()); });
    }

    QTcpServer server;
    QString state;
    QUrl serverPage;
    QUrl pageUrl;
    bool browserFailed = false;
    QString verifier;
    // Waiting for the person's yes: the account's e-mail and its token.
    std::optional<QString> email;
    QString held;

    void wait() { idle->start(Sync::kSignInIdleMs); }
    bool ended() const { return finished; }

    // The address to open: the last one made while nobody has fetched it, else a new one.
    QUrl openable()
    {
        if (pageUrl.isEmpty() || fetched.contains(pageUrl.path())) {
            pageUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/start/%2").arg(server.serverPort()).arg(randomState()));
            starts.insert(pageUrl.path());
        }
        return pageUrl;
    }

    void finish(const std::optional<QString> &result)
    {
        if (finished)
            return;
        finished = true;
        idle->stop();
        slow->stop();
        server.close();
        // A browser waiting on its callback hears that it did not work, rather than
        // a dropped connection.
        if (callback)
            answer(std::exchange(callback, nullptr), response("200 OK", "text/html; charset=utf-8", page(false)));
        // Connections still open (a browser's spare ones) go at once.
        for (QTcpSocket *socket : findChildren<QTcpSocket *>())
            socket->abort();
        // A token nobody said yes to is of no use to anyone.
        if (!held.isEmpty())
            account.revoke(std::exchange(held, QString()));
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
            if (account.peerUser(*socket) == PeerUser::other) {
                qWarning("sync: a program of another user of this computer called the sign-in; it was refused");
                answer(socket, response("403 Forbidden", {}, {}));
                return;
            }
            const QList<QByteArray> first = head->left(head->indexOf("\r\n")).split(' ');
            const QUrl target = QUrl::fromEncoded(first.value(1));
            const bool busy = exchanging || email;
            if (starts.contains(target.path())) {
                if (fetched.contains(target.path())) {
                    answer(socket, response("200 OK", "text/html; charset=utf-8", page(false)));
                    finish(l10n().syncSignInOpenedTwice());
                    return;
                }
                fetched.insert(target.path());
                if (!busy)
                    idle->start(Sync::kSignInIdleMs);
                answer(socket, "HTTP/1.1 303 See Other\r\nLocation: " + serverPage.toEncoded()
                                   + "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
                                     "Content-Length: 0\r\nConnection: close\r\n\r\n");
                return;
            }
            // One callback decides; the browser's other requests meanwhile are nothing to us.
            if (busy || target.path() != QStringLiteral("/callback")) {
                if (!busy)
                    idle->start(Sync::kSignInIdleMs);
                answer(socket, response("404 Not Found", {}, {}));
                return;
            }
            const QUrlQuery query(target);
            const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
            const QString sent = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
            // Anyone on this computer can call here; only the state the server
            // was given speaks for this sign-in.
            if (!sameSecret(sent, state)) {
                idle->start(Sync::kSignInIdleMs);
                answer(socket, response("200 OK", "text/html; charset=utf-8", page(false)));
                return;
            }
            if (code.isEmpty()) {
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
        callback = socket;
        idle->stop();
        slow->start(Sync::kAnswerMs);
        const Json body{{"code", code.toStdString()},
                        {"code_verifier", verifier.toStdString()},
                        {"state", state.toStdString()},
                        {"redirect_uri", redirectUri().toStdString()}};
        QPointer<SignIn> me(this);
        SyncAccount *acct = &account;
        // The person is told after kAnswerMs; the answer is still awaited,
        // since a server that answers late has made a device all the same.
        acct->lift();
        account.send({}, "POST", QStringLiteral("/v1/auth/token"), body, kLateExchangeMs,
                     [me, acct](const Json &answer, const std::optional<CallError> &error) {
                         // Landed once a token it brings is on its way out again.
                         const auto landed = qScopeGuard([acct] { acct->land(); });
                         const auto token = answer.find("token");
                         const bool got = !error && token != answer.end() && token->is_string()
                                          && !token->get<std::string>().empty();
                         if (me && !me->finished && me->callback)
                             ovrin::answer(std::exchange(me->callback, nullptr),
                                           response("200 OK", "text/html; charset=utf-8", page(got)));
                         if (!me || me->finished) {
                             if (got)
                                 acct->revoke(QString::fromStdString(token->get<std::string>()));
                             return;
                         }
                         me->slow->stop();
                         if (!got) {
                             me->finish(error ? error->message : l10n().syncSignInUnexpected());
                             return;
                         }
                         me->held = QString::fromStdString(token->get<std::string>());
                         me->whose();
                     });
    }

    // Whose the token is, for the person to see before saying yes.
    void whose()
    {
        QPointer<SignIn> me(this);
        account.send(held, "GET", QStringLiteral("/v1/me"), std::nullopt, Sync::kAnswerMs,
                     [me](const Json &answer, const std::optional<CallError> &error) {
                         if (!me || me->finished)
                             return;
                         const auto it = answer.find("email");
                         if (error || it == answer.end() || !it->is_string() || it->get<std::string>().empty()) {
                             me->finish(error ? error->message : l10n().syncSignInUnexpected());
                             return;
                         }
                         me->email = jsonString(*it);
                         me->idle->start(Sync::kSignInIdleMs);
                         me->sync.notify();
                     });
    }

    QString redirectUri() const { return QStringLiteral("http://127.0.0.1:%1/callback").arg(server.serverPort()); }

    // How long a late exchange answer is still heard, so its token can be signed out.
    static constexpr qint64 kLateExchangeMs = 600000;

    SyncAccount &account;
    Sync &sync;
    Done done;
    bool finished = false;
    bool exchanging = false;
    QPointer<QTcpSocket> callback; // the browser's callback, waiting for the exchange's outcome
    QSet<QString> starts;  // the one-time addresses' paths
    QSet<QString> fetched; // those fetched once already
    std::unique_ptr<Timer> idle;
    std::unique_ptr<Timer> slow;
};

SyncAccount::SyncAccount(Sync &s) : sync(s), opener(openInBrowser), peerUser(loopbackPeerUser) {}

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

void SyncAccount::lift()
{
    ++aloft;
}

void SyncAccount::land()
{
    if (--aloft == 0 && quitWait)
        quitWait->quit();
}

void SyncAccount::endAtQuit()
{
    cancelSignIn();
    if (aloft == 0)
        return;
    QEventLoop wait;
    quitWait = &wait;
    const std::unique_ptr<Timer> limit = sync.clock.timer([&wait] { wait.quit(); });
    limit->start(Sync::kQuitSignOutMs);
    wait.exec();
}

void SyncAccount::cancelSignIn()
{
    if (!waiting)
        return;
    // The person's own choice is no failure for the screens to show.
    cancelling = true;
    waiting->finish(l10n().syncSignInCancelled());
    cancelling = false;
}

void SyncAccount::open(SignIn *signIn)
{
    const QUrl url = signIn->openable();
    sync.notify();
    if (!opener)
        return;
    QPointer<SignIn> alive(signIn);
    opener(url, [this, alive] {
        if (!alive || alive != waiting || alive->ended())
            return;
        alive->browserFailed = true;
        sync.notify();
    });
}

namespace {

// A yes to the account opens the live socket, and the first socket of the
// process loads the TLS backend (a plugin and its libraries): tens of
// milliseconds of the UI thread at the click. A worker loads it meanwhile,
// while the person is in the browser.
void loadTlsSoon()
{
#if QT_CONFIG(ssl)
    static std::once_flag once;
    std::call_once(once, [] { QThreadPool::globalInstance()->start([] { QSslConfiguration::defaultConfiguration(); }); });
#endif
}

} // namespace

void SyncAccount::signIn(std::function<void(const std::optional<QString> &failure)> done,
                         const std::optional<QString> &idleText)
{
    loadTlsSoon();
    // A failed sign-in stays this device's message, for every screen that shows
    // it later, until the next attempt or a sync run replaces it.
    setFailure(std::nullopt);
    idleEnded.reset();
    auto *s = new SignIn(*this, [this, done = std::move(done)](const std::optional<QString> &failure) {
        // The page is no longer offered once the outcome is told.
        if (!failure)
            sync.notify();
        if (failure && !cancelling)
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
    s->serverPage = *url;
    s->wait();
    waiting = s;
    open(s);
}

// The service's address as the person typed or the build names it.
QString SyncAccount::serverShown(const Sync &sync)
{
    QString server = sync.base ? sync.base().trimmed() : QString();
    while (server.endsWith(u'/'))
        server.chop(1);
    return server;
}

std::optional<SyncAccount::Unconfirmed> SyncAccount::unconfirmed() const
{
    if (!signInPage() || !waiting->email)
        return std::nullopt;
    const QString server = serverShown(sync);
    Unconfirmed out{*waiting->email, server, std::nullopt, {}};
    try {
        Db &db = sync.store.db();
        const std::optional<QString> email = db.meta(QStringLiteral("accountEmail"));
        const QString before = db.meta(QStringLiteral("accountServer")).value_or(QString());
        if (email && !email->isEmpty() && (*email != out.email || before != server)) {
            out.previous = email;
            out.previousServer = before;
        }
    } catch (const std::exception &e) {
        qWarning("journal: %s", e.what());
    }
    return out;
}

QString SyncAccount::Unconfirmed::question() const
{
    // An account made to read as the person's own shows what gives it away.
    const QString shown = shownEmail(email);
    QString out = l10n().signInConfirmLead(shown, server);
    if (previous)
        out += u'\n' + l10n().signInConfirmSwitch(shownEmail(*previous), previousServer, shown, server);
    return out;
}

void SyncAccount::confirm()
{
    if (!unconfirmed())
        return;
    SignIn *s = waiting;
    const QString email = *s->email;
    const QString token = std::exchange(s->held, QString());
    std::optional<QString> failure;
    try {
        sync.signedIn(token);
        keepAccount(email);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        if (!sync.signedIn())
            s->held = token;
    }
    s->finish(failure);
}

void SyncAccount::keepAccount(const QString &email)
{
    const QString server = serverShown(sync);
    Db &db = sync.store.db();
    if (db.meta(QStringLiteral("accountEmail")) == email && db.meta(QStringLiteral("accountServer")) == server)
        return;
    db.transaction([&] {
        db.setMeta(QStringLiteral("accountEmail"), email);
        db.setMeta(QStringLiteral("accountServer"), server);
    });
}

void SyncAccount::send(const QString &token, const QByteArray &method, const QString &path,
                       const std::optional<Json> &body, qint64 answerMs,
                       std::function<void(const Json &, const std::optional<CallError> &)> done)
{
    const std::optional<QUrl> url = sync.serviceUrl(path);
    if (!url) {
        QMetaObject::invokeMethod(
            &sync, [done = std::move(done), e = sync.refused()] { done(Json::object(), e); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(*url);
    if (!token.isEmpty())
        request.setRawHeader("authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply = TimedRequest::sendJson(*sync.http, request, method, body);
    // As Sync's own calls, with the wait for the answer's beginning chosen here.
    using Step = TimedRequest::Step;
    new TimedRequest(&sync, reply, sync.clock,
                     {{Sync::kOpenMs, Step::opened, {}, {Step::sent, Step::headed}},
                      {Sync::kConnectMs, Step::connecting, {Step::headed}, {Step::sent, Step::headed}},
                      {answerMs, Step::sent, {Step::headed}, {Step::headed}},
                      {limits::syncAnswerMs, Step::headed, {Step::headed}, {}}},
                     limits::syncAnswerBytes, [done = std::move(done)](QNetworkReply &r, TimedRequest::Ending e) {
                         const Sync::Answer a = Sync::answerOf(r, e);
                         done(a.body, a.error);
                     });
}

void SyncAccount::revoke(const QString &token)
{
    lift();
    send(token, "DELETE", QStringLiteral("/v1/tokens/current"), std::nullopt, Sync::kAnswerMs,
         [this](const Json &, const std::optional<CallError> &error) {
             const auto landed = qScopeGuard([this] { land(); });
             if (error)
                 qWarning("sync: a sign-in's unused token could not be signed out: %s", qPrintable(error->message));
         });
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
