#include "wal_checkpoints.h"

#include <QtDebug>
#include <sqlite3.h>

namespace ovrin {

WalCheckpoints::WalCheckpoints(sqlite3 *writer, const QString &path, int capPages)
    : writer(writer), path(path.toUtf8()), cap(capPages)
{
    // Replaces SQLite's own checkpoint after commits, which is itself such a hook.
    sqlite3_wal_hook(writer, &WalCheckpoints::committed, this);
    worker = std::thread([this] { run(); });
}

WalCheckpoints::~WalCheckpoints()
{
    sqlite3_wal_hook(writer, nullptr, nullptr);
    {
        std::lock_guard<std::mutex> g(lock);
        stopping = true;
    }
    wake.notify_all();
    worker.join();
}

void WalCheckpoints::hold(bool on)
{
    {
        std::lock_guard<std::mutex> g(lock);
        held = on;
    }
    wake.notify_all();
}

void WalCheckpoints::settle()
{
    std::unique_lock<std::mutex> g(lock);
    idle.wait(g, [this] { return held || broken || stopping || (!wanted && !running); });
}

int WalCheckpoints::onWriter() const
{
    std::lock_guard<std::mutex> g(lock);
    return ranOnWriter;
}

int WalCheckpoints::committed(void *self, sqlite3 *db, const char *name, int pages)
{
    auto *me = static_cast<WalCheckpoints *>(self);
    if (pages < kAfterPages)
        return SQLITE_OK;
    std::unique_lock<std::mutex> g(me->lock);
    if (pages < me->cap && !me->broken) {
        me->wanted = true;
        g.unlock();
        me->wake.notify_all();
        return SQLITE_OK;
    }
    ++me->ranOnWriter;
    g.unlock();
    // Busy when the thread is checkpointing now: the log then shrinks anyway.
    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

void WalCheckpoints::run()
{
    sqlite3 *own = nullptr;
    // A connection finds the log only once it has read the database.
    if (sqlite3_open_v2(path.constData(), &own, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
        || sqlite3_exec(own, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        qWarning().noquote() << "store: the checkpoint thread could not open the journal:"
                             << QString::fromUtf8(own ? sqlite3_errmsg(own) : "out of memory");
        sqlite3_close(own);
        std::lock_guard<std::mutex> g(lock);
        broken = true;
        idle.notify_all();
        return;
    }
    std::unique_lock<std::mutex> g(lock);
    for (;;) {
        wake.wait(g, [this] { return stopping || (wanted && !held); });
        if (stopping)
            break;
        wanted = false;
        running = true;
        g.unlock();
        // PASSIVE waits for nobody: what a reader still uses is copied by a later one.
        sqlite3_wal_checkpoint_v2(own, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        g.lock();
        running = false;
        idle.notify_all();
    }
    g.unlock();
    sqlite3_close(own);
}

} // namespace ovrin
