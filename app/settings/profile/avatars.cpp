/*
 * Keeps the account's drawn avatar in step with the avatar service. `send` builds every HTTP
 * exchange and reports status, body and ETag through a callback. `make` uploads a photo to be
 * drawn, `reset` deletes the drawing, and `refresh` downloads the current one with If-None-Match.
 * Both `make` and `reset` end in `refresh`, so the drawing file and its `.etag` file beside it
 * follow the server before callers hear back. `drawWaiting` uploads a photo stored on disk and
 * removes it on success, with `drawing` stopping overlapping uploads. Each change on disk ends
 * with `told()` notifying the settings.
 */
#include "avatars.h"

#include "core/answer_limits.h"
#include "core/json.h"
#include "core/text.h"
#include "journal/settings/settings.h"
#include "journal/sync/server_address.h"
#include "journal/sync/timed_request.h"
#include "l10n/l10n.h"
#include "shell/photo.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

namespace ovrin {

namespace {

const QString avatarPath = QStringLiteral("/v1/avatar");

// The token goes only over an encrypted connection, or to this machine.
std::optional<QUrl> endpoint(const QString &base, const QString &path)
{
    QString origin = base.trimmed();
    while (origin.endsWith(u'/'))
        origin.chop(1);
    const QUrl url(origin + path);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    if (ServerAddress::carriesToken(url) && (url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http")))
        return url;
    return std::nullopt;
}

// A header value we store and send back must be one line of visible text.
bool plainHeader(const QByteArray &value)
{
    if (value.isEmpty())
        return false;
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        // Any control byte, CR and LF included, would break the header line, so the whole value is
        // refused.
        if (u < 0x20 || u == 0x7f)
            return false;
    }
    return true;
}

void writeWhole(const QString &path, const QByteArray &bytes)
{
    QString error;
    // The error names only the file, not the full path.
    if (!writeFileAtomic(path, bytes, &error))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), error).toStdString());
}

void removeFile(const QString &path)
{
    QFile f(path);
    if (f.exists() && !f.remove())
        throw std::runtime_error(
            QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), f.errorString()).toStdString());
}

template<typename F>
Avatars::Failure attempt(F &&f)
{
    // Turns any throw from `f` into a Failure to hand to callbacks; null means success.
    try {
        f();
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace

AiError avatarRefusal(int status, const QByteArray &body)
{
    // A 401 asks the user to sign in. Otherwise a non-empty string under "error" in a JSON object
    // body is shown as it stands. Any other body gets a generic message with the status.
    if (status == 401)
        return AiError(l10n().avatarSignIn());
    const std::optional<Json> json = parseJson(body);
    if (json && json->is_object()) {
        const auto e = json->find("error");
        if (e != json->end() && e->is_string() && !e->get<std::string>().empty())
            return AiError(QString::fromStdString(e->get<std::string>()));
    }
    return AiError(l10n().avatarError(status));
}

Avatars::Avatars(Settings &s, Clock &c, QObject *parent) : QObject(parent), settings(s), clock(c) {}

Avatars::~Avatars() = default;

std::optional<QString> Avatars::token() const
{
    std::optional<QString> t = settings.cloudToken ? settings.cloudToken() : std::nullopt;
    // An empty token counts as none, so `available()` is false and no request goes out.
    if (t && t->isEmpty())
        return std::nullopt;
    return t;
}

bool Avatars::available() const
{
    return token().has_value() && settings.offers.avatars;
}

QString Avatars::etagFile() const
{
    return settings.avatar() + QStringLiteral(".etag");
}

void Avatars::told()
{
    settings.notify();
}

void Avatars::send(const QByteArray &method, const QString &path, const std::map<QByteArray, QByteArray> &headers,
                   const std::optional<Json> &json, Answered done)
{
    const std::optional<QUrl> url = endpoint(settings.serviceUrl, path);
    if (!url) {
        // Answered on the event loop like any exchange, so callers see one order of events.
        QMetaObject::invokeMethod(
            this,
            [done = std::move(done), base = settings.serviceUrl.trimmed()] {
                // A build without an address has nothing to name in "Couldn't reach …".
                done({}, std::make_exception_ptr(AiError(base.isEmpty() ? l10n().syncNoService()
                                                                         : l10n().aiUnreachableServer(base))));
            },
            Qt::QueuedConnection);
        return;
    }
    auto *http = new QNetworkAccessManager;
    QNetworkRequest request(*url);
    // An absent token still sends the header, with nothing after "Bearer ".
    request.setRawHeader("authorization", "Bearer " + token().value_or(QString()).toUtf8());
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = TimedRequest::sendJson(*http, request, method, json);
    // One request on a client of its own, closed when the exchange ends.
    using Step = TimedRequest::Step;
    // POST exchanges wait up to kDrawMs in the second phase instead of kAnswerMs.
    auto *exchange = new TimedRequest(
        this, reply, clock,
        {{kConnectMs, Step::opened, {}, {Step::uploading, Step::sent, Step::headed}},
         {method == "POST" ? kDrawMs : kAnswerMs, Step::sent, {Step::headed}, {Step::headed}}},
        limits::avatarAnswerBytes, [done = std::move(done)](QNetworkReply &r, TimedRequest::Ending ending) {
            Answer a;
            Failure failure;
            if (ending.expired >= 0) {
                failure = std::make_exception_ptr(AiError(l10n().avatarTimeout()));
            } else if (ending.oversized) {
                // Nothing of it is used, so whatever asked for it has failed, a download included.
                failure = std::make_exception_ptr(AiError(l10n().agentUnexpectedOvrin()));
            } else if (!ending.status) {
                failure = std::make_exception_ptr(AiError(l10n().avatarUnreachable()));
            } else {
                a.status = *ending.status;
                a.body = std::move(ending.bytes);
                if (r.hasRawHeader("etag"))
                    a.etag = r.rawHeader("etag");
            }
            done(std::move(a), failure);
        });
    // The client and its reply go with the exchange, whichever way it ends.
    http->setParent(exchange);
}

void Avatars::keep(const PhotoData &photo)
{
    writeWhole(settings.avatarPhoto(), photo.bytes);
    told();
}

void Avatars::make(const PhotoData &photo, Counted done)
{
    QtConcurrent::run([bytes = photo.bytes] { return shrinkPhoto(bytes, kUploadSide); })
        .then(this, [this, photo, done = std::move(done)](std::optional<QByteArray> shrunk) {
            Json p = Json::object();
            // When shrinking fails, the original bytes go up with their own media type.
            p["media_type"] = (shrunk ? QStringLiteral("image/jpeg") : photo.mediaType).toStdString();
            p["data"] = (shrunk ? *shrunk : photo.bytes).toBase64().toStdString();
            Json body = Json::object();
            body["photo"] = p;
            send("POST", avatarPath, {}, body, [this, done](Answer a, Failure f) {
                if (f)
                    return done({}, f);
                if (a.status != 200)
                    return done({}, std::make_exception_ptr(avatarRefusal(a.status, a.body)));
                // The new drawing is on disk before the caller hears of it.
                refresh([done, left = allowance(a.body)](Failure f) { done(f ? AvatarAllowance{} : left, f); });
            });
        });
}

void Avatars::refresh(Done done)
{
    if (!available()) {
        // Queued like `send`'s own failures, so `done` never runs before `refresh` returns.
        QMetaObject::invokeMethod(this, [done] { done(nullptr); }, Qt::QueuedConnection);
        return;
    }
    std::map<QByteArray, QByteArray> headers;
    // The tag is offered only when the drawing it belongs to is still on disk. Otherwise an
    // unchanged answer could leave the drawing missing.
    if (QFileInfo::exists(settings.avatar()) && QFileInfo::exists(etagFile())) {
        const QByteArray tag = readFile(etagFile()).value_or(QByteArray());
        if (plainHeader(tag))
            headers["If-None-Match"] = tag;
    }
    send("GET", avatarPath, headers, std::nullopt, [this, done](Answer a, Failure f) {
        if (f)
            return done(f);
        if (a.status == 200) {
            done(attempt([&] {
                writeWhole(settings.avatar(), a.body);
                if (a.etag && plainHeader(*a.etag))
                    writeWhole(etagFile(), *a.etag);
                else if (a.etag)
                    removeFile(etagFile()); // a tag we will not send back must not pair with the new file
                told();
            }));
        } else if (a.status == 404) {
            done(attempt([&] {
                if (!QFileInfo::exists(settings.avatar()))
                    return;
                removeFile(settings.avatar());
                removeFile(etagFile());
                told();
            }));
        } else {
            // Other statuses, such as 304 for an unchanged drawing, leave the files alone and
            // count as success.
            done(nullptr);
        }
    });
}

void Avatars::info(Counted done)
{
    send("GET", QStringLiteral("/v1/avatar/info"), {}, std::nullopt, [done](Answer a, Failure f) {
        if (f)
            return done({}, f);
        if (a.status != 200)
            return done({}, std::make_exception_ptr(avatarRefusal(a.status, a.body)));
        done(allowance(a.body), nullptr);
    });
}

void Avatars::reset(Counted done)
{
    send("DELETE", avatarPath, {}, std::nullopt, [this, done](Answer a, Failure f) {
        if (f)
            return done({}, f);
        if (a.status != 200)
            return done({}, std::make_exception_ptr(avatarRefusal(a.status, a.body)));
        // The refresh after a deletion lets the local drawing and tag follow what the server now
        // reports.
        refresh([done, left = allowance(a.body)](Failure f) { done(f ? AvatarAllowance{} : left, f); });
    });
}

void Avatars::drawWaiting(Done done)
{
    // Nothing to do, or an upload already running, reports success without starting another.
    if (!available() || drawing || !QFileInfo::exists(settings.avatarPhoto())) {
        QMetaObject::invokeMethod(this, [done] { done(nullptr); }, Qt::QueuedConnection);
        return;
    }
    drawing = true;
    QByteArray bytes;
    if (Failure f = attempt([&] {
            QFile file(settings.avatarPhoto());
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error(QStringLiteral("avatar-photo: %1").arg(file.errorString()).toStdString());
            bytes = file.readAll();
        })) {
        // `drawing` is cleared on every exit, so a failed read does not block later uploads.
        drawing = false;
        QMetaObject::invokeMethod(this, [done, f] { done(f); }, Qt::QueuedConnection);
        return;
    }
    make(PhotoData{bytes, mediaType(bytes.left(12))}, [this, done](AvatarAllowance, Failure f) {
        if (!f)
            f = attempt([&] {
                // The waiting photo is removed only after the upload and refresh succeed, so a
                // failed upload keeps it for a later try.
                removeFile(settings.avatarPhoto());
                told();
            });
        drawing = false;
        done(f);
    });
}

QString Avatars::mediaType(const QByteArray &head)
{
    // Only the first 12 bytes are looked at: a PNG signature start, or "WEBP" at offset 8.
    // Anything else, including a header too short to tell, is sent as JPEG.
    if (head.size() >= 4 && static_cast<unsigned char>(head[0]) == 0x89 && head[1] == 0x50)
        return QStringLiteral("image/png");
    if (head.size() < 12)
        return QStringLiteral("image/jpeg");
    if (head.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return QStringLiteral("image/jpeg");
}

AvatarAllowance Avatars::allowance(const QByteArray &body)
{
    const std::optional<Json> json = parseJson(body);
    if (!json || !json->is_object())
        return {};
    const auto left = json->find("left");
    if (left == json->end() || !left->is_number_integer())
        return {};
    const auto n = left->get<long long>();
    // A missing or non-integer "left" gives the default allowance. Larger numbers are clamped to
    // the int range, so 2^40 becomes INT_MAX.
    return {static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX))};
}

} // namespace ovrin
