#include "sqlite_storage.h"

#include "core/sqlite.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QVariant>
#include <sqlite3.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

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
    // Account ids are never given out again: a live socket or a device of a
    // removed account must never come to speak for the next one. Removals
    // are noted for the server process, which the command line does not reach.
    R"(
CREATE TABLE accounts_new (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  created INTEGER NOT NULL,
  seq INTEGER NOT NULL DEFAULT 0,
  row_count INTEGER NOT NULL DEFAULT 0,
  row_bytes INTEGER NOT NULL DEFAULT 0
);
INSERT INTO accounts_new (id, email, password_hash, created, seq, row_count, row_bytes)
  SELECT id, email, password_hash, created, seq, row_count, row_bytes FROM accounts;
DROP TABLE accounts;
ALTER TABLE accounts_new RENAME TO accounts;
CREATE TABLE notices (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  origin TEXT NOT NULL,
  kind TEXT NOT NULL,
  account INTEGER NOT NULL,
  device TEXT NOT NULL
);
)",
    // Old sign-in tries go whatever their key, not only as the same key is tried again.
    R"(
CREATE INDEX failures_at ON failures(at);
)",
};

// Notices kept for the server process to read; it reads them every few seconds.
constexpr int kNoticesKept = 1000;

// How much of the file the read connections map (SQLite's build allows 2 GB);
// what lies past it is read as before.
constexpr qint64 kReaderMapBytes = 2LL << 30;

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

Quota quotaOf(const sql::Statement &s)
{
    return Quota{s.column(0).toLongLong(), s.column(1).toLongLong()};
}

// The first answer row of a cached statement as a T, or none; the statement is left reset.
template<typename T>
std::optional<T> first(sql::Connection &c, const QString &query, const QVariantList &args, T (*of)(const sql::Statement &))
{
    sql::Statement &s = c.cached(query);
    s.bindAll(args);
    std::optional<T> out;
    if (s.step())
        out = of(s);
    s.reset();
    return out;
}

template<typename T>
std::vector<T> all(sql::Connection &c, const QString &query, const QVariantList &args, T (*of)(const sql::Statement &))
{
    sql::Statement s = c.prepare(query);
    s.bindAll(args);
    std::vector<T> out;
    while (s.step())
        out.push_back(of(s));
    return out;
}

const QString kAccountColumns = QStringLiteral("SELECT id, email, password_hash, created FROM accounts ");
const QString kDeviceColumns = QStringLiteral("SELECT id, account, name, created, last_used FROM devices ");
const QString kRowColumns = QStringLiteral("SELECT tbl, id, hlc, deleted, data, seq FROM rows ");

QString userName(uid_t uid)
{
    passwd entry{};
    passwd *found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("user %1").arg(uid);
}

// SQLite says "unable to open database file" and names neither the file nor
// the cause: find which of the store's files this process cannot open, and why.
std::string cannotOpen(const QString &path, const sql::SqlError &e)
{
    for (const QString &f : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        const QByteArray name = QFile::encodeName(f);
        struct stat file{};
        if (::stat(name.constData(), &file) != 0) {
            if (f != path)
                continue; // made when needed
        } else {
            const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                continue;
            }
        }
        const int why = errno;
        QString text = QStringLiteral("Cannot open the store %1: %2").arg(f, QString::fromLocal8Bit(std::strerror(why)));
        if (why == EACCES || why == EPERM)
            text += QStringLiteral(" (it belongs to %1 with mode %2, and this program runs as %3)")
                        .arg(userName(file.st_uid))
                        .arg(file.st_mode & 07777, 4, 8, QLatin1Char('0'))
                        .arg(userName(::geteuid()));
        return text.toStdString();
    }
    // SQLite makes the -wal and -shm files beside the store.
    const QString folder = QFileInfo(path).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0) {
        const int why = errno;
        return QStringLiteral("Cannot open the store %1: its folder %2: %3 (this program runs as %4)")
            .arg(path, folder, QString::fromLocal8Bit(std::strerror(why)), userName(::geteuid()))
            .toStdString();
    }
    return QStringLiteral("The store %1: %2").arg(path, QString::fromUtf8(e.what())).toStdString();
}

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

template<typename F>
auto SqliteStorage::read(F &&body, Reader kind)
{
    std::vector<std::unique_ptr<sql::Connection>> &idle = kind == Reader::mapped ? idleMapped : idleReaders;
    std::unique_ptr<sql::Connection> reader;
    {
        std::lock_guard guard(readersLock);
        if (!idle.empty()) {
            reader = std::move(idle.back());
            idle.pop_back();
        }
    }
    if (!reader) {
        try {
            reader = sql::Connection::open(path);
        } catch (const sql::SqlError &e) {
            throw StorageError(cannotOpen(path, e));
        }
        reader->exec(QStringLiteral("PRAGMA busy_timeout = 10000"));
        reader->exec(QStringLiteral("PRAGMA query_only = ON"));
        // A pull reads whole pages of rows: through its own 2 MB cache each
        // reader copied them from the kernel again and again. Mapped, the
        // readers share the system's page cache and copy nothing. But SQLite
        // lets go of the map at the first read after any write, and each
        // unmapping stops every thread of the process for a moment: the
        // lookups every call makes read their few pages without it.
        if (kind == Reader::mapped)
            reader->exec(QStringLiteral("PRAGMA mmap_size = %1").arg(kReaderMapBytes));
    }
    struct Return
    {
        SqliteStorage &self;
        std::vector<std::unique_ptr<sql::Connection>> &idle;
        std::unique_ptr<sql::Connection> &reader;
        ~Return()
        {
            std::lock_guard guard(self.readersLock);
            idle.push_back(std::move(reader));
        }
    } giveBack{*this, idle, reader};
    return body(*reader);
}

// Every SQLite failure leaves as a StorageError.
#define OVRIN_SQL(...)                                                                                                 \
    try {                                                                                                              \
        __VA_ARGS__                                                                                                    \
    } catch (const sql::SqlError &e) {                                                                                 \
        throw StorageError(e.what());                                                                                  \
    }

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                                | QFileDevice::WriteUser;

// The store holds every account's journal and password hash: the file, its
// journal and its shared memory are the operator's alone.
void keepPrivate(const QString &path)
{
    for (const QString &f : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
        if (QFileInfo::exists(f))
            QFile::setPermissions(f, kOwnerOnly);
}

// Made private before SQLite opens it, so it is never readable by others for
// a moment; SQLite gives its -wal and -shm files the same mode and owner. Run
// as root (an operator adding the first account before the service's first
// start), the file goes to the data folder's owner, or the service could
// never open it.
void makeStore(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return; // there already, or SQLite says why it cannot be made
    struct stat folder{};
    const QByteArray folderName = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::geteuid() == 0 && ::stat(folderName.constData(), &folder) == 0 && folder.st_uid != 0
        && ::fchown(fd, folder.st_uid, folder.st_gid) != 0) {
        const int why = errno;
        ::close(fd);
        ::unlink(name.constData());
        throw StorageError(QStringLiteral("Cannot give the new store %1 to %2, the owner of its folder: %3")
                               .arg(path, userName(folder.st_uid), QString::fromLocal8Bit(std::strerror(why)))
                               .toStdString());
    }
    ::close(fd);
}

} // namespace

SqliteStorage::SqliteStorage(const QString &file) : path(file)
{
    makeStore(path);
    keepPrivate(path);
    try {
        db = sql::Connection::open(path);
        db->requireWritable();
        // Another process (the command-line calls) may hold the write lock for a moment.
        sqlite3_busy_handler(db->handle(), &SqliteStorage::waitForFile, this);
        db->exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        keepPrivate(path); // -wal and -shm left by a process that ended without closing
        // A push is answered only once it is on disk: a device clears its rows'
        // dirty flags on that answer and never sends them again.
        db->exec(QStringLiteral("PRAGMA synchronous = FULL"));
        // Each pushed row looks up its stored stamp and writes two indexes: the
        // pages a push touches stay cached between pushes. Not many more: every
        // commit costs time in proportion to the pages cached (with 64 MB, as
        // much as writing the push's rows), and the rows the app makes go
        // where the last ones went, so a push touches few pages of a large store.
        db->exec(QStringLiteral("PRAGMA cache_size = -8192"));
        // A push of a group is undone alone through its savepoint, which keeps
        // a copy of each page it changes: in memory, not written to a file.
        db->exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
        // Off while migrating: a table rebuilt by a migration is dropped, and
        // that must not cascade to the rows that refer to it.
        db->exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        migrate();
        db->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        origin = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
        watcher = sql::Connection::open(path);
        watcher->exec(QStringLiteral("PRAGMA busy_timeout = 10000"));
        watcher->exec(QStringLiteral("PRAGMA query_only = ON"));
        // Before the last notice is read: a notice committed between the two is read again, never missed.
        seenVersion = dataVersion();
        sql::Statement last = db->prepare(QStringLiteral("SELECT coalesce(max(id), 0) FROM notices"));
        last.step();
        lastNotice = last.column(0).toLongLong();
    } catch (const sql::SqlError &e) {
        throw StorageError(cannotOpen(path, e));
    }
}

SqliteStorage::~SqliteStorage()
{
    {
        const std::lock_guard held(pendingLock);
        stopping = true;
    }
    writerWake.notify_one();
    if (writer.joinable())
        writer.join();
    for (sqlite3_stmt *st : raw)
        sqlite3_finalize(st);
}

int SqliteStorage::waitForFile(void *store, int count)
{
    // SQLite's own busy timeout of 10 s, in its steps, but given up at once
    // when told: that wait, not the caller, would decide when a server ends.
    static constexpr int kSteps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    static constexpr int kBefore[] = {0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};
    static constexpr int kLast = static_cast<int>(std::size(kSteps)) - 1;
    static constexpr int kMostMs = 10'000;
    if (static_cast<SqliteStorage *>(store)->givingUp)
        return 0;
    const int step = kSteps[std::min(count, kLast)];
    const int before = count <= kLast ? kBefore[count] : kBefore[kLast] + step * (count - kLast);
    const int wait = std::min(step, kMostMs - before);
    if (wait <= 0)
        return 0;
    sqlite3_sleep(wait);
    return 1;
}

sqlite3_stmt *SqliteStorage::rawStatement(const char *sql)
{
    const auto it = std::find_if(raw.begin(), raw.end(), [&](sqlite3_stmt *st) { return std::strcmp(sqlite3_sql(st), sql) == 0; });
    if (it != raw.end())
        return *it;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v3(db->handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        throw sql::SqlError(sqlite3_extended_errcode(db->handle()), QString::fromUtf8(sqlite3_errmsg(db->handle())));
    raw.push_back(st);
    return st;
}

int SqliteStorage::knownVersion()
{
    return static_cast<int>(std::size(kMigrations));
}

void SqliteStorage::migrate()
{
    transaction([&] {
        const int at = [&] {
            // Let go before the migrations: a statement still open keeps a table from being dropped.
            sql::Statement version = db->prepare(QStringLiteral("PRAGMA user_version"));
            version.step();
            return version.column(0).toInt();
        }();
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
    OVRIN_SQL({
        return read([&](sql::Connection &c) {
            sql::Statement s = c.prepare(QStringLiteral("PRAGMA user_version"));
            s.step();
            return s.column(0).toInt();
        });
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
    OVRIN_SQL({
        return read([&](sql::Connection &c) {
            return first(c, kAccountColumns + QStringLiteral("WHERE email = ?"), {email}, accountOf);
        });
    })
}

std::optional<Account> SqliteStorage::account(qint64 id)
{
    OVRIN_SQL({
        return read([&](sql::Connection &c) { return first(c, kAccountColumns + QStringLiteral("WHERE id = ?"), {id}, accountOf); });
    })
}

std::vector<Account> SqliteStorage::accounts()
{
    OVRIN_SQL({
        return read([&](sql::Connection &c) { return all(c, kAccountColumns + QStringLiteral("ORDER BY email"), {}, accountOf); });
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
            const bool gone = sqlite3_changes(db->handle()) > 0;
            if (gone)
                note(Change::Kind::accountRemoved, id, QString());
            return gone;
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
    OVRIN_SQL({
        return read([&](sql::Connection &c) {
            return first(c, kDeviceColumns + QStringLiteral("WHERE token_hash = ?"), {tokenHash}, deviceOf);
        });
    })
}

// Every signed-in call asks this first: one statement on one reader, not two.
std::optional<std::pair<Device, Account>> SqliteStorage::deviceAndAccount(const QByteArray &tokenHash)
{
    OVRIN_SQL({
        return read([&](sql::Connection &c) -> std::optional<std::pair<Device, Account>> {
            static const QString kQuery = QStringLiteral(
                "SELECT d.id, d.account, d.name, d.created, d.last_used, a.id, a.email, a.password_hash, a.created "
                "FROM devices d JOIN accounts a ON a.id = d.account WHERE d.token_hash = ?");
            sql::Statement &s = c.cached(kQuery);
            s.reset();
            s.bind(1, tokenHash);
            std::optional<std::pair<Device, Account>> out;
            if (s.step())
                out = std::pair{deviceOf(s), Account{s.column(5).toLongLong(), s.column(6).toString(),
                                                     s.column(7).toString().toUtf8(), s.column(8).toLongLong()}};
            s.reset();
            return out;
        });
    })
}

std::vector<Device> SqliteStorage::devices(qint64 account)
{
    OVRIN_SQL({
        return read([&](sql::Connection &c) {
            return all(c, kDeviceColumns + QStringLiteral("WHERE account = ? ORDER BY created, id"), {account}, deviceOf);
        });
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
        return transaction([&] {
            db->prepare(QStringLiteral("DELETE FROM devices WHERE account = ? AND id = ?")).bindAll({account, id}).run();
            const bool gone = sqlite3_changes(db->handle()) > 0;
            if (gone)
                note(Change::Kind::deviceRemoved, account, id);
            return gone;
        });
    })
}

// A push's counters, read inside the group's transaction. Throws for an account gone.
SqliteStorage::PushCounts SqliteStorage::beginPush(qint64 account)
{
    sql::Statement &read
        = db->cached(QStringLiteral("SELECT seq, row_count, row_bytes FROM accounts WHERE id = ?"));
    read.reset();
    read.bind(1, account);
    if (!read.step()) {
        read.reset();
        throw StorageError("no such account");
    }
    PushCounts counts;
    counts.seq = read.column(0).toLongLong();
    counts.count = read.column(1).toLongLong();
    counts.bytes = read.column(2).toLongLong();
    read.reset();
    counts.countBefore = counts.count;
    counts.bytesBefore = counts.bytes;
    return counts;
}

// Writes a push's next rows, each one whose stamp is newer than the stored one.
void SqliteStorage::writeRows(qint64 account, PushCounts &counts, const std::vector<Row> &rows, PushResult &result)
{
    // The hot loop binds the row's bytes as they are, without a copy.
    sqlite3_stmt *stored = rawStatement(
        "SELECT hlc, length(CAST(data AS BLOB)) FROM rows WHERE account = ? AND tbl = ? AND id = ?");
    sqlite3_stmt *insert = rawStatement("INSERT INTO rows (account, tbl, id, hlc, deleted, data, seq) "
                                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (account, tbl, id) DO NOTHING");
    sqlite3_stmt *update = rawStatement("UPDATE rows SET hlc = ?4, deleted = ?5, data = ?6, seq = ?7 "
                                        "WHERE account = ?1 AND tbl = ?2 AND id = ?3");
    sqlite3 *h = db->handle();
    auto bindText = [](sqlite3_stmt *st, int at, const std::string &v) {
        sqlite3_bind_text64(st, at, v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8);
    };
    auto check = [&](int rc, sqlite3_stmt *st) {
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            const int code = sqlite3_extended_errcode(h);
            const QString message = QString::fromUtf8(sqlite3_errmsg(h));
            sqlite3_reset(st);
            throw sql::SqlError(code, message);
        }
        return rc;
    };
    // Writes the row with `st`, as the next number; whether it wrote it.
    auto write = [&](sqlite3_stmt *st, const Row &r) {
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, account);
        bindText(st, 2, r.table);
        bindText(st, 3, r.id);
        bindText(st, 4, r.hlc);
        sqlite3_bind_int(st, 5, r.deleted ? 1 : 0);
        bindText(st, 6, r.data);
        sqlite3_bind_int64(st, 7, counts.seq + 1);
        check(sqlite3_step(st), st);
        sqlite3_reset(st);
        return sqlite3_changes(h) > 0;
    };
    // A new key's row is written by one statement that finds its key free; a
    // stored one is looked up first, for its stamp and size. A push's rows
    // come in runs of either (a first sync's, a day's new rows, its edits):
    // what the last row was decides which way the next is tried first.
    bool lastWasNew = true;
    for (std::size_t i = 0; i < rows.size(); ++i, ++counts.handed) {
        const Row &r = rows[i];
        const bool mayBeNew = replaces(r, std::nullopt);
        std::optional<qint64> oldBytes;
        bool written = lastWasNew && mayBeNew && write(insert, r);
        if (!written) {
            sqlite3_reset(stored);
            sqlite3_bind_int64(stored, 1, account);
            bindText(stored, 2, r.table);
            bindText(stored, 3, r.id);
            if (check(sqlite3_step(stored), stored) == SQLITE_ROW) {
                const auto *hlc = reinterpret_cast<const char *>(sqlite3_column_text(stored, 0));
                const std::string_view storedHlc(hlc ? hlc : "", static_cast<std::size_t>(sqlite3_column_bytes(stored, 0)));
                // Stamps are ASCII, so byte order is the client's code-unit order.
                const bool newer = replaces(r, storedHlc);
                oldBytes = sqlite3_column_int64(stored, 1);
                sqlite3_reset(stored);
                lastWasNew = false;
                if (!newer)
                    continue;
                written = write(update, r);
            } else {
                sqlite3_reset(stored);
                lastWasNew = true;
                if (!mayBeNew)
                    continue;
                written = write(insert, r);
            }
            if (!written)
                throw sql::SqlError(SQLITE_INTERNAL, QStringLiteral("a row's write changed nothing"));
        }
        ++counts.seq;
        if (oldBytes) {
            counts.bytes += static_cast<qint64>(r.data.size()) - *oldBytes;
        } else {
            ++counts.count;
            counts.bytes += static_cast<qint64>(r.data.size());
        }
        result.changed.push_back(counts.handed);
        rowsWritten.fetch_add(1, std::memory_order_relaxed);
    }
    for (sqlite3_stmt *st : {stored, insert, update})
        sqlite3_clear_bindings(st);
}

// False when the push passes the quota: the caller undoes it.
bool SqliteStorage::endPush(qint64 account, const PushCounts &counts, const Quota &quota)
{
    if ((counts.count > counts.countBefore && counts.count > quota.rows)
        || (counts.bytes > counts.bytesBefore && counts.bytes > quota.bytes))
        return false;
    sql::Statement &save
        = db->cached(QStringLiteral("UPDATE accounts SET seq = ?, row_count = ?, row_bytes = ? WHERE id = ?"));
    save.reset();
    save.bindAll({counts.seq, counts.count, counts.bytes, account}).run();
    return true;
}

// Group commit: one thread writes every push. It takes all the pushes
// waiting when a commit ends into one transaction, and so one sync to disk,
// while the pushes that come meanwhile gather for the next; it takes the
// next group the moment a commit ends. A push whose rows are still being
// read is written as they arrive, so reading and writing overlap.
void SqliteStorage::enqueue(Pending &p)
{
    // Started before p is queued: a thread that cannot be made leaves no push behind.
    if (!writer.joinable())
        writer = std::thread([this] { writeLoop(); });
    pending.push_back(&p);
    writerWake.notify_one();
}

int SqliteStorage::pushesWaiting()
{
    const std::lock_guard held(pendingLock);
    return static_cast<int>(std::count_if(pending.begin(), pending.end(), [](const Pending *p) { return p->whole; }));
}

void SqliteStorage::waitDone(std::unique_lock<std::mutex> &held, Pending &p)
{
    p.turn.wait(held, [&] { return p.done; });
}

void SqliteStorage::writeLoop()
{
    std::unique_lock held(pendingLock);
    for (;;) {
        writerWake.wait(held, [&] { return stopping || !pending.empty(); });
        if (pending.empty())
            return;
        // The pushes read whole go first: a group waits for no push still
        // being read while others are ready. With none ready, the oldest is
        // written as its rows arrive.
        auto ready = std::stable_partition(pending.begin(), pending.end(), [](const Pending *p) { return p->whole; });
        if (ready == pending.begin())
            ++ready;
        std::vector<Pending *> batch(pending.begin(), ready);
        pending.erase(pending.begin(), ready);
        for (Pending *p : batch)
            p->taken = true;
        held.unlock();
        writeGroup(batch);
        held.lock();
        // Under the lock: a push seen done may return, and its Pending is gone.
        // One told by a call is neither waited for nor looked at once the call
        // has its outcome: the call may end the push's feed.
        struct Told
        {
            RowFeed::Finished then;
            PushResult result;
            std::exception_ptr failure;
        };
        std::vector<Told> told;
        for (Pending *p : batch) {
            if (p->then) {
                told.push_back({std::move(p->then), std::move(p->result), p->failure});
                p->then = nullptr;
                continue;
            }
            p->done = true;
            p->turn.notify_one();
        }
        held.unlock();
        for (Told &t : told) {
            try {
                t.then(std::move(t.result), t.failure);
            } catch (...) {
                // The caller answers its own failures; the writer goes on for the others.
            }
            t.then = nullptr;
        }
        told.clear();
        held.lock();
    }
}

PushResult SqliteStorage::push(qint64 account, const QString &, const std::vector<Row> &rows, const Quota &quota)
{
    Pending mine;
    mine.account = account;
    mine.quota = quota;
    mine.given = &rows;
    mine.whole = true;
    std::unique_lock held(pendingLock);
    enqueue(mine);
    waitDone(held, mine);
    if (mine.failure)
        std::rethrow_exception(mine.failure);
    return std::move(mine.result);
}

class SqliteStorage::Feed : public RowFeed
{
public:
    Feed(SqliteStorage &store, qint64 account, const Quota &quota) : store(store)
    {
        mine.account = account;
        mine.quota = quota;
    }
    ~Feed() override
    {
        if (!over)
            abandon();
    }
    void add(std::vector<Row> rows) override
    {
        // The lock is shared by every push and the writer: held as briefly as can be.
        bool waited;
        {
            const std::lock_guard held(store.pendingLock);
            mine.arrived.push_back(std::move(rows));
            if (!queued)
                store.enqueue(mine);
            queued = true;
            waited = mine.taken; // else the writer finds the rows when it takes the push
        }
        if (waited)
            store.writerWake.notify_one();
    }
    PushResult finish() override
    {
        over = true;
        std::unique_lock held(store.pendingLock);
        mine.whole = true;
        if (queued)
            store.writerWake.notify_one();
        else
            store.enqueue(mine);
        queued = true;
        store.waitDone(held, mine);
        if (mine.failure)
            std::rethrow_exception(mine.failure);
        return std::move(mine.result);
    }
    void finishThen(Finished then) override
    {
        over = true;
        const std::lock_guard held(store.pendingLock);
        mine.whole = true;
        if (queued)
            store.writerWake.notify_one();
        else
            store.enqueue(mine); // may throw: then nothing holds `then`
        queued = true;
        mine.then = std::move(then);
    }
    void abandon() override
    {
        over = true;
        std::unique_lock held(store.pendingLock);
        if (!queued)
            return;
        if (!mine.taken) {
            std::erase(store.pending, &mine);
            return;
        }
        mine.abandoned = true;
        store.writerWake.notify_one();
        store.waitDone(held, mine);
    }

private:
    SqliteStorage &store;
    Pending mine;
    bool queued = false;
    bool over = false;
};

std::unique_ptr<RowFeed> SqliteStorage::pushFeed(qint64 account, const QString &, const Quota &quota)
{
    return std::make_unique<Feed>(*this, account, quota);
}

// One push inside the group's transaction; the caller's savepoint undoes it
// when it fails, passes its quota or is abandoned. Throws what fails it.
void SqliteStorage::writeOne(Pending &p)
{
    PushCounts counts = beginPush(p.account);
    if (p.given) {
        writeRows(p.account, counts, *p.given, p.result);
    } else {
        for (;;) {
            // All that has arrived at once: the lock is taken once a push read
            // whole, not once a batch.
            std::deque<std::vector<Row>> rows;
            {
                std::unique_lock held(pendingLock);
                writerWake.wait(held, [&] { return !p.arrived.empty() || p.whole || p.abandoned; });
                if (p.abandoned)
                    return;
                if (p.arrived.empty())
                    break;
                rows.swap(p.arrived);
            }
            for (const std::vector<Row> &some : rows)
                writeRows(p.account, counts, some, p.result);
        }
    }
    if (!endPush(p.account, counts, p.quota))
        p.result.overQuota = true;
}

namespace {

// Ends a transaction whose one push was refused: rolled back, and nothing failed.
struct Refused
{
};

// Whether every key has had fewer failed tries than its limit since its time.
bool withinLimits(sql::Connection &c, const std::vector<TryLimit> &limits)
{
    sql::Statement &count = c.cached(QStringLiteral("SELECT count(*) FROM failures WHERE key = ? AND at >= ?"));
    for (const TryLimit &l : limits) {
        count.reset();
        count.bindAll({l.key, l.since});
        count.step();
        const int held = count.column(0).toInt();
        count.reset();
        if (held >= l.most)
            return false;
    }
    return true;
}

} // namespace

void SqliteStorage::writeGroup(const std::vector<Pending *> &batch)
{
    std::lock_guard guard(lock);
    ++groups;
    const auto fail = [&](std::exception_ptr why) {
        for (Pending *p : batch)
            if (!p->failure)
                p->failure = why;
    };
    try {
        OVRIN_SQL({
            transaction([&] {
                sql::Statement &mark = db->cached(QStringLiteral("SAVEPOINT push"));
                sql::Statement &undo = db->cached(QStringLiteral("ROLLBACK TO push"));
                sql::Statement &keep = db->cached(QStringLiteral("RELEASE push"));
                // A push alone is the transaction's only work: undone with it,
                // it needs no savepoint, whose copies of the pages it changes
                // cost as much as writing its rows.
                const bool alone = batch.size() == 1;
                for (Pending *p : batch) {
                    if (!alone) {
                        mark.reset();
                        mark.run();
                    }
                    try {
                        OVRIN_SQL({ writeOne(*p); })
                    } catch (...) {
                        p->failure = std::current_exception();
                    }
                    bool abandoned;
                    {
                        const std::lock_guard held(pendingLock);
                        abandoned = p->abandoned;
                    }
                    if (p->failure || p->result.overQuota || abandoned) {
                        // Nothing of a refused push stays.
                        p->result.changed.clear();
                        if (alone)
                            throw Refused();
                        undo.reset();
                        undo.run();
                    }
                    if (!alone) {
                        keep.reset();
                        keep.run();
                    }
                }
            });
        })
    } catch (const Refused &) {
        // The lone push was refused or abandoned, and rolled back with its
        // transaction: its outcome says so already.
    } catch (...) {
        // Not committed: no push of the group is answered as written.
        for (Pending *p : batch)
            p->failure = nullptr;
        fail(std::current_exception());
    }
}

Page SqliteStorage::pull(qint64 account, qint64 after, int limit, qint64 maxBytes)
{
    OVRIN_SQL({
        return read(
            [&](sql::Connection &c) {
            // Straight from SQLite's UTF-8 into the rows, without a QVariant
            // or UTF-16 copy between. Row by row, each measured before it is
            // copied: the page ends at the first that does not fit, so at
            // most one row past the budget is ever read.
            sqlite3 *h = c.handle();
            static const std::string kPull =
                (kRowColumns + QStringLiteral("WHERE account = ? AND seq > ? ORDER BY seq LIMIT ?")).toStdString();
            sqlite3_stmt *raw = nullptr;
            const auto failed = [h] {
                return sql::SqlError(sqlite3_extended_errcode(h), QString::fromUtf8(sqlite3_errmsg(h)));
            };
            if (sqlite3_prepare_v2(h, kPull.c_str(), static_cast<int>(kPull.size()), &raw, nullptr) != SQLITE_OK)
                throw failed();
            const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> st(raw, sqlite3_finalize);
            sqlite3_bind_int64(raw, 1, account);
            sqlite3_bind_int64(raw, 2, after);
            sqlite3_bind_int(raw, 3, limit + 1);
            const auto text = [raw](int column) {
                const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(raw, column));
                return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(raw, column))) : std::string();
            };
            Page page;
            page.rows.reserve(static_cast<std::size_t>(std::clamp(limit, 0, 1000)));
            qint64 used = 0;
            int rc;
            while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
                // The text first, so that its length is that of its UTF-8 bytes.
                sqlite3_column_text(raw, 4);
                const qint64 size = sqlite3_column_bytes(raw, 4) + 1;
                if (static_cast<int>(page.rows.size()) == limit || (!page.rows.empty() && size > maxBytes - used)) {
                    page.more = true;
                    break;
                }
                used += size;
                page.rows.push_back(Row{text(0), text(1), text(2), sqlite3_column_int64(raw, 3) != 0, text(4),
                                        sqlite3_column_int64(raw, 5)});
            }
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                throw failed();
            return page;
            },
            Reader::mapped);
    })
}

std::vector<Row> SqliteStorage::find(qint64 account, const std::vector<RowKey> &keys)
{
    OVRIN_SQL({
        return read([&](sql::Connection &c) {
            sql::Statement &s = c.cached(kRowColumns + QStringLiteral("WHERE account = ? AND tbl = ? AND id = ?"));
            std::vector<Row> out;
            for (const RowKey &k : keys) {
                s.reset();
                s.bindAll({account, text(k.table), text(k.id)});
                if (s.step())
                    out.push_back(rowOf(s));
            }
            s.reset();
            return out;
        });
    })
}

Quota SqliteStorage::usage(qint64 account)
{
    OVRIN_SQL({
        return read([&](sql::Connection &c) {
            return first(c, QStringLiteral("SELECT row_count, row_bytes FROM accounts WHERE id = ?"), {account}, quotaOf)
                .value_or(Quota{});
        });
    })
}

bool SqliteStorage::countTry(const std::vector<TryLimit> &limits, qint64 at)
{
    std::lock_guard guard(lock);
    OVRIN_SQL({
        // The write lock, held from the count to the insert, makes them one step for every process.
        return transaction([&] {
            if (!withinLimits(*db, limits))
                return false;
            db->cached(QStringLiteral("DELETE FROM failures WHERE at < ?")).bindAll({at - kFailureKeepMs}).run();
            for (const TryLimit &l : limits)
                db->cached(QStringLiteral("INSERT INTO failures (key, at) VALUES (?, ?)")).bindAll({l.key, at}).run();
            return true;
        });
    })
}

bool SqliteStorage::underLimits(const std::vector<TryLimit> &limits)
{
    OVRIN_SQL({
        return read([&](sql::Connection &c) {
            return withinLimits(c, limits);
        });
    })
}

void SqliteStorage::uncountTry(const QString &key, qint64 at)
{
    std::lock_guard guard(lock);
    OVRIN_SQL({
        db->cached(QStringLiteral("DELETE FROM failures WHERE rowid = "
                                  "(SELECT rowid FROM failures WHERE key = ? AND at = ? LIMIT 1)"))
            .bindAll({key, at})
            .run();
    })
}

void SqliteStorage::clearFailures(const QString &key)
{
    std::lock_guard guard(lock);
    OVRIN_SQL({ db->cached(QStringLiteral("DELETE FROM failures WHERE key = ?")).bindAll({key}).run(); })
}

void SqliteStorage::note(Change::Kind kind, qint64 account, const QString &device)
{
    db->cached(QStringLiteral("INSERT INTO notices (origin, kind, account, device) VALUES (?, ?, ?, ?)"))
        .bindAll({origin, kind == Change::Kind::accountRemoved ? QStringLiteral("accountRemoved") : QStringLiteral("deviceRemoved"),
                  account, device})
        .run();
    db->cached(QStringLiteral("DELETE FROM notices WHERE id <= last_insert_rowid() - ?")).bindAll({kNoticesKept}).run();
}

qint64 SqliteStorage::dataVersion()
{
    sql::Statement &v = watcher->cached(QStringLiteral("PRAGMA data_version"));
    v.reset();
    v.step();
    const qint64 out = v.column(0).toLongLong();
    v.reset();
    return out;
}

void SqliteStorage::pollChanges()
{
    std::vector<Change> heard;
    {
        // Not the writer's lock: the writer holds it while it waits for the
        // file and through every commit, and the server polls from its event loop.
        std::lock_guard guard(watchLock);
        OVRIN_SQL({
            // Changes only when another connection has committed: cheap to ask often.
            const qint64 version = dataVersion();
            if (version == seenVersion)
                return;
            seenVersion = version;
            sql::Statement &s = watcher->cached(
                QStringLiteral("SELECT id, origin, kind, account, device FROM notices WHERE id > ? ORDER BY id"));
            s.reset();
            s.bindAll({lastNotice});
            while (s.step()) {
                lastNotice = s.column(0).toLongLong();
                const QString kind = s.column(2).toString();
                if (s.column(1).toString() == origin)
                    continue;
                if (kind == QLatin1String("accountRemoved"))
                    heard.push_back(Change{Change::Kind::accountRemoved, s.column(3).toLongLong(), QString()});
                else if (kind == QLatin1String("deviceRemoved"))
                    heard.push_back(Change{Change::Kind::deviceRemoved, s.column(3).toLongLong(), s.column(4).toString()});
            }
            s.reset();
        })
    }
    for (const Change &c : heard)
        if (onChange)
            onChange(c);
}

std::unique_ptr<Storage> openSqliteStorage(const QString &path)
{
    return std::make_unique<SqliteStorage>(path);
}

} // namespace ovrin::server
