#pragma once

#include <QString>
#include <optional>

namespace ovrin {

// Why a file of this device (the settings, the drafts beside them) could not
// be written, kept so that it can be told in whatever language is current
// when it is shown.
struct FileFailure
{
    enum class Kind { noAccess, notAFolder, diskFull, tooBig, other };

    Kind kind = Kind::other;
    QString path;    // the file, or for notAFolder the file that stands in the folder's place
    QString message; // the system's own text, as the log prints it

    // Looks at the disk around `file` to tell why writing it failed with `message`.
    static FileFailure of(const QString &file, const QString &message);
    // What stands in the way of ever writing `file` (a file in place of one of
    // its folders, a folder that cannot be written), found without writing;
    // none when nothing does.
    static std::optional<FileFailure> blocking(const QString &file);

    // One sentence for the user, in the current catalog's language.
    QString cause() const;

    bool operator==(const FileFailure &) const = default;
};

} // namespace ovrin
