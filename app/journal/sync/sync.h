#pragma once

#include "core/clock.h"
#include "core/json.h"
#include "core/notifier.h"
#include "journal/look/sign_in_look.h" // htmlEscape, for the pages of signing in
#include "journal/sync/timed_request.h"

#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QWebSocket;

namespace ovrin {

class NetworkReach;
class SecretStore;
class Store;
class SyncAccount;

enum class SyncState { signedOut, idle, syncing, offline, failed };

// An answer of the service with a status above 299 (never 401).
struct ApiError
{
    int status = 0;
    Json body = Json::object(); // the answer as a JSON object, else {"error": the raw answer text}
    // The service's "error" value as text, else (also when that is blank) "The server answered <status>".
    QString text() const;
};

// Why a call to the service gave no usable answer.
struct CallError
{
    enum class Kind {
        api,          // the service answered with an error status: see `api`
        unauthorized, // HTTP 401
        unreachable,  // the service could not be reached
        timeout,      // the service took too long
        other,        // a malformed answer, a refused address, a local failure
    };
    Kind kind = Kind::other;
    QString message; // the text shown for it
    std::optional<ApiError> api;
};

// One CSV file for the service to import.
struct ImportFile
{
    QString csv;  // the file's text
    QString name; // the file name without its folder
};

// Keeps the journal database and the maker's service in step for a signed-in
// device: pushes dirty rows, pulls the account's rows from a stored cursor and
// applies them last-writer-wins (a week note both changed is merged instead, see
// Db::pull), then pushes what the pull left to send. A run starts 2 s after local writes settle,
// every 300 s, and whenever the live socket says anything. Its account() signs
// the device in through the browser and makes the account calls.
//
// Everything runs on the Qt event loop; results come back through callbacks,
// which are never called after the Sync is destroyed.
class Sync : public Notifier
{
    Q_OBJECT
public:
    using TokenReader = std::function<std::optional<QString>()>;
    using TokenWriter = std::function<void(const QString &)>; // "" removes the token
    using BaseUrl = std::function<QString()>;                // without a trailing slash
    using Done = std::function<void()>;

    static constexpr qint64 kSoonMs = 2000;
    static constexpr qint64 kPeriodMs = 300000;
    static constexpr qint64 kConnectMs = 10000;
    static constexpr qint64 kOpenMs = 15000;
    static constexpr qint64 kAnswerMs = 30000;
    static constexpr qint64 kLiveConnectMs = 15000;
    static constexpr qint64 kPingMs = 30000;
    static constexpr qint64 kSignInIdleMs = 300000;
    static constexpr int kMaxPushes = 1000;
    // The most pulls a run makes to see the week notes it sent come back.
    static constexpr int kNotePulls = 3;
    // A pulled page is applied for at most about this long of the UI thread at a time;
    // between two such stretches, and between pages pushed or pulled, the event loop waits
    // kSliceGapMs, so that what waits for it (keys, a frame) is never held behind a whole
    // exchange.
    static constexpr qint64 kSliceMs = 12;
    static constexpr qint64 kSliceGapMs = 2;
    // The longest wait before asking a server that could not be reached again:
    // an outage ends unannounced, and rows typed meanwhile should cross soon after.
    static constexpr qint64 kUnreachableRetryMs = 30000;
    // How long the quit waits for the server to sign the device out.
    static constexpr qint64 kQuitSignOutMs = 3000;

    // Reads the token (empty counts as none) and sets the store's onWrote to soon().
    // Starts nothing: call start().
    Sync(QString name, TokenReader readToken, BaseUrl baseUrl, Store &store, TokenWriter writeToken,
         Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~Sync() override;

    // The account token's entry in a secret store: service "Ovrin", account syncTokenAccount().
    static TokenReader tokenReader(SecretStore &secrets);
    static TokenWriter tokenWriter(SecretStore &secrets);

    // Periodic runs, one run now, the live socket and the e-mail. Nothing while signed out.
    void start();
    // The token kept from an earlier sign-in, read after the start (a keyring
    // may take its time): the device counts as signed in from now on and
    // starts. Nothing when a sign-in already gave a token, or for an empty one.
    void tokenFound(const QString &token);
    // Called at a sign-in, before the journal is readied for its first exchange.
    std::function<void()> onJoining;
    // One run 2 s after the last of a burst of calls. Nothing while signed out.
    void soon();
    // Calls `done` when a run that began at or after this call has ended; every
    // call made during a run shares the one re-run that follows it. Failures end
    // in state() and message(), never in `done`. Signed out: `done` is called at once.
    void now(Done done = {});

    const QString &name() const { return device; }
    const std::optional<QString> &token() const { return tok; }
    bool signedIn() const { return tok.has_value(); }
    SyncState state() const { return current; }
    const std::optional<QDateTime> &lastSync() const { return last; }
    const std::optional<QString> &message() const { return msg; }
    // The account's e-mail as it is shown: what would not show as itself escaped (shownEmail).
    const std::optional<QString> &email() const { return mail; }
    // The service refused this device's token (it was removed, or its account
    // deleted) since the last sign-in of this run.
    bool serverSignedOut() const { return refusedByServer; }
    // A run has ended well since this token was taken: the journal then holds
    // what the account held.
    bool caughtUp() const { return caught; }

    // Sign-in and the account calls, made with this device's token.
    SyncAccount &account() { return *accountSide; }

    // In place of kSliceMs; 0 makes each slice of a pulled page one row (for tests).
    void setSliceMs(qint64 ms) { sliceMs = ms; }
    // Runs at once, and makes the live socket again, when `reach` says the
    // network came back. `reach` outlives this Sync.
    void watchNetwork(NetworkReach &reach);
    // For the end of a run whose token is not kept anywhere: signs this device
    // out on the server, waiting at most kQuitSignOutMs on a local event loop,
    // and does nothing more with the token. The journal still counts this
    // computer as signed in until the next start.
    void signOutAtQuit();

private:
    // The account's calls share the token, its generation and the run.
    friend class SyncAccount;
    struct Answer
    {
        int status = 0;
        Json body = Json::object();
        std::optional<CallError> error;
    };
    using Answered = std::function<void(Answer)>;
    // What a finished reply comes to.
    static Answer answerOf(QNetworkReply &reply, const TimedRequest::Ending &ending);

    void set(SyncState s);
    // `bearer` false: a call made before there is a token of this service to send.
    void call(const QByteArray &method, const QString &path, const std::optional<Json> &body, Answered done,
              bool bearer = true);
    std::optional<QUrl> serviceUrl(const QString &path, const QString &scheme = {}) const;
    CallError refused() const;

    // A pulled page, checked whole, being applied.
    struct Page
    {
        std::vector<Json> rows;
        QString cursor;
        bool more = false;
        int number = 0; // pages pulled before it in this run
        int status = 0;
    };

    void run();
    // `pulled`: this run's pull is done, and a week note's edit goes up too.
    void push(quint64 generation, int sent, bool pulled = false);
    void pull(quint64 generation, int pulled = 0);
    void apply(quint64 generation, const std::shared_ptr<const Page> &page, size_t from, const QDeadlineTimer &until);
    // Runs `step` of the run of `generation` once the event loop has waited kSliceGapMs.
    void later(quint64 generation, std::function<void()> step);
    // True when an answer ends the step: a run of an older token, or an error.
    bool settled(quint64 gen, const Answer &a);
    void succeed();
    void fail(const CallError &error);
    void finishRun();

    void connectLive(int attempt);
    void liveDropped();
    void closeLive();
    // Stops listening to the live socket and schedules its deletion; the caller ends it.
    QWebSocket *detachLive();
    void reconnect(int attempt);
    void me();

    void networkBack();
    void signedIn(const QString &token);
    void forget();
    void signedOutByServer();

    QString device;
    TokenReader readToken;
    BaseUrl base;
    Store &store;
    TokenWriter writeToken;
    Clock &clock;

    std::optional<QString> tok;
    SyncState current = SyncState::signedOut;
    std::optional<QDateTime> last;
    std::optional<QString> msg;
    std::optional<QString> mail;
    bool refusedByServer = false;
    bool caught = false;

    // Moves whenever the token is replaced or forgotten, so answers to calls made
    // for the old token are dropped.
    quint64 generation = 0;
    bool running = false;
    std::vector<Done> waiting;                 // callers of the run in progress
    std::optional<std::vector<Done>> queued;   // callers of the one re-run
    QSet<QString> runCursors;                  // the pull cursors the service gave in this run
    bool noteSent = false;                     // a week note went up since this run's last pull
    int notePulls = 0;
    qint64 sliceMs = kSliceMs;

    std::unique_ptr<QNetworkAccessManager> http;
    std::unique_ptr<Timer> soonTimer;
    std::unique_ptr<Timer> periodicTimer;
    // A run that failed for a cause that passes by itself (a server error, no
    // answer) is tried again after retryBackoffMs(retries).
    std::unique_ptr<Timer> retryTimer;
    int retries = 0;
    // The last run failed for want of the server: the live socket, waiting out
    // its own backoff, is made again as soon as a run gets through.
    bool cutOff = false;
    NetworkReach *reach = nullptr;
    bool reachable = true;

    QWebSocket *live = nullptr;
    bool liveOpen = false;
    bool awaitingPong = false;
    int liveAttempt = 0;
    int nextAttempt = 0;
    std::unique_ptr<Timer> liveConnectTimer;
    std::unique_ptr<Timer> pingTimer;
    std::unique_ptr<Timer> reconnectTimer;

    std::unique_ptr<SyncAccount> accountSide;
};

// The wait before reconnecting the live socket after `attempt`: 5 s doubling, at most 300 s.
qint64 liveBackoffMs(int attempt);
// The wait before running again after `attempt` runs in a row failed for a passing cause: as for the
// socket, at most Sync::kUnreachableRetryMs when the server could not be reached at all.
inline qint64 retryBackoffMs(int attempt, bool unreachable = false)
{
    return unreachable ? std::min(liveBackoffMs(attempt), Sync::kUnreachableRetryMs) : liveBackoffMs(attempt);
}

} // namespace ovrin
