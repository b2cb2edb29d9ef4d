#include "postgres_pool.h"

#include "storage.h"

#include <libpq-fe.h>

#include <string>

namespace ovrin::server {

PostgresPool::PostgresPool(QByteArray conninfo, int size) : conninfo(std::move(conninfo)), size(size) {}

PostgresPool::~PostgresPool()
{
    for (PGconn *conn : idle)
        PQfinish(conn);
}

PGconn *PostgresPool::connect() const
{
    PGconn *conn = PQconnectdb(conninfo.constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        // libpq's message names the host and the cause, never the password.
        std::string why = conn ? PQerrorMessage(conn) : "out of memory";
        PQfinish(conn);
        while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
            why.pop_back();
        throw StorageError("cannot connect to PostgreSQL: " + why);
    }
    // Notices (such as a transaction's warnings) are no business of the server's log.
    PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr);
    return conn;
}

PostgresPool::Lease PostgresPool::lease()
{
    std::unique_lock lock(mutex);
    freed.wait(lock, [this] { return !idle.empty() || open < size; });
    while (!idle.empty()) {
        PGconn *conn = idle.back();
        idle.pop_back();
        // Reads what the server sent while the connection sat idle, without
        // waiting: a server that restarted has closed it, and it goes now
        // rather than failing the caller's first statement.
        if (PQconsumeInput(conn) && PQstatus(conn) == CONNECTION_OK)
            return Lease(*this, conn);
        PQfinish(conn);
        --open;
    }
    ++open;
    lock.unlock();
    try {
        return Lease(*this, connect());
    } catch (...) {
        lock.lock();
        --open;
        freed.notify_one();
        throw;
    }
}

void PostgresPool::giveBack(PGconn *conn)
{
    std::lock_guard lock(mutex);
    // A connection left inside a transaction or broken is of no use to the next caller.
    if (PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) == PQTRANS_IDLE) {
        idle.push_back(conn);
    } else {
        PQfinish(conn);
        --open;
    }
    freed.notify_one();
}

PostgresPool::Lease::~Lease()
{
    if (conn)
        pool->giveBack(conn);
}

void PostgresPool::Lease::reconnect()
{
    PGconn *fresh = pool->connect();
    PQfinish(conn);
    conn = fresh;
}

} // namespace ovrin::server
