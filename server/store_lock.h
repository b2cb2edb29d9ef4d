#pragma once

#include <QString>

namespace ovrin::server {

// The lock one serving process holds on a SQLite store for its life: the file
// "<database>.lock" beside it. Two servers on one file would each miss the
// other's live notices, so the second refuses to start. It is the operating
// system's lock on that file, so it ends with its holder however that ends; a
// file left behind never keeps anyone out.
class StoreLock
{
public:
    enum class Result {
        taken,
        heldElsewhere,
        unavailable, // the lock file cannot be made; `why` says why
    };

    explicit StoreLock(const QString &database);
    ~StoreLock();
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

    Result take();
    const QString &file() const { return path; }
    const QString &why() const { return reason; }

private:
    QString path;
    QString reason;
    int fd = -1;
};

} // namespace ovrin::server
