#pragma once

#include <QString>
#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

namespace ovrin {

// Copies a WAL database's log back into its file on a thread of its own, so
// that a commit on the writing connection only appends to the log. SQLite would
// otherwise checkpoint on the committing connection once the log passes 1,000
// pages: a long note's save then also wrote and synced the whole file.
class WalCheckpoints
{
public:
    // A commit that leaves the log this long asks the thread for a checkpoint.
    static constexpr int kAfterPages = 1000;
    // Past this many pages the thread has fallen behind: the committing connection
    // checkpoints itself, as SQLite would, so that the log cannot grow without end.
    static constexpr int kCapPages = 20000;

    // Takes over the checkpoints of `writer`, a connection to the database file `path`.
    WalCheckpoints(sqlite3 *writer, const QString &path, int capPages = kCapPages);
    ~WalCheckpoints();
    WalCheckpoints(const WalCheckpoints &) = delete;
    WalCheckpoints &operator=(const WalCheckpoints &) = delete;

    // While held, the thread runs no checkpoint (for tests: what a commit alone does).
    void hold(bool held);
    // Waits until no checkpoint is asked for or running, unless held.
    void settle();
    // Checkpoints the writing connection ran itself.
    int onWriter() const;

private:
    static int committed(void *self, sqlite3 *db, const char *name, int pages);
    void run();

    sqlite3 *const writer;
    const QByteArray path;
    const int cap;
    mutable std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;
    bool wanted = false;
    bool running = false;
    bool held = false;
    bool stopping = false;
    bool broken = false; // the thread's connection could not open
    int ranOnWriter = 0;
    std::thread worker;
};

} // namespace ovrin
