#pragma once

#include <QLockFile>
#include <QString>

namespace ovrin {

// The lock one program holds on the journal of a data folder for as long as
// it may write it: "ovrin.db.lock" beside the database. The lock names its
// holder's process, so one left behind by a program that was killed is
// taken over; a lock of a program that still runs never is, however old.
class JournalLock
{
public:
    enum class Result {
        taken,         // this program holds it now
        heldElsewhere, // another running program holds it
        unavailable    // the folder refuses the lock file; opening the journal says why
    };

    // `folder` is the data folder's canonical path (see canonicalFolder).
    explicit JournalLock(const QString &folder);
    // Waits up to waitMs for a holder that is about to let go.
    Result take(int waitMs = 0);
    bool held() const { return file.isLocked(); }

    // The folder by its one real name, whatever link or relative path reached
    // it; one that does not exist (and cannot be made) keeps its cleaned
    // absolute path.
    static QString canonicalFolder(const QString &dataDir);

private:
    QLockFile file;
};

} // namespace ovrin
