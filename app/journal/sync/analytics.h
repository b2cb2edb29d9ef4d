#pragma once

#include "core/json.h"

#include <QObject>
#include <QString>
#include <memory>

class QNetworkAccessManager;

namespace ovrin {

class Clock;

// Where and as what the anonymous usage events go.
struct AnalyticsConfig
{
    QString endpoint;      // the collection endpoint, path "/mp/collect"
    QString measurementId; // empty: analytics off
    QString apiSecret;     // empty: analytics off
    QString folder;        // holds "analytics-id"
    QString appVersion;
    QString locale;        // e.g. "en-US"
    QString operatingSystem;
    QString operatingSystemVersion;
    Clock *clock = nullptr; // the system clock when null

    // The build's endpoint, id and secret; "Ovrin" under the app-data root; this machine.
    static AnalyticsConfig fromBuild();
};

// One anonymous installation sending Measurement Protocol events. Sending is
// fire-and-forget: failures print "analytics: …" and change nothing.
class Analytics : public QObject
{
    Q_OBJECT
public:
    // Reads (or first makes) the installation id and starts a session. None when
    // the endpoint, id or secret is missing or the id file cannot be kept.
    static std::unique_ptr<Analytics> start(const AnalyticsConfig &config);
    ~Analytics() override;

    void send(const QString &name, const Json &params = Json::object());
    // The request body of one event.
    Json body(const QString &name, const Json &params) const;

    const QString &clientId() const { return id; }
    qint64 sessionId() const { return session; }

signals:
    // A request has ended, whether it reached the endpoint or not.
    void sent();

private:
    Analytics(const AnalyticsConfig &config, const QString &clientId, qint64 sessionId);
    AnalyticsConfig config;
    QString id;
    qint64 session;
    std::unique_ptr<QNetworkAccessManager> http;
};

// True while PENDREL_DIR is set and not empty (development and test runs).
bool analyticsOff();
// Starts the process-wide client once, unless analyticsOff().
void initAnalytics();
void initAnalytics(const AnalyticsConfig &config);
// The process-wide client, or null.
Analytics *analytics();
// "page_view" of a screen; nothing while analytics are off.
void trackScreen(const QString &name);
void track(const QString &name, const Json &params = Json::object());

// The locale as sent: "_" becomes "-", cut before the first "." (en_US.UTF-8 -> en-US).
QString analyticsLocale(const QString &localeName);

} // namespace ovrin
