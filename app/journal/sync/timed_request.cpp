#include "journal/sync/timed_request.h"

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
    for (int i = 0; i < int(timeLimits.size()); ++i)
        timers.push_back(clock.timer([this, i] { expire(i); }));
    // Unread data stays in the socket, so a fast sender cannot fill memory ahead of the cap.
    reply->setReadBufferSize(limits::readBufferBytes);
    reached(Step::opened);
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] { reached(Step::connecting); });
    connect(reply, &QNetworkReply::encrypted, this, [this] { reached(Step::encrypted); });
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        if (sent > 0)
            reached(Step::uploading);
    });
    connect(reply, &QNetworkReply::requestSent, this, [this] { reached(Step::sent); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { reached(Step::headed); });
    connect(reply, &QNetworkReply::readyRead, this, [this] {
        if (reply && !taken.take(*reply))
            finish();
    });
    connect(reply, &QNetworkReply::finished, this, [this] { finish(); });
}

TimedRequest::~TimedRequest()
{
    if (reply) {
        QObject::disconnect(reply, nullptr, this, nullptr);
        letGo(reply);
    }
}

void TimedRequest::letGo(QNetworkReply *r)
{
    // Never aborted: the network thread may have queued the reply's own failure
    // already, and an abort would fail it a second time. Deleting it drops the
    // connection and whatever is queued for it. The deletion is queued, as this
    // can run inside one of the reply's signals, and a plain queued call, as a
    // deferred deletion waits for the loop it was asked in to return.
    QMetaObject::invokeMethod(r, [r] { delete r; }, Qt::QueuedConnection);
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
    expired = index;
    finish();
}

void TimedRequest::finish()
{
    if (!reply)
        return;
    stopAll();
    QNetworkReply *r = reply;
    reply = nullptr;
    QObject::disconnect(r, nullptr, this, nullptr);
    const bool cut = expired >= 0 || taken.oversized;
    if (!cut && r->isOpen())
        taken.take(*r);
    if (cut)
        letGo(r);
    else
        r->deleteLater();
    deleteLater();
    const Finished done = std::move(finished);
    done(*r, Ending{std::exchange(taken.bytes, {}), taken.oversized, expired, cut ? std::nullopt : statusOf(*r)});
}

} // namespace ovrin
