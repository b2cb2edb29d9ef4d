#include "postgres_pool.h"

#include "storage.h"

#include <libpq-fe.h>

#include <string>
#include <vector>

#include <poll.h>

namespace ovrin::server {

namespace {

// Reads, without waiting, what the server sent while the connection sat idle:
// a server that restarted or ended the session has said so and closed it,
// and the connection goes now rather than failing the caller's first statement.
bool stillOpen(PGconn *conn)
{
    for (;;) {
        pollfd waiting{PQsocket(conn), POLLIN, 0};
        if (::poll(&waiting, 1, 0) <= 0)
            return PQstatus(conn) == CONNECTION_OK;
        if (!PQconsumeInput(conn))
            return false; // the end of the stream, or a broken one
    }
}

// Defaults that the URL's own parameters override (libpq takes the last
// value of a keyword, and the URL comes last): a database host that vanished
// is noticed within a minute or so, by a connect or by the listener.
constexpr const char *kKeywords[] = {"connect_timeout", "keepalives_idle", "keepalives_interval",
                                     "keepalives_count", "fallback_application_name", "dbname", nullptr};

std::vector<const char *> values(const QByteArray &url)
{
    return {"10", "30", "10", "3", "ovrin-server", url.constData(), nullptr};
}

} // namespace

PGconn *PostgresPool::startConnect(const QByteArray &url)
{
    return PQconnectStartParams(kKeywords, values(url).data(), 1);
}

PostgresPool::PostgresPool(QByteArray conninfo, int size) : conninfo(std::move(conninfo)), size(size) {}

PostgresPool::~PostgresPool()
{
    for (const Lease::Held &h : idle)
        PQfinish(h.conn);
}

PGconn *PostgresPool::connect(const QByteArray &conninfo)
{
    PGconn *conn = PQconnectdbParams(kKeywords, values(conninfo).data(), 1);
    if (PQstatus(conn) != CONNECTION_OK) {
        // libpq's message names the host and the cause, never the password.
        std::string why = conn ? PQerrorMessage(conn) : "out of memory";
        PQfinish(conn);
        while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
            why.pop_back();
        throw StorageError("Cannot connect to PostgreSQL: " + why);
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
        const Lease::Held held = idle.back();
        idle.pop_back();
        if (stillOpen(held.conn))
            return Lease(*this, held);
        PQfinish(held.conn);
        --open;
    }
    ++open;
    lock.unlock();
    try {
        return Lease(*this, Lease::Held{connect(conninfo), false});
    } catch (...) {
        lock.lock();
        --open;
        freed.notify_one();
        throw;
    }
}

void PostgresPool::giveBack(Lease::Held held)
{
    std::lock_guard lock(mutex);
    // A connection left inside a transaction, with a pipeline's answers
    // unread, or broken is of no use to the next caller.
    PGconn *conn = held.conn;
    if (PQstatus(conn) == CONNECTION_OK && PQpipelineStatus(conn) == PQ_PIPELINE_OFF
        && PQtransactionStatus(conn) == PQTRANS_IDLE) {
        idle.push_back(held);
    } else {
        PQfinish(conn);
        --open;
    }
    freed.notify_one();
}

PostgresPool::Lease::~Lease()
{
    if (held.conn)
        pool->giveBack(held);
}

} // namespace ovrin::server
