#include "live_hub.h"

#include "core/clock.h"

#include <QWebSocket>

namespace ovrin::server {

LiveHub::LiveHub(Clock &c, QObject *parent) : QObject(parent), clock(c)
{
    pings = clock.timer([this] { sweep(); });
    pings->setRepeating(true);
}

LiveHub::~LiveHub()
{
    const QList<QWebSocket *> open = sockets.keys();
    sockets.clear();
    for (QWebSocket *ws : open) {
        ws->disconnect(this);
        ws->abort();
        delete ws;
    }
}

void LiveHub::add(QWebSocket *ws, qint64 account, const QString &device)
{
    ws->setParent(this);
    ws->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    ws->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
    sockets.insert(ws, Entry{account, device, false});
    byAccount.insert(account, ws);
    connect(ws, &QWebSocket::pong, this, [this, ws] {
        const auto it = sockets.find(ws);
        if (it != sockets.end())
            it->awaitingPong = false;
    });
    connect(ws, &QWebSocket::disconnected, this, [this, ws] { drop(ws); });
    if (!pings->isActive())
        pings->start(kPingMs);
    emit countChanged();
}

void LiveHub::drop(QWebSocket *ws)
{
    const auto it = sockets.find(ws);
    if (it == sockets.end())
        return;
    byAccount.remove(it->account, ws);
    sockets.erase(it);
    ws->disconnect(this);
    ws->deleteLater();
    if (sockets.isEmpty())
        pings->stop();
    emit countChanged();
}

void LiveHub::apply(const Change &change)
{
    const QList<QWebSocket *> theirs = byAccount.values(change.account);
    for (QWebSocket *ws : theirs) {
        const Entry entry = sockets.value(ws);
        switch (change.kind) {
        case Change::Kind::rows:
            if (entry.device != change.device || change.device.isEmpty())
                ws->sendTextMessage(QStringLiteral("sync"));
            break;
        case Change::Kind::deviceRemoved:
            if (entry.device == change.device)
                ws->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("signed out"));
            break;
        case Change::Kind::accountRemoved:
            ws->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("account removed"));
            break;
        }
    }
}

void LiveHub::closeAll()
{
    const QList<QWebSocket *> open = sockets.keys();
    for (QWebSocket *ws : open)
        ws->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("server stopping"));
}

void LiveHub::sweep()
{
    const QList<QWebSocket *> open = sockets.keys();
    for (QWebSocket *ws : open) {
        Entry &e = sockets[ws];
        if (e.awaitingPong) {
            // Gone without a word: nothing will ever say so but this.
            ws->abort();
            drop(ws);
            continue;
        }
        e.awaitingPong = true;
        ws->ping();
    }
}

} // namespace ovrin::server
