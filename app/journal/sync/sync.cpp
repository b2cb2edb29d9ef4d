#include "journal/sync/sync.h"

#include "core/answer_limits.h"
#include "journal/look/email_address.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "journal/sync/network_failure.h"
#include "journal/sync/network_reach.h"
#include "journal/sync/server_address.h"
#include "journal/sync/sync_account.h"
#include "journal/sync/timed_request.h"
#include "l10n/l10n.h"
#include "platform/secret_store.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <utility>

namespace ovrin {

namespace {

const QString kTokenService = QStringLiteral("Ovrin");

CallError malformed(int status)
{
    return CallError{CallError::Kind::other, l10n().syncServerAnswered(status), std::nullopt};
}

} // namespace

QString ApiError::text() const
{
    const auto it = body.find("error");
    if (it != body.end() && !it->is_null()) {
        const QString text = it->is_string() ? jsonString(*it) : QString::fromUtf8(dumpJson(*it));
        // An empty answer would leave the user with no message at all.
        if (!text.trimmed().isEmpty())
            return text;
    }
    return l10n().syncServerAnswered(status);
}

qint64 liveBackoffMs(int attempt)
{
    const qint64 seconds = 5LL << std::clamp(attempt, 0, 6);
    return std::min<qint64>(seconds, 300) * 1000;
}

Sync::Answer Sync::answerOf(QNetworkReply &r, const TimedRequest::Ending &ending)
{
    Answer a;
    if (ending.oversized) {
        a.error = malformed(r.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
        return a;
    }
    if (ending.expired >= 0) {
        a.error = CallError{CallError::Kind::timeout, l10n().syncServerSlow(), std::nullopt};
        return a;
    }
    if (!ending.status) {
        a.error = CallError{CallError::Kind::unreachable, networkFailureText(r), std::nullopt};
        return a;
    }
    a.status = *ending.status;
    const QByteArray &bytes = ending.bytes;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (utf8.hasError()) {
        a.error = malformed(a.status);
        return a;
    }
    if (a.status == 401) {
        a.error = CallError{CallError::Kind::unauthorized, l10n().syncSignedOutByServer(), std::nullopt};
        return a;
    }
    const std::optional<Json> parsed = bytes.isEmpty() ? std::nullopt : parseJson(bytes);
    const bool object = parsed && parsed->is_object();
    if (a.status > 299) {
        ApiError api{a.status, object ? *parsed : Json{{"error", text.toStdString()}}};
        a.error = CallError{CallError::Kind::api, api.text(), api};
        return a;
    }
    if (bytes.isEmpty())
        return a;
    if (!object) {
        a.error = malformed(a.status);
        return a;
    }
    a.body = *parsed;
    return a;
}

Sync::Sync(QString name, TokenReader reader, BaseUrl baseUrl, Store &s, TokenWriter writer, Clock &c,
           QObject *parent)
    : Notifier(parent), device(std::move(name)), readToken(std::move(reader)), base(std::move(baseUrl)), store(s),
      writeToken(std::move(writer)), clock(c), http(std::make_unique<QNetworkAccessManager>()),
      accountSide(std::make_unique<SyncAccount>(*this))
{
    if (readToken) {
        const std::optional<QString> t = readToken();
        if (t && !t->isEmpty())
            tok = *t;
    }
    current = tok ? SyncState::idle : SyncState::signedOut;
    soonTimer = clock.timer([this] { now(); });
    periodicTimer = clock.timer([this] { now(); });
    periodicTimer->setRepeating(true);
    retryTimer = clock.timer([this] { now(); });
    liveConnectTimer = clock.timer([this] { liveDropped(); });
    pingTimer = clock.timer([this] {
        // No answer to the last ping within the interval: the connection is gone.
        if (awaitingPong) {
            liveDropped();
            return;
        }
        awaitingPong = true;
        if (live)
            live->ping();
    });
    pingTimer->setRepeating(true);
    reconnectTimer = clock.timer([this] { connectLive(nextAttempt); });
    store.onWrote = [this] { soon(); };
}

Sync::~Sync()
{
    store.onWrote = nullptr;
    // Requests, sign-in servers and the socket go before the network manager they use.
    const QObjectList owned = children();
    qDeleteAll(owned);
}

Sync::TokenReader Sync::tokenReader(SecretStore &secrets)
{
    return [&secrets] { return secrets.get(kTokenService, syncTokenAccount()); };
}

Sync::TokenWriter Sync::tokenWriter(SecretStore &secrets)
{
    return [&secrets](const QString &value) { secrets.set(kTokenService, syncTokenAccount(), value); };
}

void Sync::set(SyncState s)
{
    current = s;
    notify();
}

void Sync::start()
{
    if (!tok)
        return;
    periodicTimer->start(kPeriodMs);
    now();
    connectLive(0);
    me();
}

void Sync::tokenFound(const QString &token)
{
    if (tok || token.isEmpty())
        return;
    tok = token;
    set(SyncState::idle);
    start();
}

void Sync::soon()
{
    if (!tok)
        return;
    soonTimer->start(kSoonMs);
}

void Sync::now(Done done)
{
    if (!tok) {
        if (done)
            done();
        return;
    }
    if (running) {
        if (!queued)
            queued.emplace();
        if (done)
            queued->push_back(std::move(done));
        return;
    }
    running = true;
    waiting.clear();
    if (done)
        waiting.push_back(std::move(done));
    run();
}

void Sync::finishRun()
{
    running = false;
    std::vector<Done> callers = std::move(waiting);
    waiting.clear();
    if (queued) {
        std::vector<Done> later = std::move(*queued);
        queued.reset();
        now([later = std::move(later)] {
            for (const Done &d : later)
                d();
        });
    }
    for (const Done &d : callers)
        d();
}

std::optional<QUrl> Sync::serviceUrl(const QString &path, const QString &scheme) const
{
    QUrl url(base ? base() + path : path);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    if (!scheme.isEmpty())
        url.setScheme(scheme);
    // The token travels only encrypted, or to this machine.
    if (ServerAddress::carriesToken(url))
        return url;
    return std::nullopt;
}

CallError Sync::refused() const
{
    const QString address = base ? base().trimmed() : QString();
    // A build without an address has nothing to name in "Couldn't reach …".
    return CallError{CallError::Kind::other,
                     address.isEmpty() ? l10n().syncNoService() : l10n().aiUnreachableServer(address), std::nullopt};
}

void Sync::call(const QByteArray &method, const QString &path, const std::optional<Json> &body, Answered done,
                bool bearer)
{
    const std::optional<QUrl> url = serviceUrl(path);
    if (!url) {
        // Answer on the event loop like any call, so callers see one order of events.
        QMetaObject::invokeMethod(
            this, [done = std::move(done), e = refused()] { done(Answer{0, Json::object(), e}); },
            Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(*url);
    if (bearer)
        request.setRawHeader("authorization", "Bearer " + tok.value_or(QString()).toUtf8());
    QNetworkReply *reply = TimedRequest::sendJson(*http, request, method, body);
    // Four time limits: 15 s to open the request (name lookup and connection),
    // 10 s for the connection itself, 30 s from the request being sent to the
    // answer beginning, and limits::syncAnswerMs to read the answer. An answer
    // longer than limits::syncAnswerBytes is cut off as it arrives and counts
    // as malformed.
    using Step = TimedRequest::Step;
    new TimedRequest(this, reply, clock,
                     {{kOpenMs, Step::opened, {}, {Step::sent, Step::headed}},
                      {kConnectMs, Step::connecting, {Step::headed}, {Step::sent, Step::headed}},
                      {kAnswerMs, Step::sent, {Step::headed}, {Step::headed}},
                      {limits::syncAnswerMs, Step::headed, {Step::headed}, {}}},
                     limits::syncAnswerBytes, [done = std::move(done)](QNetworkReply &r, TimedRequest::Ending e) {
                         done(answerOf(r, e));
                     });
}

void Sync::run()
{
    const quint64 gen = generation;
    runCursors.clear();
    noteSent = false;
    notePulls = 0;
    // This run is the retry; should it fail, it waits longer for the next.
    retryTimer->stop();
    set(SyncState::syncing);
    try {
        store.save();
    } catch (const std::exception &e) {
        fail(CallError{CallError::Kind::other, QString::fromUtf8(e.what()), std::nullopt});
        return;
    }
    push(gen, 0);
}

void Sync::later(quint64 gen, std::function<void()> step)
{
    // A wait of the event loop's, not of the clock's: it only lets the loop block once
    // between two stretches of work, and must not stop with a clock that tests hold still.
    QTimer::singleShot(kSliceGapMs, Qt::PreciseTimer, this, [this, gen, step = std::move(step)] {
        if (gen != generation) {
            finishRun();
            return;
        }
        step();
    });
}

void Sync::push(quint64 gen, int sent, bool pulled)
{
    // Before the pull a week note's edit stays back: pushed first, it would replace
    // whatever another device wrote meanwhile, before the pull could merge the two.
    const auto next = [this, gen, pulled] {
        if (!pulled) {
            pull(gen);
        } else if (noteSent && notePulls < kNotePulls) {
            // A note sent is confirmed by pulling it back, and only then is it the base of
            // the next merge; whatever replaced it meanwhile is merged now.
            noteSent = false;
            ++notePulls;
            pull(gen);
        } else {
            succeed();
        }
    };
    if (sent >= kMaxPushes) {
        next();
        return;
    }
    Db::Outgoing batch;
    try {
        batch = store.db().outgoing(pulled);
    } catch (const std::exception &e) {
        fail(CallError{CallError::Kind::other, QString::fromUtf8(e.what()), std::nullopt});
        return;
    }
    if (batch.rows.empty()) {
        next();
        return;
    }
    Json body = Json::object();
    body["rows"] = batch.rows;
    call("POST", QStringLiteral("/v1/sync"), body, [this, gen, sent, pulled, batch = std::move(batch)](const Answer &a) {
        if (settled(gen, a))
            return;
        // The service counts the rows it wrote: all of them, and each note sent is what it
        // holds; none, and it holds another version of each.
        Db::Written written = Db::Written::unknown;
        if (const auto changed = a.body.find("changed"); changed != a.body.end() && changed->is_number_unsigned()) {
            const std::uint64_t count = changed->get<std::uint64_t>();
            written = count == batch.rows.size() ? Db::Written::all
                      : count == 0               ? Db::Written::none
                                                 : Db::Written::unknown;
        }
        try {
            store.db().pushed(batch, written);
        } catch (const std::exception &e) {
            fail(CallError{CallError::Kind::other, QString::fromUtf8(e.what()), std::nullopt});
            return;
        }
        noteSent = noteSent || std::any_of(batch.rows.cbegin(), batch.rows.cend(), [](const Json &r) {
            const auto t = r.find("table");
            return t != r.end() && *t == "notes";
        });
        later(gen, [this, gen, sent, pulled] { push(gen, sent + 1, pulled); });
    });
}

void Sync::pull(quint64 gen, int pulled)
{
    QString cursor;
    try {
        cursor = store.db().meta(QStringLiteral("cursor")).value_or(QStringLiteral("0"));
    } catch (const std::exception &e) {
        fail(CallError{CallError::Kind::other, QString::fromUtf8(e.what()), std::nullopt});
        return;
    }
    const QString path = QStringLiteral("/v1/sync?since=") + QString::fromLatin1(QUrl::toPercentEncoding(cursor))
                         + QStringLiteral("&limit=") + QString::number(Db::kBatch);
    call("GET", path, std::nullopt, [this, gen, cursor, pulled](Answer a) {
        const QDeadlineTimer until(sliceMs);
        if (settled(gen, a))
            return;
        // The whole page is checked before anything of it is applied; an odd
        // cursor is never stored.
        const auto rowsAt = a.body.find("rows");
        const auto cursorAt = a.body.find("cursor");
        if (rowsAt == a.body.end() || !rowsAt->is_array() || cursorAt == a.body.end()) {
            fail(malformed(a.status));
            return;
        }
        auto page = std::make_shared<Page>();
        page->rows.reserve(rowsAt->size());
        for (Json &r : *rowsAt) {
            if (!r.is_object()) {
                fail(malformed(a.status));
                return;
            }
            page->rows.push_back(std::move(r));
        }
        QString next;
        if (cursorAt->is_string())
            next = jsonString(*cursorAt);
        else if (cursorAt->is_number_integer())
            next = QString::fromStdString(cursorAt->dump());
        const auto moreAt = a.body.find("more");
        const bool more = moreAt != a.body.end() && moreAt->is_boolean() && moreAt->get<bool>();
        // A service that hands back a cursor it gave earlier in this run, or
        // the one just asked with, while promising more would keep the client
        // pulling in a circle.
        const bool circle = more && (next == cursor ? !page->rows.empty() : runCursors.contains(next));
        if (next.isEmpty() || circle) {
            fail(malformed(a.status));
            return;
        }
        runCursors.insert(next);
        page->cursor = next;
        page->more = more;
        page->number = pulled;
        page->status = a.status;
        try {
            store.db().checkPulled(page->rows);
        } catch (const std::exception &e) {
            fail(CallError{CallError::Kind::other, QString::fromUtf8(e.what()), std::nullopt});
            return;
        }
        apply(gen, page, 0, until);
    });
}

void Sync::apply(quint64 gen, const std::shared_ptr<const Page> &page, size_t from, const QDeadlineTimer &until)
{
    size_t at = 0;
    try {
        at = store.db().pull(page->rows, from, until, page->cursor);
    } catch (const std::exception &e) {
        fail(CallError{CallError::Kind::other, QString::fromUtf8(e.what()), std::nullopt});
        return;
    }
    if (at < page->rows.size()) {
        later(gen, [this, gen, page, at] { apply(gen, page, at, QDeadlineTimer(sliceMs)); });
        return;
    }
    if (!page->more || page->rows.empty()) {
        push(gen, 0, true);
    } else if (page->number + 1 >= limits::syncPullPages) {
        // A service that hands out a new cursor with every page would keep
        // the run going forever. What came stays applied and the next run
        // goes on from the stored cursor.
        fail(malformed(page->status));
    } else {
        later(gen, [this, gen, next = page->number + 1] { pull(gen, next); });
    }
}

void Sync::succeed()
{
    retries = 0;
    // Made again, not first made: it runs and asks for the account the outage kept from it.
    if (std::exchange(cutOff, false) && reconnectTimer->isActive())
        connectLive(1);
    last = clock.now();
    msg.reset();
    caught = true;
    set(SyncState::idle);
    finishRun();
}

void Sync::fail(const CallError &error)
{
    switch (error.kind) {
    case CallError::Kind::unauthorized:
        signedOutByServer();
        break;
    case CallError::Kind::unreachable:
    case CallError::Kind::timeout:
        msg = error.message;
        set(SyncState::offline);
        break;
    case CallError::Kind::api:
    case CallError::Kind::other:
        msg = error.message;
        set(SyncState::failed);
        break;
    }
    // A server in trouble (a full disk, an overload, a restart) or out of reach recovers
    // by itself, and the rows waiting would otherwise wait for the next edit or tick.
    // An answer that says the request itself is wrong comes back the same when asked again.
    const int status = error.api ? error.api->status : 0;
    cutOff = error.kind == CallError::Kind::unreachable || error.kind == CallError::Kind::timeout;
    const bool passing = cutOff
                         || (error.kind == CallError::Kind::api && (status >= 500 || status == 408 || status == 429));
    if (passing && tok)
        retryTimer->start(retryBackoffMs(retries++, cutOff));
    finishRun();
}

void Sync::connectLive(int attempt)
{
    if (!tok || live)
        return;
    reconnectTimer->stop();
    liveAttempt = attempt;
    liveOpen = false;
    awaitingPong = false;
    const std::optional<QUrl> base0 = serviceUrl(QString());
    const QString scheme = base0 && base0->scheme() == QStringLiteral("https") ? QStringLiteral("wss")
                                                                               : QStringLiteral("ws");
    const std::optional<QUrl> url = base0 ? serviceUrl(QStringLiteral("/v1/sync/live"), scheme) : std::nullopt;
    if (!url) {
        reconnect(attempt);
        return;
    }
    live = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    QWebSocket *socket = live;
    // A longer message closes the socket as too much data before it is held,
    // and the connection is dropped and made again like any other.
    socket->setMaxAllowedIncomingFrameSize(limits::liveMessageBytes);
    socket->setMaxAllowedIncomingMessageSize(limits::liveMessageBytes);
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket != live)
            return;
        liveConnectTimer->stop();
        liveOpen = true;
        // Made again after a drop or a failure: what changed meanwhile was
        // announced to nobody, and the account may have gone unasked.
        const bool again = liveAttempt > 0;
        liveAttempt = 0;
        pingTimer->start(kPingMs);
        if (again) {
            now();
            if (!mail)
                me();
        }
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this] { now(); });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this] { now(); });
    connect(socket, &QWebSocket::pong, this, [this] { awaitingPong = false; });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket == live)
            liveDropped();
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket] {
        if (socket == live)
            liveDropped();
    });
    QNetworkRequest request(*url);
    request.setRawHeader("authorization", "Bearer " + tok->toUtf8());
    liveConnectTimer->start(kLiveConnectMs);
    socket->open(request);
}

bool Sync::settled(quint64 gen, const Answer &a)
{
    if (gen != generation) {
        finishRun();
        return true;
    }
    if (a.error) {
        fail(*a.error);
        return true;
    }
    return false;
}

QWebSocket *Sync::detachLive()
{
    QWebSocket *socket = live;
    live = nullptr;
    liveOpen = false;
    liveConnectTimer->stop();
    pingTimer->stop();
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->deleteLater();
    return socket;
}

void Sync::liveDropped()
{
    if (!live)
        return;
    const int attempt = liveOpen ? 0 : liveAttempt;
    detachLive()->abort();
    reconnect(attempt);
}

void Sync::closeLive()
{
    reconnectTimer->stop();
    if (!live)
        return;
    detachLive()->close();
}

void Sync::reconnect(int attempt)
{
    if (!tok)
        return;
    nextAttempt = attempt + 1;
    reconnectTimer->start(liveBackoffMs(attempt));
}

void Sync::me()
{
    const quint64 gen = generation;
    call("GET", QStringLiteral("/v1/me"), std::nullopt, [this, gen](const Answer &a) {
        if (gen != generation)
            return;
        if (a.error) {
            if (a.error->kind == CallError::Kind::unauthorized)
                signedOutByServer();
            return;
        }
        const auto it = a.body.find("email");
        if (it != a.body.end() && it->is_string()) {
            const QString email = jsonString(*it);
            mail = shownEmail(email);
            try {
                accountSide->keepAccount(email);
            } catch (const std::exception &e) {
                qWarning("journal: %s", e.what());
            }
        } else {
            mail.reset();
        }
        notify();
    });
}

void Sync::watchNetwork(NetworkReach &r)
{
    reach = &r;
    reachable = r.reachable();
    connect(&r, &Notifier::changed, this, [this] {
        const bool was = std::exchange(reachable, reach->reachable());
        if (reachable && !was)
            networkBack();
    });
}

void Sync::networkBack()
{
    if (!tok)
        return;
    // Whatever waited for the server waited for this; the next wait, if any, starts short.
    retries = 0;
    now();
    if (reconnectTimer->isActive())
        connectLive(1);
}

void Sync::signOutAtQuit()
{
    if (!tok)
        return;
    // Nothing else goes out with the token, and answers already on their way are dropped.
    ++generation;
    periodicTimer->stop();
    soonTimer->stop();
    retryTimer->stop();
    closeLive();
    auto loop = std::make_shared<QPointer<QEventLoop>>();
    auto answered = std::make_shared<bool>(false);
    call("DELETE", QStringLiteral("/v1/tokens/current"), std::nullopt, [loop, answered](const Answer &) {
        *answered = true;
        if (*loop)
            (*loop)->quit();
    });
    tok.reset();
    if (*answered)
        return;
    QEventLoop wait;
    *loop = &wait;
    const std::unique_ptr<Timer> limit = clock.timer([&wait] { wait.quit(); });
    limit->start(kQuitSignOutMs);
    wait.exec();
}

void Sync::signedIn(const QString &token)
{
    if (onJoining)
        onJoining();
    // The journal is made ready for a first full exchange before the token counts.
    Db &db = store.db();
    db.transaction([&db] {
        db.setMeta(QStringLiteral("cursor"), QStringLiteral("0"));
        db.setMeta(QStringLiteral("syncedBy"), QStringLiteral("server"));
        // The whole journal goes up batch by batch with the pushes, not marked here at once:
        // a long journal would hold the window for seconds.
        db.pushEverything();
    });
    // A socket of an earlier account must not keep nudging this one.
    closeLive();
    ++generation;
    caught = false;
    retryTimer->stop();
    retries = 0;
    tok = token;
    refusedByServer = false;
    if (writeToken)
        writeToken(token);
    set(SyncState::idle);
    start();
}

void Sync::forget()
{
    ++generation;
    caught = false;
    tok.reset();
    if (writeToken)
        writeToken(QString());
    mail.reset();
    periodicTimer->stop();
    soonTimer->stop();
    retryTimer->stop();
    retries = 0;
    closeLive();
    set(SyncState::signedOut);
}

void Sync::signedOutByServer()
{
    forget();
    msg = l10n().syncSignedOutByServer();
    refusedByServer = true;
    notify();
}

} // namespace ovrin
