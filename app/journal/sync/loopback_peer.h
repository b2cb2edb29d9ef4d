#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <optional>

class QTcpSocket;

namespace ovrin {

// Whose program is at the other end of a connection to one of this app's
// loopback servers. Every user of the computer can reach 127.0.0.1; only the
// kernel's socket tables tell a program of another user's.
enum class PeerUser {
    mine,
    other,
    unknown, // this system does not say (no socket tables to read)
};
PeerUser loopbackPeerUser(const QTcpSocket &accepted);

// The owner's uid, in one of the kernel's TCP tables (/proc/net/tcp or tcp6),
// of the socket whose own end is `local` and whose far end is `remote`; none
// when no such socket is listed.
std::optional<uint> socketOwnerInTable(const QByteArray &table, const QHostAddress &local, quint16 localPort,
                                       const QHostAddress &remote, quint16 remotePort);

} // namespace ovrin
