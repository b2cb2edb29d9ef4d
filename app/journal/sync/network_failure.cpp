#include "journal/sync/network_failure.h"

#include "l10n/l10n.h"

#include <QNetworkReply>

namespace ovrin {

QString networkFailureText(const QNetworkReply &reply)
{
    const QUrl url = reply.url();
    const QString server = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                               .toString();
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError: return l10n().netRefused(server);
    case QNetworkReply::RemoteHostClosedError:
        // A plain-http server meeting a TLS hello may just hang up.
        if (url.scheme() == QStringLiteral("https"))
            return l10n().netTlsOnPlain(server);
        return l10n().netClosed(server);
    case QNetworkReply::HostNotFoundError: return l10n().netNoHost(url.host());
    case QNetworkReply::SslHandshakeFailedError:
        // A certificate the system does not trust is a TLS server all the same;
        // its own words say which check failed.
        if (reply.errorString().contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
            return l10n().aiUnreachableDetail(server, reply.errorString());
        return l10n().netTlsOnPlain(server);
    default: return l10n().netUnreachable(server);
    }
}

} // namespace ovrin
