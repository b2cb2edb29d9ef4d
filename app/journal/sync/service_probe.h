#pragma once

#include "core/clock.h"
#include "journal/settings/settings.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace ovrin {

// Asks a server whose address a person typed what it is, before anything of
// theirs goes to it:
// - check(): GET "/v1/me" without a token. An Ovrin server answers 401 with a
//   JSON object; anything else (another status, a page, a redirect) is not one.
// - offers(): with the account token, POST "/v1/chat" with an empty object and
//   GET "/v1/avatar/info". A server without the feature answers 404 or 501
//   with a JSON object; any other answer counts as offering it. The empty
//   chat request asks a server that has the chat for nothing it would run.
// Callbacks come on the event loop, never after `owner` is destroyed.
class ServiceProbe : public QObject
{
public:
    using Checked = std::function<void(const std::optional<QString> &failure)>;
    using Offered = std::function<void(const std::optional<ServiceOffers> &offers)>;

    static constexpr qint64 kConnectMs = 10000;
    static constexpr qint64 kAnswerMs = 15000;
    static constexpr qint64 kAnswerBytes = 64 * 1024;

    static void check(QObject *owner, const QString &base, Clock &clock, Checked done);
    // None when either call got no HTTP answer.
    static void offers(QObject *owner, const QString &base, const QString &token, Clock &clock, Offered done);

private:
    struct Reply
    {
        std::optional<int> status; // none: no HTTP answer
        bool jsonObject = false;
        std::optional<QString> failure; // why there was no answer
    };
    using Replied = std::function<void(const Reply &)>;

    ServiceProbe(QObject *owner, QString base, Clock &clock);
    void send(const QByteArray &method, const QString &path, const std::optional<QString> &token, Replied done);

    QString base;
    Clock &clock;
    QNetworkAccessManager *http;
    int pending = 0;
};

} // namespace ovrin
