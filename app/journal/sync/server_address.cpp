/*
 * Turns a typed server address into a full URL or a catalog error. It adds a scheme, drops
 * trailing slashes, parses the address strictly, and then uses `carriesToken` and `loopbackHost`
 * so that plain http passes only for this machine.
 */
#include "journal/sync/server_address.h"

#include "l10n/l10n.h"

#include <QHostAddress>

namespace ovrin {

bool ServerAddress::loopbackHost(const QString &host)
{
    const QHostAddress address(host);
    if (!address.isNull())
        return address.isLoopback();
    return host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0;
}

bool ServerAddress::carriesToken(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString s = url.scheme();
    if (s == QStringLiteral("https") || s == QStringLiteral("wss"))
        return true;
    return (s == QStringLiteral("http") || s == QStringLiteral("ws")) && loopbackHost(url.host());
}

ServerAddress::Checked ServerAddress::check(const QString &typed)
{
    QString text = typed.trimmed();
    if (text.isEmpty())
        return {{}, l10n().serverAddressEmpty(QString::fromLatin1(kExample))};
    if (!text.contains(QStringLiteral("://"))) {
        // The host ends at the port, the path or, for a bracketed IPv6 address, its bracket.
        const QString host = text.startsWith(u'[') ? text.mid(1, text.indexOf(u']') - 1)
                                                   : text.section(u'/', 0, 0).section(u':', 0, 0);
        text = (loopbackHost(host) ? QStringLiteral("http://") : QStringLiteral("https://")) + text;
    }
    while (text.endsWith(u'/'))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return {{}, l10n().serverAddressInvalid(typed.trimmed(), QString::fromLatin1(kExample))};
    if (!carriesToken(url))
        return {{}, l10n().serverAddressInsecure(url.toString(QUrl::RemovePath))};
    return {url.toString(QUrl::FullyEncoded), std::nullopt};
}

} // namespace ovrin
