#include "journal/journal_lock.h"

#include <QDir>
#include <QFileInfo>

namespace ovrin {

JournalLock::JournalLock(const QString &folder) : file(QDir(folder).filePath(QStringLiteral("ovrin.db.lock")))
{
    // A running program may hold the journal for weeks: only a holder that is
    // gone makes the lock stale, never its age.
    file.setStaleLockTime(0);
}

JournalLock::Result JournalLock::take(int waitMs)
{
    if (file.isLocked() || file.tryLock(waitMs))
        return Result::taken;
    return file.error() == QLockFile::LockFailedError ? Result::heldElsewhere : Result::unavailable;
}

QString JournalLock::canonicalFolder(const QString &dataDir)
{
    const QString absolute = QDir::cleanPath(QDir(dataDir).absolutePath());
    QDir().mkpath(absolute);
    const QString real = QFileInfo(absolute).canonicalFilePath();
    return real.isEmpty() ? absolute : real;
}

} // namespace ovrin
