#pragma once

#include "support/wait_for.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>

namespace ovrin::test {

// Whether something on this machine takes connections on `port` now.
inline bool listening(quint16 port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    bool connected = false;
    bool failed = false;
    QObject::connect(&s, &QTcpSocket::connected, [&] { connected = true; });
    QObject::connect(&s, &QTcpSocket::errorOccurred, [&] { failed = true; });
    waitFor([&] { return connected || failed; });
    return connected;
}

} // namespace ovrin::test
