/*
 * Sorts a failed write of a device file by looking at the disk: first what blocks the path
 * outright, then a full disk, and otherwise the system's message. cause() turns the kind into a
 * sentence only when it is shown.
 */
#include "journal/store/file_failure.h"

#include "core/answer_limits.h"
#include "l10n/l10n.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace ovrin {

std::optional<FileFailure> FileFailure::blocking(const QString &file)
{
    // The nearest folder on the way up that exists decides: the write creates the rest.
    QString at = QFileInfo(file).absolutePath();
    QFileInfo here(at);
    // Climbs to the nearest folder that exists; reaching the root without one (up equals at) gives
    // none, since nothing on disk can be blamed.
    while (!here.exists()) {
        const QString up = QFileInfo(at).absolutePath();
        if (up == at)
            return std::nullopt;
        at = up;
        here = QFileInfo(at);
    }
    if (!here.isDir())
        return FileFailure{Kind::notAFolder, QDir::toNativeSeparators(at), {}};
    const QFileInfo target(file);
    if (!here.isWritable() || (target.exists() && !target.isWritable()))
        return FileFailure{Kind::noAccess, QDir::toNativeSeparators(file), {}};
    return std::nullopt;
}

FileFailure FileFailure::of(const QString &file, const QString &message)
{
    if (std::optional<FileFailure> blocked = blocking(file)) {
        blocked->message = message;
        return *blocked;
    }
    const QStorageInfo disk(QFileInfo(file).absolutePath());
    // Only an exactly empty disk counts as full; an invalid volume falls through to other.
    if (disk.isValid() && disk.bytesAvailable() == 0)
        return {Kind::diskFull, QDir::toNativeSeparators(file), message};
    return {Kind::other, QDir::toNativeSeparators(file), message};
}

QString FileFailure::cause() const
{
    switch (kind) {
    case Kind::noAccess: return l10n().appJournalNoAccess();
    case Kind::notAFolder: return l10n().appFolderIsFile(path);
    case Kind::diskFull: return l10n().appJournalDiskFull();
    case Kind::tooBig: return l10n().appDraftsTooBig(path, int(limits::draftsFileBytes / (1024 * 1024)));
    case Kind::other: break;
    }
    return l10n().appFileOtherError(message);
}

} // namespace ovrin
