#include "store_lock.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ovrin::server {

StoreLock::StoreLock(const QString &database) : path(database + QStringLiteral(".lock")) {}

StoreLock::~StoreLock()
{
    if (fd >= 0)
        ::close(fd); // ends the lock too
}

StoreLock::Result StoreLock::take()
{
    if (fd < 0) {
        // Close-on-exec: nothing this process starts holds the store on.
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            reason = QString::fromLocal8Bit(std::strerror(errno));
            return Result::unavailable;
        }
    }
    // flock belongs to this open file, so a second lock of the same process is kept out as another process is.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return Result::taken;
    if (errno == EWOULDBLOCK)
        return Result::heldElsewhere;
    reason = QString::fromLocal8Bit(std::strerror(errno));
    return Result::unavailable;
}

} // namespace ovrin::server
