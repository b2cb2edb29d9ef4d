#include "postgres_listener.h"

#include "postgres_pool.h"
#include "storage.h"

#include <libpq-fe.h>

#include <QSocketNotifier>
#include <algorithm>

namespace ovrin::server {

namespace {

constexpr int kFirstRetryMs = 1000;
constexpr int kLastRetryMs = 30'000;

} // namespace

PostgresListener::PostgresListener(QByteArray conninfo, QByteArray channel,
                                   std::function<void(const QByteArray &)> onPayload)
    : conninfo(std::move(conninfo)), channel(std::move(channel)), onPayload(std::move(onPayload))
{
    retry.setSingleShot(true);
    connect(&retry, &QTimer::timeout, this, &PostgresListener::reconnect);
    // The first connection is made at start, where waiting is fine and a
    // failure should stop the server.
    conn = PostgresPool::connect(this->conninfo);
    startListening();
    if (!conn)
        throw StorageError("Cannot LISTEN on PostgreSQL");
}

PostgresListener::~PostgresListener()
{
    notifier.reset();
    PQfinish(conn);
}

void PostgresListener::startListening()
{
    connecting = false;
    // The channel is ours, a fixed identifier, never outside input.
    PGresult *result = PQexec(conn, ("LISTEN " + channel).constData());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    if (!ok || PQsetnonblocking(conn, 1) != 0) {
        lost();
        return;
    }
    attempt = 0;
    notifier = std::make_unique<QSocketNotifier>(PQsocket(conn), QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, &PostgresListener::readAvailable);
    readAvailable(); // anything that came with the LISTEN's answer
}

void PostgresListener::readAvailable()
{
    if (!PQconsumeInput(conn)) {
        lost();
        return;
    }
    while (!PQisBusy(conn)) {
        PGresult *result = PQgetResult(conn);
        if (!result)
            break;
        PQclear(result);
    }
    // Collected first: the callback may delete this listener with its store.
    std::vector<QByteArray> payloads;
    while (PGnotify *note = PQnotifies(conn)) {
        payloads.emplace_back(note->extra);
        PQfreemem(note);
    }
    for (const QByteArray &payload : payloads)
        onPayload(payload);
}

void PostgresListener::dropNotifier()
{
    // Often called from the notifier's own signal: it goes once that returns.
    if (notifier) {
        notifier->setEnabled(false);
        notifier.release()->deleteLater();
    }
}

void PostgresListener::lost()
{
    dropNotifier();
    PQfinish(conn);
    conn = nullptr;
    connecting = false;
    const int wait = std::min(kLastRetryMs, kFirstRetryMs << std::min(attempt, 5));
    ++attempt;
    retry.start(wait);
}

void PostgresListener::reconnect()
{
    conn = PostgresPool::startConnect(conninfo);
    if (!conn || PQstatus(conn) == CONNECTION_BAD) {
        lost();
        return;
    }
    connecting = true;
    watch(true);
}

void PostgresListener::watch(bool forWrite)
{
    // The socket may change between the steps of a connect (another address).
    dropNotifier();
    notifier = std::make_unique<QSocketNotifier>(PQsocket(conn),
                                                 forWrite ? QSocketNotifier::Write : QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, &PostgresListener::stepConnect);
}

void PostgresListener::stepConnect()
{
    switch (PQconnectPoll(conn)) {
    case PGRES_POLLING_READING:
        watch(false);
        break;
    case PGRES_POLLING_WRITING:
        watch(true);
        break;
    case PGRES_POLLING_OK:
        dropNotifier();
        startListening();
        break;
    default:
        lost();
        break;
    }
}

} // namespace ovrin::server
