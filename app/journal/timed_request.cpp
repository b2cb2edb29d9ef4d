/*
 * Watches one QNetworkReply until it ends, applying time limits and a byte cap, then reports the
 * outcome once. Reply signals become Steps passed to reached(), which starts or stops one timer
 * per Limit. A timer that fires, or a body past the cap, aborts the reply. Every path ends in
 * finish(), which hands the bytes, oversize flag, expired limit index and HTTP status to the
 * Finished callback and schedules the reply and this object for deletion.
 */
#include "journal/timed_request.h"

#include "core/json.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <utility>

namespace ovrin {

namespace {

using Step = TimedRequest::Step;

bool among(const std::vector<Step> &steps, Step step)
{
    return std::find(steps.begin(), steps.end(), step) != steps.end();
}

// There is no status when the reply carries none or failed before any answer came; an HTTP error
// answer still reports its code.
std::optional<int> statusOf(const QNetworkReply &reply)
{
    const QVariant code = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int err = reply.error();
    // Codes below 200 are transport and proxy failures; above are answers.
    if (!code.isValid() || (err > 0 && err < 200))
        return std::nullopt;
    return code.toInt();
}

} // namespace

TimedRequest::TimedRequest(QObject *owner, QNetworkReply *r, Clock &clock, std::vector<Limit> l, qint64 capBytes,
                           Finished f)
    : QObject(owner), reply(r), finished(std::move(f)), timeLimits(std::move(l)), taken(capBytes)
{
    // The timers are made before the first reached() call because reached() indexes them by limit
    // position. Each callback carries that position to expire().
    for (int i = 0; i < int(timeLimits.size()); ++i)
        timers.push_back(clock.timer([this, i] { expire(i); }));
    // Unread data stays in the socket, so a fast sender cannot fill memory ahead of the cap.
    reply->setReadBufferSize(limits::readBufferBytes);
    reached(Step::opened);
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] { reached(Step::connecting); });
    connect(reply, &QNetworkReply::encrypted, this, [this] { reached(Step::encrypted); });
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        // Progress can be reported before anything is sent; only a positive count marks the upload
        // as begun.
        if (sent > 0)
            reached(Step::uploading);
    });
    connect(reply, &QNetworkReply::requestSent, this, [this] { reached(Step::sent); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { reached(Step::headed); });
    connect(reply, &QNetworkReply::readyRead, this, [this] {
        // reply is null once finish() has run, so a readyRead still queued then is ignored.
        if (reply && !taken.take(*reply))
            reply->abort(); // finishes the reply
    });
    connect(reply, &QNetworkReply::finished, this, [this] { finish(); });
}

TimedRequest::~TimedRequest()
{
    // Only a reply that never finished is still held here. Disconnecting first keeps its abort
    // from reaching finish() on this dying object, so Finished is not called.
    if (reply) {
        QObject::disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

void TimedRequest::prepareJson(QNetworkRequest &request, bool withBody)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (withBody)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
}

QNetworkReply *TimedRequest::sendJson(QNetworkAccessManager &http, QNetworkRequest request, const QByteArray &method,
                                      const std::optional<Json> &body)
{
    prepareJson(request, body.has_value());
    if (!body)
        return http.sendCustomRequest(request, method);
    return http.sendCustomRequest(request, method, dumpJson(*body));
}

void TimedRequest::reached(Step step)
{
    for (size_t i = 0; i < timeLimits.size(); ++i) {
        const Limit &l = timeLimits[i];
        // A limit starts on its from step unless one of its unless steps came earlier. seen is
        // updated after this check and until steps are handled last, so a step that both starts
        // and stops a limit leaves it stopped.
        const bool late = std::any_of(l.unless.begin(), l.unless.end(), [this](Step s) { return among(seen, s); });
        if (l.from == step && !late)
            timers[i]->start(l.ms);
    }
    if (!among(seen, step))
        seen.push_back(step);
    for (size_t i = 0; i < timeLimits.size(); ++i)
        if (among(timeLimits[i].until, step))
            timers[i]->stop();
}

void TimedRequest::stopAll()
{
    for (const std::unique_ptr<Timer> &t : timers)
        t->stop();
}

void TimedRequest::expire(int index)
{
    // Stopping every timer first makes this limit the one reported.
    expired = index;
    stopAll();
    if (reply)
        reply->abort(); // finishes the reply
}

void TimedRequest::finish()
{
    // An aborted reply can report its end once more from the queue; the
    // request has ended already then.
    if (!reply)
        return;
    stopAll();
    // reply is cleared and disconnected so this body runs once. Both deleteLater calls take effect
    // only after this returns, so r and this stay usable for the callback below.
    QNetworkReply *r = reply;
    reply = nullptr;
    QObject::disconnect(r, nullptr, this, nullptr);
    // An aborted reply is closed and holds nothing more.
    if (r->isOpen())
        taken.take(*r);
    r->deleteLater();
    deleteLater();
    const Finished done = std::move(finished);
    // std::exchange hands over the collected bytes and leaves taken.bytes empty.
    done(*r, Ending{std::exchange(taken.bytes, {}), taken.oversized, expired, statusOf(*r)});
}

} // namespace ovrin
