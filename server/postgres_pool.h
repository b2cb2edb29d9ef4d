#pragma once

#include <QByteArray>
#include <condition_variable>
#include <mutex>
#include <vector>

typedef struct pg_conn PGconn;

namespace ovrin::server {

// Connections to one PostgreSQL database for the threads that call the store.
// A libpq connection serves one thread at a time, so each call leases one and
// gives it back; at most `size` are open, and a caller waits for a free one.
// A connection found broken after use is closed, and the next lease opens a
// new one, so the store comes back by itself after a database restart.
class PostgresPool
{
public:
    PostgresPool(QByteArray conninfo, int size);
    ~PostgresPool();
    PostgresPool(const PostgresPool &) = delete;
    PostgresPool &operator=(const PostgresPool &) = delete;

    class Lease
    {
    public:
        Lease(Lease &&other) noexcept : pool(other.pool), held(other.held) { other.held.conn = nullptr; }
        Lease &operator=(Lease &&) = delete;
        ~Lease();
        PGconn *get() const { return held.conn; }
        // Whether the store's statements are prepared on this connection: it
        // goes with the connection, and a new one starts without them.
        bool prepared() const { return held.prepared; }
        void setPrepared() { held.prepared = true; }

    private:
        friend class PostgresPool;
        struct Held
        {
            PGconn *conn = nullptr;
            bool prepared = false;
        };
        Lease(PostgresPool &pool, Held held) : pool(&pool), held(held) {}
        PostgresPool *pool;
        Held held;
    };

    // Throws StorageError when no connection can be opened.
    Lease lease();
    // A new connection of its own, not counted in a pool; throws StorageError.
    static PGconn *connect(const QByteArray &conninfo);
    // The same, without waiting: PQconnectPoll finishes it.
    static PGconn *startConnect(const QByteArray &conninfo);

private:
    void giveBack(Lease::Held held);

    const QByteArray conninfo;
    const int size;
    std::mutex mutex;
    std::condition_variable freed;
    std::vector<Lease::Held> idle;
    int open = 0;
};

} // namespace ovrin::server
