#pragma once

#include "server/storage.h"

#include <QHash>
#include <QMultiHash>
#include <QObject>
#include <QString>
#include <memory>

class QWebSocket;

namespace ovrin {
class Clock;
class Timer;
}

namespace ovrin::server {

// The live sockets this process holds, by account. A device hears "sync"
// when rows of its account changed through another device; the sockets of a
// removed device or account are closed. A socket that leaves a ping of ours
// unanswered for a whole interval is gone and is dropped.
class LiveHub : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kPingMs = 60'000;
    // The app only ever listens; anything it sends is small.
    static constexpr qint64 kMaxMessageBytes = 4096;

    explicit LiveHub(Clock &clock, QObject *parent = nullptr);
    ~LiveHub() override;

    // Keeps a socket that signed in as `device` of `account`.
    void add(QWebSocket *socket, qint64 account, const QString &device);
    void apply(const Change &change);
    // Closes every socket as the server goes away.
    void closeAll();
    int count() const { return static_cast<int>(sockets.size()); }

signals:
    void countChanged();

private:
    struct Entry
    {
        qint64 account = 0;
        QString device;
        bool awaitingPong = false;
    };
    void drop(QWebSocket *socket);
    void sweep();

    Clock &clock;
    QHash<QWebSocket *, Entry> sockets;
    QMultiHash<qint64, QWebSocket *> byAccount;
    std::unique_ptr<Timer> pings;
};

} // namespace ovrin::server
