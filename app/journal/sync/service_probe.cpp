/*
 * Probes a server with short-lived `ServiceProbe` objects parented to a caller's object. Each
 * request goes through `TimedRequest` and is reduced to a `Reply` holding the status, whether the
 * body is a JSON object, and any failure text. A probe counts its pending requests and deletes
 * itself after the last callback. `check` asks `/v1/me` whether the server is the right kind.
 * `offers` asks two feature endpoints and reports once both have answered.
 */
#include "journal/sync/service_probe.h"

#include "core/json.h"
#include "journal/sync/network_failure.h"
#include "journal/sync/server_address.h"
#include "journal/sync/timed_request.h"
#include "l10n/l10n.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

namespace ovrin {

namespace {

bool notOffered(const std::optional<int> &status, bool jsonObject)
{
    // Only a 404 or 501 whose body is a JSON object means "not offered". Any other status, or a
    // 404 with a body that is not a JSON object, counts as offered.
    return jsonObject && status && (*status == 404 || *status == 501);
}

} // namespace

ServiceProbe::ServiceProbe(QObject *owner, QString address, Clock &c)
    : QObject(owner), base(std::move(address)), clock(c), http(new QNetworkAccessManager(this))
{
    // Trailing slashes are removed so that appending a path such as "/v1/me" gives a single slash.
    while (base.endsWith(u'/'))
        base.chop(1);
}

void ServiceProbe::send(const QByteArray &method, const QString &path, const std::optional<QString> &token,
                        Replied done)
{
    // Incremented before the early return, so the queued failure below is also counted down.
    ++pending;
    const QUrl url(base + path);
    const auto finish = [this, done = std::move(done)](const Reply &r) {
        done(r);
        if (--pending == 0)
            deleteLater();
    };
    if (!ServerAddress::carriesToken(url)) {
        // Queued rather than called at once, so `done` never runs inside `send` and `pending`
        // cannot reach zero and delete the probe while `offers` is still issuing its second
        // request.
        QMetaObject::invokeMethod(
            this, [finish, text = l10n().serverAddressInvalid(base, QString::fromLatin1(ServerAddress::kExample))] { finish(Reply{std::nullopt, false, text}); },
            Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    request.setRawHeader("accept", "application/json");
    if (token)
        request.setRawHeader("authorization", "Bearer " + token->toUtf8());
    // POST gets an empty JSON object as its body, and GET gets none.
    const std::optional<Json> body = method == "POST" ? std::optional<Json>(Json::object()) : std::nullopt;
    QNetworkReply *reply = TimedRequest::sendJson(*http, request, method, body);
    using Step = TimedRequest::Step;
    new TimedRequest(this, reply, clock,
                     {{kConnectMs, Step::opened, {}, {Step::uploading, Step::sent, Step::headed}},
                      {kAnswerMs, Step::sent, {Step::headed}, {}}},
                     kAnswerBytes, [finish](QNetworkReply &r, TimedRequest::Ending ending) {
                         Reply out;
                         // If the request timed out the result is the "server slow" text, and if
                         // no HTTP status arrived it is the network failure sentence. Otherwise
                         // the status is kept, and an oversized body never counts as a JSON
                         // object.
                         if (ending.expired >= 0) {
                             out.failure = l10n().syncServerSlow();
                         } else if (!ending.status) {
                             out.failure = networkFailureText(r);
                         } else {
                             out.status = ending.status;
                             const std::optional<Json> parsed = parseJson(ending.bytes);
                             out.jsonObject = !ending.oversized && parsed && parsed->is_object();
                         }
                         finish(out);
                     });
}

void ServiceProbe::check(QObject *owner, const QString &base, Clock &clock, Checked done)
{
    auto *probe = new ServiceProbe(owner, base, clock);
    probe->send("GET", QStringLiteral("/v1/me"), std::nullopt,
                [done = std::move(done), address = probe->base](const Reply &r) {
                    if (r.failure)
                        return done(r.failure);
                    // An unauthenticated request answered with 401 and a JSON object is what marks
                    // the right server. A 200, or a 401 whose body is not a JSON object, yields
                    // the "not this kind of server" text.
                    if (r.status == 401 && r.jsonObject)
                        return done(std::nullopt);
                    done(l10n().serverNotOvrin(address));
                });
}

void ServiceProbe::offers(QObject *owner, const QString &base, const QString &token, Clock &clock, Offered done)
{
    auto *probe = new ServiceProbe(owner, base, clock);
    struct Both
    {
        std::optional<Reply> chat, avatars;
        Offered done;
    };
    // Shared so that the results and `done` outlive whichever of the two callbacks runs first.
    auto both = std::make_shared<Both>();
    both->done = std::move(done);
    const auto settle = [both] {
        if (!both->chat || !both->avatars)
            return;
        // Unless both replies carry an HTTP status, no offers are reported.
        if (!both->chat->status || !both->avatars->status)
            return both->done(std::nullopt);
        both->done(ServiceOffers{!notOffered(both->chat->status, both->chat->jsonObject),
                                 !notOffered(both->avatars->status, both->avatars->jsonObject)});
    };
    probe->send("POST", QStringLiteral("/v1/chat"), token, [both, settle](const Reply &r) {
        both->chat = r;
        settle();
    });
    probe->send("GET", QStringLiteral("/v1/avatar/info"), token, [both, settle](const Reply &r) {
        both->avatars = r;
        settle();
    });
}

} // namespace ovrin
