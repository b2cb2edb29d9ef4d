/*
 * Sends each AI request as a JSON POST through a short-lived Call that owns its own network
 * client, times the exchange with two limits through TimedRequest, and turns how it ended into
 * either an Answer or an AiError. Network and limit failures are worded in Call::finish. A reply
 * that carries an HTTP status is decoded and parsed by readAnswer on a worker thread, then handed
 * to the answered callback back on the call's thread. Error statuses are worded later by
 * httpError, which applies fixed status rules before it reads the body's detail. The URL and
 * header builders and testConnection read the current Settings on every call and keep nothing
 * between calls.
 */
#include "ai.h"

#include "core/answer_limits.h"
#include "core/text.h"
#include "journal/rows/model.h"
#include "journal/settings/settings.h"
#include "journal/sync/timed_request.h"
#include "l10n/l10n.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUtf8StringView>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

#ifndef OVRIN_ANTHROPIC_ORIGIN
// The origin used for the Claude provider when no base URL is set; a build can define its own
// before this point.
#define OVRIN_ANTHROPIC_ORIGIN "https://api.anthropic.com"
#endif

namespace ovrin::ai {

namespace {

// The longest error detail kept from a body, in UTF-16 units, before it is cut and ended with an
// ellipsis; the ovrin service's own final message is returned before this cut.
constexpr int kDetailMax = 200;

// Trims whitespace, then drops every trailing slash, so "host/v1//" becomes "host/v1" and an
// appended path never starts a double slash.
QString trimUrl(const QString &text)
{
    QString s = trim(text);
    while (s.endsWith(u'/'))
        s.chop(1);
    return s;
}

// Errors where no HTTP exchange took place: refused, unresolved, timed out, a failed session or an
// unreachable proxy. finish() words all of these as an unreachable server or host.
bool socketFailure(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

// The ovrin case breaks out to the last return, so any value outside the switch also gets the
// ovrin wording.
QString unexpectedFrom(Provider provider)
{
    switch (provider) {
    case Provider::claude: return l10n().agentUnexpectedClaude();
    case Provider::openai: return l10n().agentUnexpectedApi();
    case Provider::ovrin: break;
    }
    return l10n().agentUnexpectedOvrin();
}

// Starts with the whole trimmed body as the detail, then prefers a JSON error's message:
// {"error":{"message":"x"}} and {"error":"x"} both give "x". For the ovrin provider such a message
// is final and returned uncut. Otherwise, and for bodies that are not JSON, the text is cut, so a
// 500-character page becomes its first 200 characters plus an ellipsis.
Answer::Detail detailFrom(const QString &body, Provider provider)
{
    Answer::Detail out{trim(body)};
    if (const std::optional<Json> j = parseJson(out.text.toUtf8()); j && j->is_object() && j->contains("error")) {
        const Json &err = (*j)["error"];
        const Json *taken = nullptr;
        if (err.is_object() && err.contains("message"))
            taken = &err["message"];
        else if (err.is_string())
            taken = &err;
        // An empty or non-string message is ignored, which leaves the raw trimmed body as the
        // detail.
        if (taken && taken->is_string() && !taken->get<std::string>().empty()) {
            out.text = jsonString(*taken);
            if (provider == Provider::ovrin) {
                out.final = true;
                return out;
            }
        }
    }
    if (out.text.size() > kDetailMax)
        out.text = out.text.left(kDetailMax) + QChar(0x2026);
    return out;
}

// What post() hands over: the bytes decoded and parsed, and an error answer's
// detail. Runs on a worker thread, so it reads nothing but its arguments.
Answer readAnswer(int status, QByteArray bytes, Provider provider)
{
    Answer answer;
    answer.status = status;
    answer.bytes = std::move(bytes);
    // Invalid UTF-8 stops here, so json, body and detail all stay empty; testConnection reads this
    // as the unexpected-answer error.
    if (!QUtf8StringView(answer.bytes).isValidUtf8()) {
        answer.utf8 = false;
        return answer;
    }
    // Parsed for every status, 200 included, so callers of a successful answer get the JSON
    // ready-made.
    answer.json = parseJson(answer.bytes);
    // Only an error is read as text; a reply near the cap is not held twice more as UTF-16.
    if (status != 200) {
        answer.body = QString::fromUtf8(answer.bytes);
        answer.detail = detailFrom(answer.body, provider);
    }
    return answer;
}

// One request with its own client, so that nothing outlives the call: the
// client and any open connection go with this object.
class Call : public QObject
{
public:
    // The call is a child of owner, so destroying owner destroys the call, its client and any
    // reply still running, which is how a request ends silently. The provider is copied at
    // construction; the base URL and host are kept only for wording errors.
    Call(QObject *owner, const Settings &settings, Clock &clock, QString baseSetting, QString host, Answered a,
         Failed f)
        : QObject(owner), provider(settings.provider), clock(clock), base(std::move(baseSetting)),
          hostName(std::move(host)), answered(std::move(a)), failed(std::move(f)), http(new QNetworkAccessManager(this))
    {
    }

    // A reply still under way is let go unheard before its client goes.
    ~Call() override { delete exchange; }

    // Called once, right after construction. It prepares the request as JSON, adds each header
    // raw, posts the body, and hands the reply to a TimedRequest that enforces both limits and the
    // answer-size cap and reports how it ended to finish().
    void start(const QUrl &url, const Headers &headers, const QByteArray &body)
    {
        QNetworkRequest request(url);
        // A redirect would carry the key to wherever it points; it is answered as its status instead.
        TimedRequest::prepareJson(request);
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        QNetworkReply *reply = http->post(request, body);
        // The whole call has one limit; connecting has its own, until anything shows the connection stands.
        using Step = TimedRequest::Step;
        const std::vector<Step> connected{Step::encrypted, Step::uploading, Step::sent, Step::headed};
        // With the constants in ai.h, the whole call has 60 s for Claude and 180 s for the others,
        // counted from Step::opened, and connecting has 10 s from Step::connecting.
        exchange = new TimedRequest(
            this, reply, clock,
            {{provider == Provider::claude ? claudeLimitMs : otherLimitMs, Step::opened, {}, {}},
             {connectMs, Step::connecting, connected, connected}},
            limits::aiAnswerBytes,
            [this](QNetworkReply &r, TimedRequest::Ending ending) { finish(r, std::move(ending)); });
    }

private:
    // The index of each limit in start().
    static constexpr int callLimit = 0;
    // Ending::expired is compared with these indices to tell a whole-call timeout from a connect
    // timeout; reordering the limits in start() would swap the two messages.
    static constexpr int connectLimit = 1;

    // The checks run in a fixed order and the first match wins: an oversized answer, then the call
    // limit, then the connect limit or a socket failure, then a failed TLS handshake, then no HTTP
    // status at all. Only an ending with a status is read as an answer. Each error holds a
    // function, so its wording is taken from the catalog when it is shown.
    void finish(QNetworkReply &r, TimedRequest::Ending ending)
    {
        std::optional<AiError> error;
        const QNetworkReply::NetworkError e = r.error();
        if (ending.oversized) {
            error = AiError([p = provider] { return unexpectedFrom(p); });
        } else if (ending.expired == callLimit) {
            error = AiError([] { return l10n().aiTimeout(); });
        } else if (ending.expired == connectLimit || socketFailure(e)) {
            // The openai provider's message names the trimmed base URL as the user entered it; the
            // others name the host.
            error = AiError([openai = provider == Provider::openai, url = trimUrl(base), host = hostName] {
                return openai ? l10n().aiUnreachableServer(url) : l10n().aiUnreachableHost(host);
            });
        } else if (e == QNetworkReply::SslHandshakeFailedError) {
            error = AiError([host = hostName] { return l10n().aiInsecure(host); });
        } else if (!ending.status) {
            // Malformed answers, connections closed mid-answer and anything else
            // the client could not read as HTTP.
            error = AiError([host = hostName, why = r.errorString()] { return l10n().aiUnreachableDetail(host, why); });
        } else {
            // When the worker finishes, the call schedules its own deletion and calls a copy of
            // the callback, so a callback that deletes the owner, and with it this call, does not
            // destroy the function while it runs.
            ready = new QFutureWatcher<Answer>(this);
            connect(ready, &QFutureWatcherBase::finished, this, [this] {
                deleteLater();
                const Answered done = answered;
                done(ready->future().takeResult());
            });
            // The worker gets the status, the bytes moved out of the ending and the provider by
            // value, so it reads nothing of the call.
            ready->setFuture(QtConcurrent::run(readAnswer, *ending.status, std::move(ending.bytes), provider));
        }
        // The client is released on every path, success included; the worker holds its own copy of
        // everything it reads.
        http->deleteLater();
        // On an error the call schedules its own deletion and logs the message before reporting it
        // through failed.
        if (error) {
            deleteLater();
            qWarning().noquote() << "AI request failed:" << error->message();
            failed(*error);
        }
    }

    Provider provider;
    Clock &clock;
    QString base;
    QString hostName;
    Answered answered;
    Failed failed;
    QNetworkAccessManager *http;
    // The request in flight, with its limits and the answer taken within limits::aiAnswerBytes.
    QPointer<TimedRequest> exchange;
    // The answer being read off the UI thread; dropped unheard with the call.
    QFutureWatcher<Answer> *ready = nullptr;
};

} // namespace

// A URL that does not parse strictly, or that lacks a scheme or a host, is rejected before any
// network work, yet still answered through failed on the event loop. Otherwise a Call owned by
// owner is created with the raw base URL and the parsed host for wording errors, and started with
// the body serialized.
void post(const QString &url, const Headers &headers, const Json &body, const Settings &settings, Clock &clock,
          QObject *owner, Answered answered, Failed failed)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.host().isEmpty()) {
        // The cloud's address is the build's, not the user's base URL.
        const AiError e(settings.provider == Provider::ovrin && trim(settings.serviceUrl).isEmpty()
                            ? l10n().syncNoService()
                            : l10n().aiBadBaseUrl(trim(settings.baseURL)));
        // Answer on the event loop like any call, so callers see one order of events.
        QMetaObject::invokeMethod(owner, [failed = std::move(failed), e] { failed(e); }, Qt::QueuedConnection);
        return;
    }
    auto *call = new Call(owner, settings, clock, settings.baseURL, parsed.host(), std::move(answered),
                          std::move(failed));
    call->start(parsed, headers, dumpJson(body));
}

namespace {

// Status rules come first and never read the body: 401 on ovrin asks to sign in again, 401 or 403
// elsewhere says the key was refused, 404 on claude or ovrin names the trimmed model, and 429
// outside ovrin is a rate limit. Only after these is the detail fetched, lazily. A final detail or
// a 402 detail is shown as it is, an empty detail gives the bare status, and any other detail is
// shown with its status, such as 500 with "overloaded".
AiError errorOf(int status, const Settings &settings, const std::function<Answer::Detail()> &detailOfBody)
{
    const Provider p = settings.provider;
    // Worded from the catalog each time it is shown: a test's result outlives
    // a switch of the language.
    if (status == 401 && p == Provider::ovrin)
        return AiError([] { return l10n().aiSignInAgain(); });
    if (status == 401 || status == 403)
        return AiError([] { return l10n().aiKeyRefused(); });
    if (status == 404 && (p == Provider::claude || p == Provider::ovrin))
        return AiError([model = trim(settings.model)] { return l10n().aiNoModel(model); });
    if (status == 429 && p != Provider::ovrin)
        return AiError([] { return l10n().aiRateLimited(); });
    const Answer::Detail detail = detailOfBody();
    if (detail.final)
        return AiError(detail.text);
    if (detail.text.isEmpty())
        return AiError([status] { return l10n().aiErrorStatus(status); });
    if (status == 402)
        return AiError(detail.text);
    return AiError([status, text = detail.text] { return l10n().aiErrorDetail(status, text); });
}

} // namespace

AiError httpError(int status, const QString &body, const Settings &settings)
{
    // The detail is worked out from the raw body only if no status rule answers first.
    return errorOf(status, settings, [&] { return detailFrom(body, settings.provider); });
}

AiError httpError(const Answer &answer, const Settings &settings)
{
    // Reuses the detail readAnswer already read off the UI thread, and parses the body here only
    // when none was kept.
    return errorOf(answer.status, settings, [&] {
        return answer.detail ? *answer.detail : detailFrom(answer.body, settings.provider);
    });
}

QString claudeUrl(const Settings &settings)
{
    // An empty base URL falls back to the build's default origin; either way "/v1/messages" is
    // appended after trailing slashes are cut.
    const QString base = trimUrl(settings.baseURL);
    return (base.isEmpty() ? QStringLiteral(OVRIN_ANTHROPIC_ORIGIN) : base) + QStringLiteral("/v1/messages");
}

Headers claudeHeaders(const Settings &settings)
{
    return {{"x-api-key", trim(settings.apiKey).toUtf8()},
            {"anthropic-version", "2023-06-01"},
            {"anthropic-beta", "server-side-fallback-2026-07-01"}};
}

QString openAIUrl(const Settings &settings)
{
    // There is no fallback here: an empty base URL yields the bare path "/chat/completions", which
    // post() rejects for having no scheme or host.
    return trimUrl(settings.baseURL) + QStringLiteral("/chat/completions");
}

Headers openAIHeaders(const Settings &settings)
{
    const QString key = trim(settings.apiKey);
    // An empty key sends no authorization header at all rather than an empty bearer.
    if (key.isEmpty())
        return {};
    return {{"authorization", "Bearer " + key.toUtf8()}};
}

QString server(const Settings &settings)
{
    return trimUrl(settings.serviceUrl);
}

Headers bearer(const Settings &settings)
{
    // The header is always sent; with no token function or no token it carries the bearer prefix
    // with nothing after it.
    const std::optional<QString> token = settings.cloudToken ? settings.cloudToken() : std::nullopt;
    return {{"authorization", "Bearer " + token.value_or(QString()).toUtf8()}};
}

QString unexpected(const Settings &settings)
{
    return unexpectedFrom(settings.provider);
}

// A settings problem from notReady() is reported without any request, queued so that done always
// runs later. Otherwise each provider gets its smallest request. A 200 means no error, an answer
// that is not UTF-8 gets the unexpected-answer message, and every other status goes through
// httpError.
void testConnection(const Settings &settings, Clock &clock, QObject *owner,
                    std::function<void(std::optional<AiError>)> done)
{
    if (const std::optional<QString> missing = settings.notReady()) {
        QMetaObject::invokeMethod(
            owner, [done, e = AiError(*missing)] { done(e); }, Qt::QueuedConnection);
        return;
    }
    const Json ok = {{"role", "user"}, {"content", "Reply with OK."}};
    const QString model = trim(settings.model);
    QString url;
    Headers headers;
    Json body;
    switch (settings.provider) {
    case Provider::ovrin: {
        // The ovrin service is sent the local date in ISO form, then a T, then the time to the
        // minute as HH:mm.
        const QDateTime now = clock.now();
        url = server(settings) + QStringLiteral("/v1/chat");
        headers = bearer(settings);
        body = {{"messages", Json::array({{{"role", "user"}, {"content", "Just say hi, in a few words."}}})},
                {"now", (isoDate(now.date()) + now.toString(QStringLiteral("'T'HH:mm"))).toStdString()}};
        break;
    }
    case Provider::openai:
        url = openAIUrl(settings);
        headers = openAIHeaders(settings);
        body = {{"model", model.toStdString()}, {"max_tokens", 16}, {"messages", Json::array({ok})}};
        break;
    case Provider::claude:
        url = claudeUrl(settings);
        headers = claudeHeaders(settings);
        body = {{"model", model.toStdString()},
                {"max_tokens", 1024},
                {"messages", Json::array({ok})},
                {"output_config", {{"effort", "low"}}}};
        break;
    }
    post(
        url, headers, body, settings, clock, owner,
        [done, &settings](const Answer &a) {
            if (a.status == 200)
                return done(std::nullopt);
            if (!a.utf8)
                return done(AiError(unexpected(settings)));
            done(httpError(a, settings));
        },
        [done](const AiError &e) { done(e); });
}

} // namespace ovrin::ai
