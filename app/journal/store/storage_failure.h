#pragma once

#include <QString>
#include <exception>

namespace ovrin {

// Why the journal could not be opened or saved, kept so that it can be told
// in whatever language is current when it is shown.
struct StorageFailure
{
    int code = 0;    // SQLite's extended result code; 0 for a failure outside SQLite
    QString message; // the failure's own text, as the log prints it

    static StorageFailure of(const std::exception &e);
    // One sentence for the user, in the current catalog's language.
    QString cause() const;

    bool operator==(const StorageFailure &) const = default;
};

} // namespace ovrin
