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
        Lease(PostgresPool &pool, PGconn *conn) : pool(&pool), conn(conn) {}
        Lease(Lease &&other) noexcept : pool(other.pool), conn(other.conn) { other.conn = nullptr; }
        Lease &operator=(Lease &&) = delete;
        ~Lease();
        PGconn *get() const { return conn; }

    private:
        PostgresPool *pool;
        PGconn *conn;
    };

    // Throws StorageError when no connection can be opened.
    Lease lease();
    // A new connection of its own, not counted in a pool; throws StorageError.
    static PGconn *connect(const QByteArray &conninfo);
    // The same, without waiting: PQconnectPoll finishes it.
    static PGconn *startConnect(const QByteArray &conninfo);

private:
    void giveBack(PGconn *conn);

    const QByteArray conninfo;
    const int size;
    std::mutex mutex;
    std::condition_variable freed;
    std::vector<PGconn *> idle;
    int open = 0;
};

} // namespace ovrin::server
