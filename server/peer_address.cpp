/*
 * Turns peer addresses into one form and into the keys that limits count under: plainAddress
 * unwraps IPv4-mapped IPv6, and networksOf zeroes an IPv6 address's host bits at three prefix
 * lengths.
 */
#include "peer_address.h"

#include <algorithm>

namespace ovrin::server {

QHostAddress plainAddress(const QHostAddress &address)
{
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address;
    const Q_IPV6ADDR a = address.toIPv6Address();
    // The mapped form is ten zero bytes, two 0xff bytes, then the four IPv4 bytes.
    const bool mapped = std::all_of(a.c, a.c + 10, [](quint8 b) { return b == 0; }) && a.c[10] == 0xff && a.c[11] == 0xff;
    if (!mapped)
        return address;
    return QHostAddress((quint32(a.c[12]) << 24) | (quint32(a.c[13]) << 16) | (quint32(a.c[14]) << 8) | quint32(a.c[15]));
}

QString networkOf(const QString &address)
{
    // The first entry is the narrowest: the IPv4 address itself or the IPv6 /64.
    return networksOf(address).constFirst();
}

QStringList networksOf(const QString &address)
{
    const QHostAddress a = plainAddress(QHostAddress(address));
    if (a.isNull())
        return {address};
    if (a.protocol() != QAbstractSocket::IPv6Protocol)
        return {a.toString()};
    QStringList out;
    for (const int bits : {64, 56, 48}) {
        Q_IPV6ADDR prefix = a.toIPv6Address();
        // All three lengths are whole bytes: for 56, bytes 7 to 15 are zeroed and bytes 0 to 6
        // stay.
        std::fill(prefix.c + bits / 8, prefix.c + 16, quint8(0));
        out << QHostAddress(prefix).toString() + u'/' + QString::number(bits);
    }
    return out;
}

} // namespace ovrin::server
