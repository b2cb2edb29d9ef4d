#pragma once

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

struct sqlite3;

namespace ovrin {

// The journal's second thread, with a connection of its own to the database
// file. It makes the writes handed to it, in order, so that a very long text
// does not hold the UI thread while SQLite converts and writes it; and it copies
// the write-ahead log back into the file, so that a commit on the UI's
// connection only appends to the log. SQLite would otherwise checkpoint on the
// committing connection once the log passes 1,000 pages: a long note's save
// then also wrote and synced the whole file.
class JournalThread
{
public:
    // A commit that leaves the log this long asks the thread for a checkpoint.
    static constexpr int kAfterPages = 1000;
    // Past this many pages the thread has fallen behind: the committing connection
    // checkpoints itself, as SQLite would, so that the log cannot grow without end.
    static constexpr int kCapPages = 20000;

    using Job = std::function<void(sqlite3 *)>;

    // Takes over the checkpoints of `writer`, a connection to the database file `path`.
    JournalThread(sqlite3 *writer, const QString &path, int capPages = kCapPages);
    // Makes the writes still handed over first.
    ~JournalThread();
    JournalThread(const JournalThread &) = delete;
    JournalThread &operator=(const JournalThread &) = delete;

    // Runs `job` on the thread's connection after those handed over before it; on
    // the writer's, here and now, when the thread's connection could not open.
    void hand(Job job);
    // Runs `then` on the thread once the jobs handed over so far have run (here and now
    // without a thread); it is no job of its own: handed() does not count it.
    void afterJobs(std::function<void()> then);
    // Waits until every job handed over has run.
    void finishJobs();
    // Jobs handed over so far.
    int handed() const;
    // Whether a job handed over is still to run or running.
    bool working() const;

    // While held, the thread runs no checkpoint (for tests: what a commit alone does).
    void hold(bool held);
    // Waits until no job or checkpoint is asked for or running, unless held.
    void settle();
    // Checkpoints the writing connection ran itself.
    int onWriter() const;

private:
    static int committed(void *self, sqlite3 *db, const char *name, int pages);
    void run();

    sqlite3 *const writer;
    sqlite3 *own = nullptr;
    const int cap;
    mutable std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> jobs;
    bool jobRunning = false;
    bool wanted = false;
    bool running = false;
    bool held = false;
    bool stopping = false;
    int ranOnWriter = 0;
    int jobsHanded = 0;
    std::thread worker;
};

} // namespace ovrin
