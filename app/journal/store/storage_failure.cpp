/*
 * Turns an exception into a SQLite result code and message, and the code into one sentence for the
 * user.
 */
#include "journal/store/storage_failure.h"

#include "core/sqlite.h"
#include "l10n/l10n.h"

#include <sqlite3.h>

namespace ovrin {

StorageFailure StorageFailure::of(const std::exception &e)
{
    // Any other exception keeps code 0, which cause() sends to the default branch with its text.
    if (const auto *sql = dynamic_cast<const sql::SqlError *>(&e))
        return {sql->extendedCode(), sql->message()};
    return {0, QString::fromUtf8(e.what())};
}

QString StorageFailure::cause() const
{
    // The mask keeps the primary code, so each extended code lands on its family.
    switch (code & 0xff) {
    case SQLITE_FULL: return l10n().appJournalDiskFull();
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH: return l10n().appJournalNoAccess();
    case SQLITE_CORRUPT: return l10n().appJournalDamaged();
    case SQLITE_NOTADB: return l10n().appJournalNotADatabase();
    case SQLITE_IOERR: return l10n().appJournalDiskError();
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return l10n().appJournalBusy();
    default: return l10n().appJournalOtherError(message);
    }
}

} // namespace ovrin
