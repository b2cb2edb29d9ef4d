#pragma once

#include "server/storage.h"

#include <QByteArray>
#include <QString>
#include <QUrlQuery>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace ovrin {
class AppLocalizations;
class Clock;
}

namespace ovrin::server {

class HashGate;

// One request as the API sees it, whatever carried it.
struct ApiRequest
{
    QByteArray method;
    QString path;
    QUrlQuery query;
    QString arg;               // the path's one variable part, where it has one
    QByteArray authorization;
    QByteArray contentType;
    QByteArray acceptLanguage;
    QByteArray accept;
    // Where a form came from, and which address the browser asked for: a
    // sign-in form is taken only from this server's own page.
    QByteArray origin;
    QByteArray referer;
    QByteArray host;
    QByteArray forwardedHost;
    QByteArray cookie;
    QByteArray body;
    QString address;           // the client's address, for the sign-in limits
};

struct ApiReply
{
    int status = 200;
    QByteArray type = "application/json";
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    std::vector<Change> live;  // what this process's live sockets must hear
    qint64 account = 0;        // for the log line: who asked (0: nobody signed in)
    QString fault;             // for the log line only: why a call failed inside
};

struct ApiOptions
{
    bool openRegistration = false;
    // What one account may hold: twenty years of a busy journal are a few hundred thousand rows.
    Quota quota{1'000'000, 1024LL * 1024 * 1024};
    // Password hashes at once (64 MiB and a core each), and sign-in tries that
    // may wait for one; tries past those are answered 503 with Retry-After.
    // One core is always left to the devices' sync, however many tries come.
    int hashesAtOnce = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 1, 4);
    int hashesWaiting = 8;
};

// The service's calls: sync, account, import and the sign-in page. Every
// call is a plain function of its request and the store, safe on any
// thread; the HTTP front carries requests in and replies (and what the live
// sockets must hear) out.
class Api
{
public:
    // Caps on what a request may carry, and on what a pull page answers.
    static constexpr int kMaxPushRows = 500;
    static constexpr qsizetype kMaxPushBytes = 16 * 1024 * 1024;
    static constexpr qsizetype kMaxImportBytes = 48 * 1024 * 1024;
    static constexpr qsizetype kMaxFormBytes = 16 * 1024;
    static constexpr qsizetype kMaxOtherBytes = 64 * 1024;
    static constexpr int kMaxPullRows = 500;
    // Small enough that many pages on their way to slow readers stay within the
    // server's memory for answers; large rows make a page of fewer rows.
    static constexpr qsizetype kMaxPageBytes = 2 * 1024 * 1024;
    // What a pull may hold while its page is read and written out: the rows
    // as the store gives them and the answer made of them.
    static constexpr qsizetype kPullHoldBytes = 2 * kMaxPageBytes + kMaxPullRows * 256;
    // Sign-in limits: failures counted over the pause; from an address (an
    // IPv4 one or an IPv6 /64), and from all the /64s of its /56 and its /48
    // together. A try turned away as busy counts as one of its sender's.
    static constexpr int kFailuresPerAccount = 10;
    static constexpr int kFailuresPerAddress = 30;
    static constexpr int kFailuresPer56 = 2 * kFailuresPerAddress;
    static constexpr int kFailuresPer48 = 4 * kFailuresPerAddress;
    static constexpr int kPauseMinutes = 15;
    // New accounts per hour with open registration, from an address and, twice
    // and four times as many, from its /56 and /48.
    static constexpr int kAccountsPerAddress = 5;
    static constexpr int kMinPasswordChars = 8;
    // A device's last use is written at most this often.
    static constexpr qint64 kTouchMs = 60'000;

    Api(Storage &store, Clock &clock, ApiOptions options = {});
    ~Api();

    // What every password hash passes through.
    HashGate &passwordHashes() { return *hashes; }

    // The largest body the call at `path` takes; the front refuses larger ones with tooLarge().
    static qsizetype bodyCap(const QString &path);
    ApiReply tooLarge(const ApiRequest &r, qsizetype cap) const;

    ApiReply push(const ApiRequest &r);
    // The same push, its answer handed to `done` (once, on any thread) rather
    // than returned: the store may give the outcome from a thread of its own
    // once the push is on disk, so the calling thread is free meanwhile.
    void push(const ApiRequest &r, std::function<void(ApiReply)> done);
    ApiReply pull(const ApiRequest &r);
    ApiReply me(const ApiRequest &r);
    ApiReply tokens(const ApiRequest &r);
    ApiReply deleteToken(const ApiRequest &r);   // arg: a device id or "current"
    ApiReply deleteAccount(const ApiRequest &r);
    ApiReply connections(const ApiRequest &r);
    ApiReply deleteConnection(const ApiRequest &r);
    ApiReply importCsv(const ApiRequest &r);
    ApiReply chat(const ApiRequest &r);          // not offered
    ApiReply avatar(const ApiRequest &r);        // not offered
    ApiReply notFound(const ApiRequest &r);
    ApiReply unauthorized(const ApiRequest &r) const;
    // The device a live socket's "Bearer" header names, if any.
    std::optional<Device> deviceFor(const QByteArray &authorization);
    // A call that failed in the store: 500, and the cause for the log.
    ApiReply failed(const ApiRequest &r, const QString &cause) const;

    // The answer to `r` when no worker is free for it: on the sign-in page,
    // the page with its form kept and word of when to come back; else a bare 503.
    ApiReply busy(const ApiRequest &r) const;
    // When a caller turned away as busy is asked to come back.
    static constexpr int kBusyRetrySeconds = 1;

    ApiReply signInPage(const ApiRequest &r);    // GET /auth/app
    ApiReply signIn(const ApiRequest &r);        // POST /auth/app
    ApiReply exchange(const ApiRequest &r);      // POST /v1/auth/token: the callback's code for a token
    ApiReply home(const ApiRequest &r);          // GET /: what this is, for a person's browser

    // How long the code the app's callback carries stays good.
    static constexpr qint64 kCodeMs = 60'000;

    // The catalog for an Accept-Language header: the first language it names
    // that has one, else English.
    static const AppLocalizations &textsFor(const QByteArray &acceptLanguage);
    // The catalog of the app's `lang` ("de", "zh-Hant") when there is one,
    // else that of the Accept-Language header.
    static const AppLocalizations &textsFor(const QString &lang, const QByteArray &acceptLanguage);

private:
    struct Caller;
    struct Link;
    struct Codes;
    // Runs `call` for the device the request's token names, else answers 401.
    // The device the request's token names, and its account; its last use noted.
    std::optional<Caller> callerOf(const ApiRequest &r);
    template<typename F>
    ApiReply signedIn(const ApiRequest &r, F &&call);
    // The answer to a push, unless the store took it to answer later.
    std::optional<ApiReply> startPush(const ApiRequest &r, const std::function<void(ApiReply)> &done);
    ApiReply pushed(const ApiRequest &r, const PushResult &result, qint64 account, const QString &device) const;
    ApiReply quotaFull(const ApiRequest &r) const;
    QString quotaText(const AppLocalizations &t) const;
    ApiReply json(const ApiRequest &r, int status, QByteArray body) const;
    static ApiReply busy();
    ApiReply error(const ApiRequest &r, int status, const QString &message) const;
    ApiReply page(const ApiRequest &r, int status, const QString &html) const;
    ApiReply signInForm(const ApiRequest &r, const Link &link, const QString &formToken, const QString &email,
                        const QString &message, bool limits = false) const;
    // The page with a form of a new token, and its cookie.
    ApiReply freshForm(const ApiRequest &r, const Link &link, const QString &message) const;
    ApiReply busyForm(const ApiRequest &r, const Link &link, const QString &formToken, const QString &email) const;
    bool sameOrigin(const ApiRequest &r) const;

    Storage &store;
    Clock &clock;
    ApiOptions options;
    std::unique_ptr<HashGate> hashes;
    std::unique_ptr<Codes> codes;
};

} // namespace ovrin::server
