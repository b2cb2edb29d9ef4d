#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin::server {

// A store failure: the database cannot be reached, a statement failed. The
// request that met it gets 500 and changes nothing.
class StorageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The store holds a schema newer than this build knows; the server refuses to
// start rather than write into it. what() is the message for the operator.
class SchemaTooNew : public StorageError
{
public:
    using StorageError::StorageError;
};

struct Account
{
    qint64 id = 0;
    QString email;             // as the operator gave it, compared case-insensitively
    QByteArray passwordHash;   // crypto_pwhash_str text, never the password
    qint64 created = 0;        // ms since the epoch
};

// One device of an account, known by the hash of its token.
struct Device
{
    QString id;                // opaque, made by the server; names the device in the API
    qint64 account = 0;
    QString name;
    qint64 created = 0;        // ms since the epoch
    qint64 lastUsed = 0;       // ms since the epoch
};

// One synced row of an account, keyed by (account, table, id).
struct Row
{
    std::string table;
    std::string id;
    std::string hlc;           // compared as bytes; every stamp is ASCII
    bool deleted = false;
    std::string data;          // the whole wire row as compact ordered JSON text, served as it is
    qint64 seq = 0;            // per account; set by the store, ignored on push
    // A pushed week note made from the version of this stamp ("" from none): it replaces
    // only that version, so that a text nobody merged is never written over. Not stored.
    std::optional<std::string> base;
};

// Whether a pushed row replaces the stored one of this stamp (none: no row stored).
inline bool replaces(const Row &pushed, const std::optional<std::string_view> &stored)
{
    if (pushed.base && *pushed.base != stored.value_or(std::string_view()))
        return false;
    return !stored || *stored < std::string_view(pushed.hlc);
}

struct RowKey
{
    std::string table;
    std::string id;
};

// What an account may hold. Tombstones count: they are rows for good.
struct Quota
{
    qint64 rows = 0;
    qint64 bytes = 0;          // the sum of the rows' data texts
};

struct PushResult
{
    std::vector<std::size_t> changed; // indices into the pushed rows that were written
    bool overQuota = false;           // the batch would pass the quota: nothing was written
};

// No byte budget for a page.
inline constexpr qint64 kAnyBytes = std::numeric_limits<qint64>::max();

struct Page
{
    std::vector<Row> rows;     // seq increasing
    bool more = false;         // rows with a higher seq remain after this page
};

// A sign-in limit: at most `most` tries of `key` since `since` (ms since the epoch).
struct TryLimit
{
    QString key;
    int most = 0;
    qint64 since = 0;
};

// Something another process changed, for the live sockets this process holds.
struct Change
{
    enum class Kind {
        rows,          // rows of the account changed; `device` pushed them (empty: not a device)
        deviceRemoved, // `device` was signed out or removed
        accountRemoved,
    };
    Kind kind = Kind::rows;
    qint64 account = 0;
    QString device;
};

// The rows of one push, handed to the store in order while the rest are still
// being read. The push stays all or nothing: an abandoned one leaves nothing.
class RowFeed
{
public:
    virtual ~RowFeed() = default; // abandons a push neither finished nor abandoned
    virtual void add(std::vector<Row> rows) = 0;
    // Every row handed over: the outcome, as Storage::push gives it (indices
    // count every row handed over), or its throw.
    virtual PushResult finish() = 0;
    // The outcome of a push: its result, or what failed it (then the result is empty).
    using Finished = std::function<void(PushResult result, std::exception_ptr failure)>;
    // finish() without waiting for the store: `then` gets the outcome once,
    // on whatever thread the store has it (this one, maybe before this
    // returns), so a caller need not hold a thread while the push waits for
    // its commit. The feed must live until `then` is called; `then` may
    // destroy it. By default the push is finished here and now.
    virtual void finishThen(Finished then);
    // The rest cannot be read: nothing of the push is kept.
    virtual void abandon() = 0;
};

// Where the server keeps accounts, devices and rows. The HTTP layer owns no
// data: several processes may share one store (PostgreSQL), each holding only
// its own live sockets.
//
// Every call may come from any thread and is atomic on its own; a call that
// fails throws StorageError and leaves the store as it was. The server logs
// what() of a StorageError, so it names no e-mail, token hash or row text.
class Storage
{
public:
    virtual ~Storage() = default;

    // Accounts. Emails are compared exactly: the server trims them and puts
    // them in lower case before every call.
    // nullopt when the email is taken.
    virtual std::optional<Account> createAccount(const QString &email, const QByteArray &passwordHash,
                                                 qint64 now) = 0;
    virtual std::optional<Account> accountByEmail(const QString &email) = 0;
    virtual std::optional<Account> account(qint64 id) = 0;
    virtual std::vector<Account> accounts() = 0; // by email
    // Rows, devices and the account itself, in one transaction. False when there was no such account.
    virtual bool removeAccount(qint64 id) = 0;

    // Devices. The token itself is never stored, only its hash.
    virtual void addDevice(const Device &device, const QByteArray &tokenHash) = 0;
    virtual std::optional<Device> deviceByTokenHash(const QByteArray &tokenHash) = 0;
    // The device and its account, as every signed-in call needs them: a store
    // across the network reads both in one round trip.
    virtual std::optional<std::pair<Device, Account>> deviceAndAccount(const QByteArray &tokenHash);
    virtual std::vector<Device> devices(qint64 account) = 0; // by created, then id
    virtual void touchDevice(const QString &id, qint64 lastUsed) = 0;
    // Only a device of that account; false when it has none of that id.
    virtual bool removeDevice(qint64 account, const QString &id) = 0;

    // Rows. Applies the batch in one transaction, in order, last writer wins:
    // a row is written only when no row of that key is stored or the stored
    // stamp is lower (byte by byte); an equal stamp is the same write; a row with
    // a base only over the stored row of that stamp (replaces()). Every
    // written row gets the account's next sequence number. `device` is the
    // pusher, passed on to other processes with the change. The batch is
    // refused whole (overQuota, nothing written) when it makes the account's
    // rows or bytes grow past the quota.
    virtual PushResult push(qint64 account, const QString &device, const std::vector<Row> &rows,
                            const Quota &quota) = 0;
    // The same push, its rows handed over as they are read, so that a store
    // may write the first while the rest are still being read.
    virtual std::unique_ptr<RowFeed> pushFeed(qint64 account, const QString &device, const Quota &quota);
    // Up to `limit` rows with seq > after, in seq order, no more of them than
    // their data texts fit in `maxBytes`, each counted with one byte more (its
    // separator in a page); the first row comes whatever its size. Rows past
    // the budget are not read whole: a page of large rows costs its budget,
    // not `limit` rows' worth.
    virtual Page pull(qint64 account, qint64 after, int limit, qint64 maxBytes = kAnyBytes) = 0;
    // The stored rows among the keys, in any order; absent keys are left out.
    virtual std::vector<Row> find(qint64 account, const std::vector<RowKey> &keys) = 0;
    virtual Quota usage(qint64 account) = 0;

    // Sign-in tries, by key ("account:<id>", "address:<ip>"), shared by every
    // process. A try is counted before its password is checked and the check
    // is one step with the count, so tries sent in parallel never pass a limit.
    // Counts one try at `at` against every key, unless one of them already
    // holds `most` tries since its `since`: then it counts nothing and answers false.
    virtual bool countTry(const std::vector<TryLimit> &limits, qint64 at) = 0;
    // Whether no key holds `most` tries since its `since`, read without
    // taking the store's write lock: a sender already paused is told so at
    // the cost of a read. countTry() still decides.
    virtual bool underLimits(const std::vector<TryLimit> &limits) = 0;
    // Takes back one try of `key` counted at `at`: it turned out right.
    virtual void uncountTry(const QString &key, qint64 at) = 0;
    virtual void clearFailures(const QString &key) = 0;

    // While on, a call that would wait for another process to let go of the
    // store fails at once (StorageError) instead, and leaves nothing: a server
    // that ends gives up the pushes it can no longer answer rather than outlive its stop.
    virtual void stopWaiting(bool on) { (void)on; }

    // The number of the last migration applied; each kind of store keeps its own list.
    virtual int schemaVersion() = 0;

    // Looks for changes other processes made, for a store that is not told of
    // them (the SQLite file: the command line removing an account or device
    // while the server runs), and raises onChange for each. The server calls
    // it every few seconds; a store that is told does nothing here.
    virtual void pollChanges() {}

    // Raised for changes made by other processes on the same store (never for
    // this process's own calls), on any thread. Set before serving; unset
    // before destruction.
    std::function<void(const Change &)> onChange;
};

// Opens the store named by `database` and brings its schema up to date, the
// numbered migrations in one transaction:
//   ""                       the SQLite file "ovrin-server.db" in dataDir (made when missing)
//   "sqlite:PATH"            that SQLite file
//   "postgresql://…", "postgres://…"  PostgreSQL (libpq connection URI)
// Throws StorageError when it cannot be opened, SchemaTooNew for a newer schema.
std::unique_ptr<Storage> openStorage(const QString &database, const QString &dataDir);

// SQLite set up for a store shared by many threads: no memory statistics,
// whose one process-wide mutex every allocation of every connection takes.
// Called once, before any store opens; SQLite refuses it after.
void setUpSqlite();

// The SQLite file `database` names as openStorage reads it, or "" for PostgreSQL.
QString sqlitePath(const QString &database, const QString &dataDir);

// The two kinds, for openStorage and the tests.
std::unique_ptr<Storage> openSqliteStorage(const QString &path);
std::unique_ptr<Storage> openPostgresStorage(const QString &url);

} // namespace ovrin::server
