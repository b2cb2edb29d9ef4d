#include "journal_thread.h"

#include <QtDebug>
#include <sqlite3.h>

namespace ovrin {

JournalThread::JournalThread(sqlite3 *writer, const QString &path, int capPages) : writer(writer), cap(capPages)
{
    // A connection finds the log only once it has read the database. A long write
    // of the UI may be waited for, but never failed for want of the lock.
    if (sqlite3_open_v2(path.toUtf8().constData(), &own, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
        || sqlite3_exec(own, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        qWarning().noquote() << "store: the journal's second connection could not open:"
                             << QString::fromUtf8(own ? sqlite3_errmsg(own) : "out of memory");
        sqlite3_close(own);
        own = nullptr;
        return; // SQLite's own checkpoints stay, and handed writes are made at once
    }
    sqlite3_extended_result_codes(own, 1);
    sqlite3_busy_timeout(own, 10000);
    // Replaces SQLite's own checkpoint after commits, which is itself such a hook.
    sqlite3_wal_hook(writer, &JournalThread::committed, this);
    worker = std::thread([this] { run(); });
}

JournalThread::~JournalThread()
{
    if (!own)
        return;
    sqlite3_wal_hook(writer, nullptr, nullptr);
    {
        std::lock_guard<std::mutex> g(lock);
        stopping = true;
    }
    wake.notify_all();
    worker.join();
    sqlite3_close(own);
}

void JournalThread::hand(Job job)
{
    if (!own) {
        job(writer);
        return;
    }
    {
        std::lock_guard<std::mutex> g(lock);
        jobs.push_back(std::move(job));
        ++jobsHanded;
    }
    wake.notify_all();
}

void JournalThread::afterJobs(std::function<void()> then)
{
    if (!own) {
        then();
        return;
    }
    {
        std::lock_guard<std::mutex> g(lock);
        jobs.push_back([then = std::move(then)](sqlite3 *) { then(); });
    }
    wake.notify_all();
}

void JournalThread::finishJobs()
{
    std::unique_lock<std::mutex> g(lock);
    idle.wait(g, [this] { return jobs.empty() && !jobRunning; });
}

int JournalThread::handed() const
{
    std::lock_guard<std::mutex> g(lock);
    return jobsHanded;
}

bool JournalThread::working() const
{
    std::lock_guard<std::mutex> g(lock);
    return !jobs.empty() || jobRunning;
}

void JournalThread::hold(bool on)
{
    {
        std::lock_guard<std::mutex> g(lock);
        held = on;
    }
    wake.notify_all();
}

void JournalThread::settle()
{
    std::unique_lock<std::mutex> g(lock);
    idle.wait(g, [this] { return jobs.empty() && !jobRunning && (held || !own || (!wanted && !running)); });
}

int JournalThread::onWriter() const
{
    std::lock_guard<std::mutex> g(lock);
    return ranOnWriter;
}

int JournalThread::committed(void *self, sqlite3 *db, const char *name, int pages)
{
    auto *me = static_cast<JournalThread *>(self);
    if (pages < kAfterPages)
        return SQLITE_OK;
    std::unique_lock<std::mutex> g(me->lock);
    if (pages < me->cap) {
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

void JournalThread::run()
{
    std::unique_lock<std::mutex> g(lock);
    for (;;) {
        wake.wait(g, [this] { return stopping || !jobs.empty() || (wanted && !held); });
        if (!jobs.empty()) {
            Job job = std::move(jobs.front());
            jobs.pop_front();
            jobRunning = true;
            g.unlock();
            job(own);
            g.lock();
            jobRunning = false;
            idle.notify_all();
            continue;
        }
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
}

} // namespace ovrin
