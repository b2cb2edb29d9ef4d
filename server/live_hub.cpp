#include "live_hub.h"

#include "core/clock.h"

#include <vector>

namespace ovrin::server {

LiveHub::LiveHub(Clock &clock, int most, QObject *parent) : QObject(parent), perAccount(most)
{
    // Always running: sockets come and go on other threads, which may not start a timer of this one.
    pings = clock.timer([this] { sweep(); });
    pings->setRepeating(true);
    pings->start(kPingMs);
}

LiveHub::~LiveHub()
{
    clear();
}

bool LiveHub::full(qint64 account) const
{
    std::lock_guard guard(lock);
    const auto it = perAccountCount.find(account);
    return it != perAccountCount.end() && it->second >= perAccount;
}

bool LiveHub::add(std::shared_ptr<LiveSocket> socket, qint64 account, const QString &device)
{
    {
        std::lock_guard guard(lock);
        int &mine = perAccountCount[account];
        if (mine >= perAccount)
            return false;
        ++mine;
        const LiveSocket *key = socket.get();
        sockets.emplace(key, Entry{std::move(socket), account, device, false});
        held = static_cast<int>(sockets.size());
    }
    emit countChanged();
    return true;
}

void LiveHub::pong(const LiveSocket *socket)
{
    std::lock_guard guard(lock);
    const auto it = sockets.find(socket);
    if (it != sockets.end())
        it->second.awaitingPong = false;
}

void LiveHub::drop(const LiveSocket *socket)
{
    std::shared_ptr<LiveSocket> gone; // let go outside the lock: it may end the connection
    {
        std::lock_guard guard(lock);
        const auto it = sockets.find(socket);
        if (it == sockets.end())
            return;
        gone = std::move(it->second.socket);
        if (--perAccountCount[it->second.account] <= 0)
            perAccountCount.erase(it->second.account);
        sockets.erase(it);
        held = static_cast<int>(sockets.size());
    }
    emit countChanged();
}

void LiveHub::apply(const Change &change)
{
    std::lock_guard guard(lock);
    for (const auto &[key, entry] : sockets) {
        if (entry.account != change.account)
            continue;
        switch (change.kind) {
        case Change::Kind::rows:
            if (entry.device != change.device || change.device.isEmpty())
                entry.socket->send("sync");
            break;
        case Change::Kind::deviceRemoved:
            if (entry.device == change.device)
                entry.socket->close(kPolicy, "signed out");
            break;
        case Change::Kind::accountRemoved:
            entry.socket->close(kPolicy, "account removed");
            break;
        }
    }
}

void LiveHub::closeAll()
{
    std::lock_guard guard(lock);
    for (const auto &[key, entry] : sockets)
        entry.socket->close(kGoingAway, "server stopping");
}

void LiveHub::clear()
{
    std::unordered_map<const LiveSocket *, Entry> all;
    {
        std::lock_guard guard(lock);
        all.swap(sockets);
        perAccountCount.clear();
        held = 0;
    }
}

void LiveHub::sweep()
{
    std::vector<std::shared_ptr<LiveSocket>> gone;
    {
        std::lock_guard guard(lock);
        if (sockets.empty())
            return;
        for (auto it = sockets.begin(); it != sockets.end();) {
            Entry &e = it->second;
            if (e.awaitingPong) {
                // Gone without a word: nothing will ever say so but this.
                e.socket->abort();
                gone.push_back(std::move(e.socket));
                if (--perAccountCount[e.account] <= 0)
                    perAccountCount.erase(e.account);
                it = sockets.erase(it);
                continue;
            }
            e.awaitingPong = true;
            e.socket->ping();
            ++it;
        }
        held = static_cast<int>(sockets.size());
    }
    if (!gone.empty())
        emit countChanged();
}

} // namespace ovrin::server
