#pragma once

#include "server/storage.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct sqlite3_stmt;

namespace ovrin::sql {
class Connection;
}

namespace ovrin::server {

// The store in one SQLite file (WAL), for one server process. Writes go
// through one connection behind a lock, as SQLite writes one transaction at a
// time anyway (the command-line calls of the same program wait for the lock
// of the file); reads each take a connection of their own, so pulls and
// sign-in checks never wait for a push.
class SqliteStorage : public Storage
{
public:
    // Opens (or makes) the file and runs the migrations it lacks.
    explicit SqliteStorage(const QString &path);
    ~SqliteStorage() override;

    std::optional<Account> createAccount(const QString &email, const QByteArray &passwordHash, qint64 now) override;
    std::optional<Account> accountByEmail(const QString &email) override;
    std::optional<Account> account(qint64 id) override;
    std::vector<Account> accounts() override;
    bool removeAccount(qint64 id) override;

    void addDevice(const Device &device, const QByteArray &tokenHash) override;
    std::optional<Device> deviceByTokenHash(const QByteArray &tokenHash) override;
    std::optional<std::pair<Device, Account>> deviceAndAccount(const QByteArray &tokenHash) override;
    std::vector<Device> devices(qint64 account) override;
    void touchDevice(const QString &id, qint64 lastUsed) override;
    bool removeDevice(qint64 account, const QString &id) override;

    PushResult push(qint64 account, const QString &device, const std::vector<Row> &rows, const Quota &quota) override;
    std::unique_ptr<RowFeed> pushFeed(qint64 account, const QString &device, const Quota &quota) override;
    Page pull(qint64 account, qint64 after, int limit, qint64 maxBytes = kAnyBytes) override;
    std::vector<Row> find(qint64 account, const std::vector<RowKey> &keys) override;
    Quota usage(qint64 account) override;

    bool countTry(const std::vector<TryLimit> &limits, qint64 at) override;
    bool underLimits(const std::vector<TryLimit> &limits) override;
    void uncountTry(const QString &key, qint64 at) override;
    void clearFailures(const QString &key) override;

    int schemaVersion() override;
    void pollChanges() override;
    void stopWaiting(bool on) override { givingUp = on; }

    // Transactions the pushes have gone to disk in so far.
    int pushGroups() const { return groups.load(); }
    // Pushes handed over whole and waiting for a group to take them.
    int pushesWaiting();
    // Rows the pushes have written so far, those undone after it included.
    qint64 pushRowsWritten() const { return rowsWritten.load(); }

    // The numbered migrations this build knows; the file's user_version is the last one applied.
    static int knownVersion();

private:
    void migrate();
    // Runs body in one immediate transaction; a throw rolls it back and goes on up.
    template<typename F>
    auto transaction(F &&body);

    // Runs body with a read-only connection no other thread uses meanwhile.
    // A mapped one reads the file through its map, as a pull's many pages are
    // best read; the map is made again after every write, which a lookup of a
    // few pages is better without.
    enum class Reader { plain, mapped };
    template<typename F>
    auto read(F &&body, Reader kind = Reader::plain);

    // A push waiting for the group it goes to disk with. Its rows are given
    // whole, or arrive in batches while the writer may already be writing it.
    struct Pending
    {
        qint64 account = 0;
        Quota quota;
        const std::vector<Row> *given = nullptr;
        std::deque<std::vector<Row>> arrived; // handed over, not yet written
        bool whole = false;                   // every row handed over
        bool abandoned = false;               // the rest could not be read: nothing of it stays
        bool taken = false;                   // in the writer's group
        bool done = false;
        PushResult result;
        std::exception_ptr failure;
        std::condition_variable turn;
        RowFeed::Finished then;               // set: nobody waits on `turn`, the writer calls it
    };
    class Feed;

    // The counters of the account a push is writing.
    struct PushCounts
    {
        qint64 seq = 0;
        qint64 count = 0;
        qint64 bytes = 0;
        qint64 countBefore = 0;
        qint64 bytesBefore = 0;
        std::size_t handed = 0; // rows of the push written or skipped so far
    };

    // Under pendingLock: queues p for the writer, which is started by the first push.
    void enqueue(Pending &p);
    void waitDone(std::unique_lock<std::mutex> &held, Pending &p);
    void writeLoop();
    void writeGroup(const std::vector<Pending *> &batch);
    void writeOne(Pending &p);
    PushCounts beginPush(qint64 account);
    void writeRows(qint64 account, PushCounts &counts, const std::vector<Row> &rows, PushResult &result);
    bool endPush(qint64 account, const PushCounts &counts, const Quota &quota);

    // Notes a removal for the other processes on the file, in the caller's transaction.
    void note(Change::Kind kind, qint64 account, const QString &device);
    // Of the watching connection, under watchLock.
    qint64 dataVersion();

    // A statement of the writing connection kept for its life, by its text.
    sqlite3_stmt *rawStatement(const char *sql);
    // The writing connection's wait for a file another process holds.
    static int waitForFile(void *store, int count);

    QString path;
    QString origin;            // this store's own notices, left unheard
    std::mutex watchLock;      // what pollChanges reads, on a connection of its own
    std::unique_ptr<sql::Connection> watcher;
    qint64 lastNotice = 0;
    qint64 seenVersion = 0;
    std::mutex lock;
    std::vector<sqlite3_stmt *> raw;
    std::unique_ptr<sql::Connection> db;
    std::mutex pendingLock;
    std::condition_variable writerWake; // the writer is its only waiter
    std::vector<Pending *> pending;
    bool stopping = false;
    std::thread writer;
    std::atomic<bool> givingUp{false};
    std::atomic<int> groups{0};
    std::atomic<qint64> rowsWritten{0};
    std::mutex readersLock;
    std::vector<std::unique_ptr<sql::Connection>> idleReaders;
    std::vector<std::unique_ptr<sql::Connection>> idleMapped;
};

} // namespace ovrin::server
