#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace ovrin::server {

// An IPv4 address mapped into IPv6 (a dual-stack socket's view of an IPv4
// peer) as the IPv4 address itself; any other address unchanged. Every check
// of an address sees it in this one form, so none can take it for another.
QHostAddress plainAddress(const QHostAddress &address);

// What the limits of one client count under: an IPv4 address, or the /64 of
// an IPv6 one, since one subscriber is given a whole /64 and picks its
// addresses there at will. Text that is no address is its own key.
QString networkOf(const QString &address);

// The networks whose limits a client counts under, narrowest first: an IPv4
// address alone; for IPv6 its /64, the /56 many providers give one home, and
// the /48 of one site, each written with its length. Text that is no address
// is its own one network.
QStringList networksOf(const QString &address);

} // namespace ovrin::server
