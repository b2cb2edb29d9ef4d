#pragma once

#include "server/storage.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ovrin {
class Clock;
class Timer;
}

namespace ovrin::server {

// One live socket as the hub drives it. Every call may come from any thread
// and only queues the work on the socket's own connection.
class LiveSocket
{
public:
    virtual ~LiveSocket() = default;
    virtual void send(const std::string &text) = 0;
    virtual void ping() = 0;
    // A WebSocket close with its code and reason.
    virtual void close(int code, const std::string &reason) = 0;
    // Drops the connection without a word.
    virtual void abort() = 0;
};

// The live sockets this process holds, by account. A device hears "sync"
// when rows of its account changed through another device; the sockets of a
// removed device or account are closed. A socket that leaves a ping of ours
// unanswered for a whole interval is gone and is dropped. Safe on any thread;
// the pings follow the clock, on the thread that made the hub.
class LiveHub : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kPingMs = 60'000;
    // The app only ever listens; anything it sends is small.
    static constexpr qint64 kMaxMessageBytes = 4096;
    // The close codes of RFC 6455 the hub uses.
    static constexpr int kGoingAway = 1001;
    static constexpr int kPolicy = 1008;
    static constexpr int kTryAgainLater = 1013;

    LiveHub(Clock &clock, int perAccount, QObject *parent = nullptr);
    ~LiveHub() override;

    // Where published changes are told to the sockets, away from the call
    // that made them; without one, `publish` tells them at once.
    using Runner = std::function<void(std::function<void()>)>;
    void setRunner(Runner run);

    // Whether the account holds as many sockets as it may.
    bool full(qint64 account) const;
    // Keeps a socket that signed in as `device` of `account`; false, keeping
    // nothing, when the account is full.
    bool add(std::shared_ptr<LiveSocket> socket, qint64 account, const QString &device);
    // The socket answered a ping.
    void pong(const LiveSocket *socket);
    // The socket's connection ended.
    void drop(const LiveSocket *socket);
    // Tells the sockets of the change's account, at once, on this thread.
    void apply(const Change &change);
    // Queues the change for the runner: the same whatever the number of
    // sockets, so that a push's own time never grows with its account's
    // sockets. Changes queued together that say the same are told once.
    void publish(const Change &change);
    // Closes every socket as the server goes away.
    void closeAll();
    // Lets every socket go at once, closing nothing: their connections are ending anyway.
    void clear();
    int count() const { return held.load(); }

signals:
    // From whichever thread changed the count.
    void countChanged();

private:
    struct Entry
    {
        std::shared_ptr<LiveSocket> socket;
        qint64 account = 0;
        QString device;
        bool awaitingPong = false;
    };
    void sweep();
    void forget(std::unordered_map<const LiveSocket *, Entry>::iterator it);
    void tell();

    mutable std::mutex lock;
    std::unordered_map<const LiveSocket *, Entry> sockets;
    std::unordered_map<qint64, std::unordered_set<const LiveSocket *>> byAccount;
    std::mutex queueLock;
    std::vector<Change> queued;
    bool telling = false;
    Runner runner;
    std::atomic<int> held{0};
    int perAccount;
    std::unique_ptr<Timer> pings;
};

} // namespace ovrin::server
