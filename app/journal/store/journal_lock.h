#pragma once

#include <QString>

namespace ovrin {

// The lock one program holds on the journal of a data folder for as long as
// it may write it: "ovrin.db.lock" beside the database. It is the operating
// system's lock on that file, so it ends with its holder however that ends
// (a quit, kill -9, a crash); a file left behind never keeps anyone out, and
// nothing written in it (a process id that now belongs to another program)
// decides who holds the journal.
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
    ~JournalLock();
    JournalLock(const JournalLock &) = delete;
    JournalLock &operator=(const JournalLock &) = delete;

    // Waits up to waitMs for a holder that is about to let go.
    Result take(int waitMs = 0);
    bool held() const { return locked; }

    // The folder by its one real name, whatever link or relative path reached
    // it; one that does not exist (and cannot be made) keeps its cleaned
    // absolute path.
    static QString canonicalFolder(const QString &dataDir);

private:
    Result tryOnce();
    void release();

    QString path;
    bool locked = false;
#ifdef _WIN32
    void *handle = nullptr;
#else
    int fd = -1;
#endif
};

} // namespace ovrin
