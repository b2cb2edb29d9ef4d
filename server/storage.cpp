/*
 * Picks and opens the store a database setting names, checking the setting's form and, for the
 * default file, its folder before handing off to the SQLite or PostgreSQL opener. It also gives
 * Storage its default behaviours. deviceAndAccount makes two lookups. pushFeed returns a feed that
 * gathers every handed row and makes one push() call at finish. RowFeed::finishThen turns finish's
 * return or throw into one call of the callback, on the caller's thread.
 */
#include "storage.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>

namespace ovrin::server {

void setUpSqlite()
{
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

// "sqlite:" is seven characters, so "sqlite:/srv/a.db" gives "/srv/a.db"; an empty setting gives
// the default file in dataDir; any other text gives "", which openStorage treats as naming no
// file.
QString sqlitePath(const QString &database, const QString &dataDir)
{
    if (database.isEmpty())
        return QDir(dataDir).filePath(QStringLiteral("ovrin-server.db"));
    if (database.startsWith(QStringLiteral("sqlite:")))
        return database.mid(7);
    return {};
}

std::optional<std::pair<Device, Account>> Storage::deviceAndAccount(const QByteArray &tokenHash)
{
    const std::optional<Device> device = deviceByTokenHash(tokenHash);
    // An unknown token, or a device whose account is gone, both end in nullopt.
    const std::optional<Account> owner = device ? account(device->account) : std::nullopt;
    if (!owner)
        return std::nullopt;
    return std::pair{*device, *owner};
}

void RowFeed::finishThen(Finished then)
{
    PushResult result;
    try {
        result = finish();
    } catch (...) {
        // On a throw the callback gets an empty result and the exception; either way it is called
        // exactly once, before this returns.
        return then({}, std::current_exception());
    }
    then(std::move(result), nullptr);
}

namespace {

// A store that writes a push only once it is whole.
class WholeRowFeed : public RowFeed
{
public:
    WholeRowFeed(Storage &store, qint64 account, const QString &device, const Quota &quota)
        : store(store), account(account), device(device), quota(quota)
    {
    }
    void add(std::vector<Row> more) override
    {
        // The first batch is moved in whole; later ones are moved onto its end, keeping the rows
        // in the order they were handed.
        if (rows.empty())
            rows = std::move(more);
        else
            rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    PushResult finish() override { return store.push(account, device, rows, quota); }
    void abandon() override { rows.clear(); }

private:
    Storage &store;
    qint64 account;
    QString device;
    Quota quota;
    std::vector<Row> rows;
};

} // namespace

std::unique_ptr<RowFeed> Storage::pushFeed(qint64 account, const QString &device, const Quota &quota)
{
    return std::make_unique<WholeRowFeed>(*this, account, device, quota);
}

std::unique_ptr<Storage> openStorage(const QString &database, const QString &dataDir)
{
    if (database.startsWith(QStringLiteral("postgresql://")) || database.startsWith(QStringLiteral("postgres://")))
        return openPostgresStorage(database);
    if (database.isEmpty()) {
        // The permissions are set on every open, even when the folder already existed.
        if (!QDir().mkpath(dataDir))
            throw StorageError(QStringLiteral("Cannot make the data folder %1").arg(dataDir).toStdString());
        // Nobody else on this machine may list or open what the service keeps.
        if (!QFile::setPermissions(dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser))
            throw StorageError(QStringLiteral("Cannot make the data folder %1 private to its owner").arg(dataDir).toStdString());
    } else if (!database.startsWith(QStringLiteral("sqlite:"))) {
        throw StorageError(QStringLiteral("Unknown database \"%1\": give postgresql://… or sqlite:PATH")
                               .arg(database.section(u':', 0, 0))
                               .toStdString());
    }
    const QString path = sqlitePath(database, dataDir);
    // Reached with "sqlite:" and nothing after it.
    if (path.isEmpty())
        throw StorageError("sqlite: names no file");
    return openSqliteStorage(path);
}

} // namespace ovrin::server
