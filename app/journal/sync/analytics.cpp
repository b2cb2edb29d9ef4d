/*
 * Sends anonymous usage events as JSON posts to a collection endpoint named at build time.
 * `fromBuild` gathers the endpoint, keys, version, locale and system names from build macros and
 * the running system. `start` checks that configuration, loads or creates a persistent
 * installation id and returns a client. `send` builds the body with `body`, posts it and lets a
 * `TimedRequest` cap the wait and the answer size, emitting `sent` when it ends. One client per
 * process sits in a function-local static that `initAnalytics` fills at most once, and
 * `trackScreen` and `track` do nothing while it is null.
 */
#include "analytics.h"

#include "core/answer_limits.h"
#include "core/clock.h"
#include "core/text.h"
#include "journal/settings/settings.h"
#include "journal/sync/timed_request.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QUrlQuery>

#ifndef OVRIN_ANALYTICS_ENDPOINT
#define OVRIN_ANALYTICS_ENDPOINT "https://www.google-analytics.com/mp/collect"
#endif
#ifndef OVRIN_ANALYTICS_MEASUREMENT_ID
// The id and secret default to empty when the build does not define them, and `start` then returns
// no client.
#define OVRIN_ANALYTICS_MEASUREMENT_ID ""
#endif
#ifndef OVRIN_ANALYTICS_API_SECRET
#define OVRIN_ANALYTICS_API_SECRET ""
#endif
#ifndef OVRIN_APP_VERSION
#define OVRIN_APP_VERSION ""
#endif

namespace ovrin {

namespace {

void warn(const QString &error)
{
    qDebug().noquote() << QStringLiteral("analytics: ") + error;
}

// A clock set in the config takes precedence, so timestamps can come from something other than the
// system clock.
Clock &clockOf(const AnalyticsConfig &c)
{
    return c.clock ? *c.clock : Clock::system();
}

// The process-wide client lives here and starts out null. It is assigned only by `initAnalytics`,
// and `analytics()` hands out its raw pointer.
std::unique_ptr<Analytics> &processClient()
{
    static std::unique_ptr<Analytics> client;
    return client;
}

} // namespace

AnalyticsConfig AnalyticsConfig::fromBuild()
{
    AnalyticsConfig c;
    c.endpoint = QStringLiteral(OVRIN_ANALYTICS_ENDPOINT);
    c.measurementId = QStringLiteral(OVRIN_ANALYTICS_MEASUREMENT_ID);
    c.apiSecret = QStringLiteral(OVRIN_ANALYTICS_API_SECRET);
    c.folder = appSupportDir(QStringLiteral("Ovrin"));
    c.appVersion = QCoreApplication::applicationVersion();
    // A version set on the application at run time wins, and the build macro is used only when
    // that is empty.
    if (c.appVersion.isEmpty())
        c.appVersion = QStringLiteral(OVRIN_APP_VERSION);
    c.locale = analyticsLocale(QLocale::system().name());
#if defined(_WIN32)
    c.operatingSystem = QStringLiteral("Windows");
#elif defined(__linux__)
    c.operatingSystem = QStringLiteral("Linux");
#else
    // Other platforms report Qt's product type as is.
    c.operatingSystem = QSysInfo::productType();
#endif
    c.operatingSystemVersion = QSysInfo::prettyProductName();
    return c;
}

QString analyticsLocale(const QString &localeName)
{
    // Example: "de_DE.UTF-8" becomes "de-DE" and then "de-DE"; "pt_BR" has no dot and comes back
    // as "pt-BR".
    QString s = localeName;
    s.replace(QLatin1Char('_'), QLatin1Char('-'));
    const int dot = s.indexOf(QLatin1Char('.'));
    return dot < 0 ? s : s.left(dot);
}

Analytics::Analytics(const AnalyticsConfig &c, const QString &clientId, qint64 sessionId)
    : config(c), id(clientId), session(sessionId), http(std::make_unique<QNetworkAccessManager>())
{
}

Analytics::~Analytics() = default;

std::unique_ptr<Analytics> Analytics::start(const AnalyticsConfig &config)
{
    if (config.endpoint.isEmpty() || config.measurementId.isEmpty() || config.apiSecret.isEmpty()) {
        warn(QStringLiteral("not configured in this build"));
        return nullptr;
    }
    // The same seconds value is the id's suffix and the session id, so each start begins a new
    // session.
    const qint64 seconds = clockOf(config).nowMs() / 1000;
    const QString file = QDir(config.folder).filePath(QStringLiteral("analytics-id"));
    // A missing file reads as empty, and trimming makes a file holding only whitespace count as
    // empty too, so both get a fresh id.
    QString id = trim(QString::fromUtf8(readFile(file).value_or(QByteArray())));
    if (id.isEmpty()) {
        // `bounded` excludes its bound, giving 0 to 2147483647. Adding 1 in unsigned 32-bit
        // arithmetic keeps the bound from overflowing. With random 42 and seconds 1000 the id is
        // "42.1000".
        const quint32 random = QRandomGenerator::system()->bounded(quint32(2147483647u) + 1u);
        id = QString::number(random) + QLatin1Char('.') + QString::number(seconds);
        QString error;
        // Without a stored id, every run would report a new installation, so a write failure
        // yields no client at all.
        if (!writeFileAtomic(file, id.toUtf8(), &error)) {
            warn(error);
            return nullptr;
        }
    }
    // Uses `new` rather than `make_unique` because the constructor is private.
    return std::unique_ptr<Analytics>(new Analytics(config, id, seconds));
}

Json Analytics::body(const QString &name, const Json &params) const
{
    // Params that are not an object are replaced by an empty object. The fixed keys below
    // overwrite any caller keys of the same name.
    Json p = params.is_object() ? params : Json::object();
    p["session_id"] = session;
    p["engagement_time_msec"] = 100;
    p["app_version"] = toStd(config.appVersion);
    Json device = Json::object();
    device["category"] = "desktop";
    device["operating_system"] = toStd(config.operatingSystem);
    device["operating_system_version"] = toStd(config.operatingSystemVersion);
    device["language"] = toStd(config.locale);
    Json event = Json::object();
    event["name"] = toStd(name);
    event["params"] = p;
    Json b = Json::object();
    b["client_id"] = toStd(id);
    // The version goes both into each event's params and into the user properties.
    b["user_properties"] = Json{{"app_version", Json{{"value", toStd(config.appVersion)}}}};
    b["device"] = device;
    // Each request carries exactly one event.
    b["events"] = Json::array({event});
    return b;
}

void Analytics::send(const QString &name, const Json &params)
{
    // The measurement id and secret travel in the query string, which is why the error text below
    // has them replaced.
    QUrl url(config.endpoint);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("measurement_id"), config.measurementId);
    query.addQueryItem(QStringLiteral("api_secret"), config.apiSecret);
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
    QNetworkReply *reply = http->post(request, dumpJson(body(name, params)));
    // The answer is taken within its cap and thrown away: an endpoint that sends
    // too much, or never ends, is cut off.
    new TimedRequest(this, reply, clockOf(config), {{limits::analyticsMs, TimedRequest::Step::opened, {}, {}}},
                     limits::analyticsAnswerBytes, [this](QNetworkReply &r, const TimedRequest::Ending &ending) {
                         // The answer's status is not looked at: only a request that got no
                         // answer, or one cut off at a limit, is a failure.
                         const bool answered = r.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
                         // The checks run in order: expiry first, then oversize, then a transport
                         // error with no HTTP status. An HTTP error status alone prints nothing.
                         if (ending.expired >= 0) {
                             warn(QStringLiteral("no whole answer within %1 s").arg(limits::analyticsMs / 1000));
                         } else if (ending.oversized) {
                             warn(QStringLiteral("the answer is longer than %1 bytes")
                                      .arg(limits::analyticsAnswerBytes));
                         } else if (r.error() != QNetworkReply::NoError && !answered) {
                             // Error texts can carry the request's address, which holds the secret.
                             QString text = r.errorString();
                             text.replace(config.apiSecret, QStringLiteral("…"));
                             text.replace(config.measurementId, QStringLiteral("…"));
                             warn(text);
                         }
                         // Emitted after every ending, failed or not, so a listener can wait for
                         // any request to finish.
                         emit sent();
                     });
}

bool analyticsOff()
{
    return !qEnvironmentVariableIsEmpty("PENDREL_DIR");
}

void initAnalytics()
{
    // Returning here means the build configuration is never even gathered while analytics are off.
    if (analyticsOff())
        return;
    initAnalytics(AnalyticsConfig::fromBuild());
}

void initAnalytics(const AnalyticsConfig &config)
{
    // Because this flag is static, a later call with a different config is ignored as well.
    static bool tried = false;
    // Checked again here because this overload can be called directly, bypassing the check in the
    // one above.
    if (analyticsOff() || tried)
        return;
    // One attempt per process: a failed start leaves analytics off until the next run.
    tried = true;
    processClient() = Analytics::start(config);
}

Analytics *analytics()
{
    return processClient().get();
}

void trackScreen(const QString &name)
{
    if (!analytics())
        return;
    // The title and screen name are both the bare name, and the location is the name appended to
    // the app's own scheme prefix.
    analytics()->send(QStringLiteral("page_view"),
                      Json{{"page_title", toStd(name)},
                           {"page_location", toStd(QStringLiteral("app://ovrin/") + name)},
                           {"screen_name", toStd(name)}});
}

void track(const QString &name, const Json &params)
{
    // Does nothing when no client was started.
    if (analytics())
        analytics()->send(name, params);
}

} // namespace ovrin
