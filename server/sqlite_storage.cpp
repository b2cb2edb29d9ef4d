#include "sqlite_storage.h"

#include "core/sqlite.h"

#include <QFileInfo>
#include <QVariant>
#include <sqlite3.h>

namespace ovrin::server {

namespace {

// Numbered migrations: entry n brings the schema from version n to n + 1.
// Never edit one that has shipped; add the next.
const char *const kMigrations[] = {
    R"(
CREATE TABLE accounts (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  created INTEGER NOT NULL,
  seq INTEGER NOT NULL DEFAULT 0,
  row_count INTEGER NOT NULL DEFAULT 0,
  row_bytes INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE devices (
  id TEXT PRIMARY KEY,
  account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  token_hash BLOB NOT NULL UNIQUE,
  name TEXT NOT NULL,
  created INTEGER NOT NULL,
  last_used INTEGER NOT NULL
);
CREATE INDEX devices_account ON devices(account);
CREATE TABLE rows (
  account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  tbl TEXT NOT NULL,
  id TEXT NOT NULL,
  hlc TEXT NOT NULL,
  deleted INTEGER NOT NULL,
  data TEXT NOT NULL,
  seq INTEGER NOT NULL,
  PRIMARY KEY (account, tbl, id)
) WITHOUT ROWID;
CREATE UNIQUE INDEX rows_seq ON rows(account, seq);
CREATE TABLE failures (
  key TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE INDEX failures_key ON failures(key, at);
)",
};

// Failed sign-ins older than this are of no use to any limit.
constexpr qint64 kFailureKeepMs = 24LL * 60 * 60 * 1000;

QString text(const std::string &s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string utf8(const QVariant &v)
{
    return v.toString().toStdString();
}

Account accountOf(const sql::Statement &s)
{
    return Account{s.column(0).toLongLong(), s.column(1).toString(), s.column(2).toString().toUtf8(),
                   s.column(3).toLongLong()};
}

Device deviceOf(const sql::Statement &s)
{
    return Device{s.column(0).toString(), s.column(1).toLongLong(), s.column(2).toString(), s.column(3).toLongLong(),
                  s.column(4).toLongLong()};
}

Row rowOf(const sql::Statement &s)
{
    return Row{utf8(s.column(0)), utf8(s.column(1)), utf8(s.column(2)), s.column(3).toLongLong() != 0,
               utf8(s.column(4)), s.column(5).toLongLong()};
}

const QString kAccountColumns = QStringLiteral("SELECT id, email, password_hash, created FROM accounts ");
const QString kDeviceColumns = QStringLiteral("SELECT id, account, name, created, last_used FROM devices ");
const QString kRowColumns = QStringLiteral("SELECT tbl, id, hlc, deleted, data, seq FROM rows ");

} // namespace

template<typename F>
auto SqliteStorage::transaction(F &&body)
{
    // Immediate: the write lock is taken up front, so a reader turning writer
    // never meets another writer halfway (SQLITE_BUSY without waiting).
    db->cached(QStringLiteral("BEGIN IMMEDIATE")).run();
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            db->cached(QStringLiteral("COMMIT")).run();
        } else {
            auto result = body();
            db->cached(QStringLiteral("COMMIT")).run();
            return result;
        }
    } catch (...) {
        try {
            db->exec(QStringLiteral("ROLLBACK"));
        } catch (const sql::SqlError &) {
            // A failed COMMIT may have ended the transaction already.
        }
        throw;
    }
}

// Every SQLite failure leaves as a StorageError.
#define OVRIN_SQL(...)                                                                                                 \
    try {                                                                                                              \
        __VA_ARGS__                                                                                                    \
    } catch (const sql::SqlError &e) {                                                                                 \
        throw StorageError(e.what());                                                                                  \
    }

SqliteStorage::SqliteStorage(const QString &path)
{
    OVRIN_SQL({
        db = sql::Connection::open(path);
        db->requireWritable();
        // Another process (the command-line calls) may hold the write lock for a moment.
        db->exec(QStringLiteral("PRAGMA busy_timeout = 10000"));
        db->exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        // In WAL mode NORMAL loses no committed transaction on a crash of the
        // process, only (on power loss) the last ones, never the file's integrity.
        db->exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        db->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        migrate();
    })
}

SqliteStorage::~SqliteStorage() = default;

int SqliteStorage::knownVersion()
{
    return static_cast<int>(std::size(kMigrations));
}

void SqliteStorage::migrate()
{
    transaction([&] {
        sql::Statement version = db->prepare(QStringLiteral("PRAGMA user_version"));
        version.step();
        const int at = version.column(0).toInt();
        if (at > knownVersion())
            throw SchemaTooNew(QStringLiteral("The database %1 has schema version %2, newer than this ovrin-server "
                                              "knows (%3). Run a newer ovrin-server, or restore a backup.")
                                   .arg(QFileInfo(QString::fromUtf8(sqlite3_db_filename(db->handle(), "main"))).filePath())
                                   .arg(at)
                                   .arg(knownVersion())
                                   .toStdString());
        for (int v = at; v < knownVersion(); ++v)
            db->exec(QString::fromUtf8(kMigrations[v]));
        if (at < knownVersion())
            db->exec(QStringLiteral("PRAGMA user_version = %1").arg(knownVersion()));
    });
}

int SqliteStorage::schemaVersion()
{
    std::lock_guard guard(lock);
    OVRIN_SQL({
        sql::Statement s = db->prepare(QStringLiteral("PRAGMA user_version"));
        s.step();
        return s.column(0).toInt();
    })
}

std::optional<Account> SqliteStorage::createAccount(const QString &email, const QByteArray &passwordHash, qint64 now)
{
    std::lock_guard guard(lock);
    OVRIN_SQL({
        return transaction([&]() -> std::optional<Account> {
            sql::Statement &taken = db->cached(kAccountColumns + QStringLiteral("WHERE email = ?"));
            taken.reset();
            taken.bind(1, email);
            const bool exists = taken.step();
            taken.reset();
            if (exists)
                return std::nullopt;
            sql::Statement &add = db->cached(
                QStringLiteral("INSERT INTO accounts (email, password_hash, created) VALUES (?, ?, ?)"));
            add.reset();
            add.bindAll({email, QString::fromUtf8(passwordHash), now}).run();
            return Account{sqlite3_last_insert_rowid(db->handle()), email, passwordHash, now};
        });
    })
}

std::optional<Account> SqliteStorage::accountByEmail(const QString &email)
{
    std::lock_guard guard(lock);
    OVRIN_SQL({
        sql::Statement &s = db->cached(kAccountColumns + QStringLiteral("WHERE email = ?"));
        s.reset();
        s.bind(1, email);
        std::optional<Account> out;
        if (s.step())
            out = accountOf(s);
        s.reset();
        return out;
    })
}

std::optional<Account> SqliteStorage::account(qint64 id)
{
    std::lock_guard guard(lock);
    OVRIN_SQL({
        sql::Statement &s = db->cached(kAccountColumns + QStringLiteral("WHERE id = ?"));
        s.reset();
        s.bind(1, id);
        std::optional<Account> out;
        if (s.step())
            out = accountOf(s);
        s.reset();
        return out;
    })
}

std::vector<Account> SqliteStorage::accounts()
{
    std::lock_guard guard(lock);
    OVRIN_SQL({
        sql::Statement s = db->prepare(kAccountColumns + QStringLiteral("ORDER BY email"));
        std::vector<Account> out;
        while (s.step())
            out.push_back(accountOf(s));
        return out;
    })
}

bool SqliteStorage::removeAccount(qint64 id)
{
    std::lock_guard guard(lock);
    OVRIN_SQL({
        return transaction([&] {
            // Spelled out rather than left to the cascade, so the order never depends on a pragma.
            db->prepare(QStringLiteral("DELETE FROM rows WHERE account = ?")).bind(1, id).run();
            db->prepare(QStringLiteral("DELETE FROM devices WHERE account = ?")).bind(1, id).run();
            db->prepare(QStringLiteral("DELETE FROM accounts WHERE id = ?")).bind(1, id).run();
            return sqlite3_changes(db->handle()) > 0;
        });
    })
}

void SqliteStorage::addDevice(const Device &d, const QByteArray &tokenHash)
{
    std::lock_guard guard(lock);
    OVRIN_SQL({
        db->prepare(QStringLiteral("INSERT INTO devices (id, account, token_hash, name, created, last_used) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"))
            .bindAll({d.id, d.account, tokenHash, d.name, d.created, d.lastUsed})
            .run();
    })
}

std::optional<Device> SqliteStorage::deviceByTokenHash(const QByteArray &tokenHash)
{
    std::lock_guard guard(lock);
    OVRIN_SQL({
        sql::Statement &s = db->cached(kDeviceColumns + QStringLiteral("WHERE token_hash = ?"));
        s.reset();
        s.bind(1, tokenHash);
        std::optional<Device> out;
        if (s.step())
            out = deviceOf(s);
        s.reset();
        return out;
    })
}

std::vector<Device> SqliteStorage::devices(qint64 account)
{
    std::lock_guard guard(lock);
    OVRIN_SQL({
        sql::Statement s = db->prepare(kDeviceColumns + QStringLiteral("WHERE account = ? ORDER BY created, id"));
        s.bind(1, account);
        std::vector<Device> out;
        while (s.step())
            out.push_back(deviceOf(s));
        return out;
    })
}

void SqliteStorage::touchDevice(const QString &id, qint64 lastUsed)
{
    std::lock_guard guard(lock);
    OVRIN_SQL({
        sql::Statement &s = db->cached(QStringLiteral("UPDATE devices SET last_used = ? WHERE id = ?"));
        s.reset();
        s.bindAll({lastUsed, id}).run();
    })
}

bool SqliteStorage::removeDevice(qint64 account, const QString &id)
{
    std::lock_guard guard(lock);
    OVRIN_SQL({
        db->prepare(QStringLiteral("DELETE FROM devices WHERE account = ? AND id = ?")).bindAll({account, id}).run();
        return sqlite3_changes(db->handle()) > 0;
    })
}

PushResult SqliteStorage::push(qint64 account, const QString &, const std::vector<Row> &rows, const Quota &quota)
{
    struct OverQuota
    {
    };
    std::lock_guard guard(lock);
    OVRIN_SQL({
        try {
        return transaction([&] {
            PushResult result;
            sql::Statement &counts
                = db->cached(QStringLiteral("SELECT seq, row_count, row_bytes FROM accounts WHERE id = ?"));
            counts.reset();
            counts.bind(1, account);
            if (!counts.step()) {
                counts.reset();
                throw StorageError("no such account");
            }
            qint64 seq = counts.column(0).toLongLong();
            qint64 count = counts.column(1).toLongLong();
            qint64 bytes = counts.column(2).toLongLong();
            counts.reset();
            const qint64 countBefore = count;
            const qint64 bytesBefore = bytes;

            sql::Statement &stored
                = db->cached(QStringLiteral("SELECT hlc, length(CAST(data AS BLOB)) FROM rows WHERE account = ? AND tbl = ? AND id = ?"));
            sql::Statement &write = db->cached(QStringLiteral(
                "INSERT INTO rows (account, tbl, id, hlc, deleted, data, seq) VALUES (?, ?, ?, ?, ?, ?, ?) "
                "ON CONFLICT (account, tbl, id) DO UPDATE SET hlc = excluded.hlc, deleted = excluded.deleted, "
                "data = excluded.data, seq = excluded.seq"));
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const Row &r = rows[i];
                const QString table = text(r.table);
                const QString id = text(r.id);
                stored.reset();
                stored.bindAll({account, table, id});
                std::optional<qint64> oldBytes;
                if (stored.step()) {
                    // Stamps are ASCII, so byte order is the client's code-unit order.
                    if (utf8(stored.column(0)) >= r.hlc) {
                        stored.reset();
                        continue;
                    }
                    oldBytes = stored.column(1).toLongLong();
                }
                stored.reset();
                write.reset();
                write.bindAll({account, table, id, text(r.hlc), r.deleted ? 1 : 0, text(r.data), ++seq}).run();
                if (oldBytes) {
                    bytes += static_cast<qint64>(r.data.size()) - *oldBytes;
                } else {
                    ++count;
                    bytes += static_cast<qint64>(r.data.size());
                }
                result.changed.push_back(i);
            }
            if ((count > countBefore && count > quota.rows) || (bytes > bytesBefore && bytes > quota.bytes)) {
                // Nothing of a refused batch stays: the transaction is undone.
                throw OverQuota{};
            }
            sql::Statement &save
                = db->cached(QStringLiteral("UPDATE accounts SET seq = ?, row_count = ?, row_bytes = ? WHERE id = ?"));
            save.reset();
            save.bindAll({seq, count, bytes, account}).run();
            return result;
        });
        } catch (const OverQuota &) {
            return PushResult{{}, true};
        }
    })
}

Page SqliteStorage::pull(qint64 account, qint64 after, int limit)
{
    std::lock_guard guard(lock);
    OVRIN_SQL({
        sql::Statement &s = db->cached(kRowColumns + QStringLiteral("WHERE account = ? AND seq > ? ORDER BY seq LIMIT ?"));
        s.reset();
        s.bindAll({account, after, limit + 1});
        Page page;
        while (s.step()) {
            if (static_cast<int>(page.rows.size()) == limit) {
                page.more = true;
                break;
            }
            page.rows.push_back(rowOf(s));
        }
        s.reset();
        return page;
    })
}

std::vector<Row> SqliteStorage::find(qint64 account, const std::vector<RowKey> &keys)
{
    std::lock_guard guard(lock);
    OVRIN_SQL({
        sql::Statement &s = db->cached(kRowColumns + QStringLiteral("WHERE account = ? AND tbl = ? AND id = ?"));
        std::vector<Row> out;
        for (const RowKey &k : keys) {
            s.reset();
            s.bindAll({account, text(k.table), text(k.id)});
            if (s.step())
                out.push_back(rowOf(s));
        }
        s.reset();
        return out;
    })
}

Quota SqliteStorage::usage(qint64 account)
{
    std::lock_guard guard(lock);
    OVRIN_SQL({
        sql::Statement &s = db->cached(QStringLiteral("SELECT row_count, row_bytes FROM accounts WHERE id = ?"));
        s.reset();
        s.bind(1, account);
        Quota q;
        if (s.step())
            q = Quota{s.column(0).toLongLong(), s.column(1).toLongLong()};
        s.reset();
        return q;
    })
}

void SqliteStorage::addFailure(const QString &key, qint64 at)
{
    std::lock_guard guard(lock);
    OVRIN_SQL({
        transaction([&] {
            db->cached(QStringLiteral("DELETE FROM failures WHERE key = ? AND at < ?")).bindAll({key, at - kFailureKeepMs}).run();
            db->cached(QStringLiteral("INSERT INTO failures (key, at) VALUES (?, ?)")).bindAll({key, at}).run();
        });
    })
}

int SqliteStorage::failuresSince(const QString &key, qint64 since)
{
    std::lock_guard guard(lock);
    OVRIN_SQL({
        sql::Statement &s = db->cached(QStringLiteral("SELECT count(*) FROM failures WHERE key = ? AND at >= ?"));
        s.reset();
        s.bindAll({key, since});
        s.step();
        const int n = s.column(0).toInt();
        s.reset();
        return n;
    })
}

void SqliteStorage::clearFailures(const QString &key)
{
    std::lock_guard guard(lock);
    OVRIN_SQL({ db->cached(QStringLiteral("DELETE FROM failures WHERE key = ?")).bindAll({key}).run(); })
}

std::unique_ptr<Storage> openSqliteStorage(const QString &path)
{
    return std::make_unique<SqliteStorage>(path);
}

} // namespace ovrin::server
