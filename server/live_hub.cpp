/*
 * Holds every live socket in two maps under one mutex: sockets owns each entry by its raw pointer,
 * and byAccount lists the pointers of each account, which forget keeps in step as entries leave.
 * add, drop and sweep change the maps, refresh the atomic held count, and emit countChanged once
 * the lock is let go. publish queues changes under a second mutex and schedules tell only when
 * none is pending.
 */
#include "live_hub.h"

#include "core/clock.h"

#include <algorithm>

namespace ovrin::server {

LiveHub::LiveHub(Clock &clock, int most, QObject *parent) : QObject(parent), perAccount(most)
{
    // Always running: sockets come and go on other threads, which may not start a timer of this one.
    pings = clock.timer([this] { sweep(); });
    // A socket whose ping is still unanswered at the next tick is aborted, so it has one interval
    // to answer.
    pings->setRepeating(true);
    pings->start(kPingMs);
}

LiveHub::~LiveHub()
{
    clear();
}

void LiveHub::setRunner(Runner run)
{
    std::lock_guard guard(queueLock);
    runner = std::move(run);
}

bool LiveHub::full(qint64 account) const
{
    std::lock_guard guard(lock);
    const auto it = byAccount.find(account);
    return it != byAccount.end() && static_cast<int>(it->second.size()) >= perAccount;
}

bool LiveHub::add(std::shared_ptr<LiveSocket> socket, qint64 account, const QString &device)
{
    {
        std::lock_guard guard(lock);
        auto &mine = byAccount[account];
        if (static_cast<int>(mine.size()) >= perAccount) {
            // Indexing made an empty set for an unseen account; when even that counts as full
            // (perAccount zero or less), the empty set is erased again.
            if (mine.empty())
                byAccount.erase(account);
            return false;
        }
        // The raw pointer keys both maps; the entry's shared_ptr keeps the socket alive until it
        // is dropped.
        const LiveSocket *key = socket.get();
        mine.insert(key);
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

void LiveHub::forget(std::unordered_map<const LiveSocket *, Entry>::iterator it)
{
    // Updates only byAccount and reads the entry, so callers erase the sockets entry after this.
    const auto mine = byAccount.find(it->second.account);
    if (mine != byAccount.end()) {
        mine->second.erase(it->first);
        if (mine->second.empty())
            byAccount.erase(mine);
    }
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
        forget(it);
        sockets.erase(it);
        held = static_cast<int>(sockets.size());
    }
    emit countChanged();
}

void LiveHub::apply(const Change &change)
{
    std::lock_guard guard(lock);
    const auto mine = byAccount.find(change.account);
    if (mine == byAccount.end())
        return;
    static const std::string kSync = "sync";
    for (const LiveSocket *key : mine->second) {
        const Entry &entry = sockets.at(key);
        switch (change.kind) {
        case Change::Kind::rows:
            // Rows changes skip the device that made them; an empty device names none, so every
            // socket hears sync.
            if (entry.device != change.device || change.device.isEmpty())
                entry.socket->send(kSync);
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

void LiveHub::publish(const Change &change)
{
    Runner run;
    {
        std::lock_guard guard(queueLock);
        if (!runner) {
            run = nullptr;
        } else {
            // A change already queued that says the same is told once for both.
            const bool same = std::any_of(queued.begin(), queued.end(), [&](const Change &c) {
                return c.kind == change.kind && c.account == change.account && c.device == change.device;
            });
            if (!same)
                queued.push_back(change);
            // A tell already handed to the runner will find this change in the queue.
            if (telling)
                return;
            telling = true;
            run = runner;
        }
    }
    if (!run)
        return apply(change);
    run([this] { tell(); });
}

void LiveHub::tell()
{
    std::vector<Change> batch;
    {
        std::lock_guard guard(queueLock);
        // Cleared before applying, so a change published during the loop schedules a fresh tell.
        batch.swap(queued);
        telling = false;
    }
    for (const Change &c : batch)
        apply(c);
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
        byAccount.clear();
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
        // A socket added between ticks is first pinged at the next tick and aborted at the one
        // after if still silent, so with kPingMs 60000 it goes 60 to 120 s after it was added.
        for (auto it = sockets.begin(); it != sockets.end();) {
            Entry &e = it->second;
            if (e.awaitingPong) {
                // Gone without a word: nothing will ever say so but this.
                e.socket->abort();
                gone.push_back(std::move(e.socket));
                forget(it);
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
