#include "journal/sync/loopback_peer.h"

#include <QFile>
#include <QList>
#include <QTcpSocket>
#include <QtEndian>
#include <cstring>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace ovrin {

namespace {

// An address as the kernel lists it: each 32-bit word of the address, in the
// order it has in memory, printed as this machine reads it in hexadecimal.
// So the form follows the byte order of whatever machine reads it.
QByteArray listed(const QHostAddress &address, quint16 port, bool six)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    const quint32 network = qToBigEndian(v4);
    QByteArray bytes;
    if (!six) {
        if (!isV4)
            return {};
        bytes = QByteArray(reinterpret_cast<const char *>(&network), 4);
    } else if (isV4) {
        // A socket of both families that reached an IPv4 address lists it mapped.
        bytes = QByteArray(10, '\0') + QByteArray(2, '\xff') + QByteArray(reinterpret_cast<const char *>(&network), 4);
    } else {
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        bytes = QByteArray(reinterpret_cast<const char *>(v6.c), 16);
    }
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); i += 4) {
        quint32 word = 0;
        std::memcpy(&word, bytes.constData() + i, 4);
        out += QByteArray::number(word, 16).rightJustified(8, '0').toUpper();
    }
    return out + ':' + QByteArray::number(port, 16).rightJustified(4, '0').toUpper();
}

} // namespace

std::optional<uint> socketOwnerInTable(const QByteArray &table, const QHostAddress &local, quint16 localPort,
                                       const QHostAddress &remote, quint16 remotePort)
{
    const QList<QByteArray> lines = table.split('\n');
    if (lines.isEmpty())
        return std::nullopt;
    // The heading names no table; the first address's length tells which it is.
    const QList<QByteArray> first = lines.value(1).simplified().split(' ');
    const bool six = first.value(1).indexOf(':') == 32;
    const QByteArray wantLocal = listed(local, localPort, six);
    const QByteArray wantRemote = listed(remote, remotePort, six);
    if (wantLocal.isEmpty() || wantRemote.isEmpty())
        return std::nullopt;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        if (f.size() < 8 || f[1].toUpper() != wantLocal || f[2].toUpper() != wantRemote)
            continue;
        bool ok = false;
        const uint uid = f[7].toUInt(&ok);
        if (ok)
            return uid;
    }
    return std::nullopt;
}

PeerUser loopbackPeerUser(const QTcpSocket &accepted)
{
#ifdef Q_OS_LINUX
    // The peer's own socket: its end is our far end, and the other way round.
    bool readable = false;
    for (const char *path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        readable = true;
        const std::optional<uint> owner = socketOwnerInTable(file.readAll(), accepted.peerAddress(), accepted.peerPort(),
                                                             accepted.localAddress(), accepted.localPort());
        if (owner)
            return *owner == geteuid() ? PeerUser::mine : PeerUser::other;
    }
    // Listed nowhere, the peer is gone already, or not of this computer's
    // network at all: nobody to answer.
    return readable ? PeerUser::other : PeerUser::unknown;
#else
    Q_UNUSED(accepted);
    return PeerUser::unknown;
#endif
}

} // namespace ovrin
