/*
 * Holds an exclusive operating-system lock on a lock file beside the database. take() repeats
 * tryOnce() until the deadline while another holder has it. tryOnce() opens the file once and
 * keeps it. release(), which the destructor also runs, closes it and so frees the lock.
 * canonicalFolder() gives the folder the lock file is named from.
 */
#include "journal/store/journal_lock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace ovrin {

JournalLock::JournalLock(const QString &folder) : path(QDir(folder).filePath(QStringLiteral("ovrin.db.lock"))) {}

JournalLock::~JournalLock() { release(); }

JournalLock::Result JournalLock::take(int waitMs)
{
    if (locked)
        return Result::taken;
    // A waitMs of 0 gives a deadline that has already expired, so take() tries once and returns.
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        const Result result = tryOnce();
        if (result != Result::heldElsewhere || deadline.hasExpired())
            return result;
        // Sleeps at most 50 ms and at least 1 ms; with 120 ms left it sleeps 50, and with 3 ms
        // left it sleeps 3.
        QThread::msleep(std::min<qint64>(50, std::max<qint64>(1, deadline.remainingTime())));
    }
}

#ifdef _WIN32

JournalLock::Result JournalLock::tryOnce()
{
    if (!handle) {
        HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                               GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return Result::unavailable;
        handle = h;
    }
    OVERLAPPED at{};
    // Locks one byte at offset 0 without waiting; a lock violation means another handle holds it,
    // and any other error means unavailable.
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD error = GetLastError();
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
            return Result::heldElsewhere;
        return Result::unavailable;
    }
    locked = true;
    // For people looking at the folder; never read back.
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    DWORD written = 0;
    // Truncates before writing, so a shorter process id leaves no digits of an older one.
    SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(handle);
    WriteFile(handle, pid.constData(), DWORD(pid.size()), &written, nullptr);
    return Result::taken;
}

void JournalLock::release()
{
    if (!handle)
        return;
    CloseHandle(handle); // ends the lock too
    handle = nullptr;
    locked = false;
}

#else

JournalLock::Result JournalLock::tryOnce()
{
    if (fd < 0) {
        // Close-on-exec: a program started from here must not hold the journal on.
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            return Result::unavailable;
    }
    // flock belongs to this open file, so a second JournalLock of the same
    // process is kept out as another program is.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? Result::heldElsewhere : Result::unavailable;
    locked = true;
    // For people looking at the folder; never read back.
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    // A failed truncate or write leaves the lock held all the same.
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
    return Result::taken;
}

void JournalLock::release()
{
    if (fd < 0)
        return;
    ::close(fd); // ends the lock too
    fd = -1;
    locked = false;
}

#endif

QString JournalLock::canonicalFolder(const QString &dataDir)
{
    const QString absolute = QDir::cleanPath(QDir(dataDir).absolutePath());
    // The folder is made first because canonicalFilePath is empty for a path that does not exist.
    QDir().mkpath(absolute);
    const QString real = QFileInfo(absolute).canonicalFilePath();
    return real.isEmpty() ? absolute : real;
}

} // namespace ovrin
