#pragma once

#include "postgres_pool.h"
#include "storage.h"

#include <QByteArray>
#include <memory>

namespace ovrin::server {

class PostgresListener;

// The store on PostgreSQL, shared by any number of server processes.
//
// Sequence numbers: each account row holds the last number it gave out, and a
// push takes that row's lock first and keeps it until it commits. Pushes of
// one account therefore commit one after another, each numbering above the
// last, and a pull can never see a number while a lower one is still
// uncommitted: a cursor never steps over a row that appears later.
//
// Texts that order (clock stamps, keys, e-mails) are compared with the "C"
// collation, byte by byte, whatever collation the database was made with.
//
// Changes reach the other processes by NOTIFY, sent inside the transaction
// that made them and so delivered only once it commits; the listening
// connection is read by the event loop of the thread that opened the store.
class PostgresStorage : public Storage
{
public:
    // Connects and migrates; throws StorageError, SchemaTooNew.
    explicit PostgresStorage(const QString &url);
    ~PostgresStorage() override;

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

    PushResult push(qint64 account, const QString &device, const std::vector<Row> &rows,
                    const Quota &quota) override;
    Page pull(qint64 account, qint64 after, int limit, qint64 maxBytes = kAnyBytes) override;
    std::vector<Row> find(qint64 account, const std::vector<RowKey> &keys) override;
    Quota usage(qint64 account) override;

    bool countTry(const std::vector<TryLimit> &limits, qint64 at) override;
    bool underLimits(const std::vector<TryLimit> &limits) override;
    void uncountTry(const QString &key, qint64 at) override;
    void clearFailures(const QString &key) override;

    int schemaVersion() override;

    // The schema version this build migrates to.
    static int knownVersion();

private:
    void migrate();
    QByteArray changePayload(const char *kind, qint64 account, const QString &device) const;
    void received(const QByteArray &payload);

    PostgresPool pool;
    QByteArray origin; // names this store's notifications, so it skips its own
    std::unique_ptr<PostgresListener> listener;
};

} // namespace ovrin::server
