#pragma once

#include "core/json_fwd.h"
#include "server/storage.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace ovrin {
class AppLocalizations;
}

namespace ovrin::server {

// The four CSV files of the app's export, read back into an account.
//
// What an import replaces is what the export gives back: the live rows of
// the four kinds, each by its id ("id" of todos, food and training; "week"
// of notes), and of each such row only the columns the file holds. A line
// whose id names a live row of that kind replaces those columns of it; its
// sort key, which the export does not write, stays, so the row keeps its
// place in its day. Every other line adds a row: with its own id when it has
// one (an export read into a new account keeps its ids), else a new one, and
// sorted after the rows its day already holds, in the order of the file.
// Rows the files do not name are left alone: an import never deletes.
//
// Imported rows are synced rows with stamps above the ones they replace, so
// every device pulls them. One line that cannot be read refuses the whole
// import, which then changes nothing.
class CsvImport
{
public:
    struct File
    {
        QString name;
        QString csv;
    };
    struct Outcome
    {
        QStringList errors;            // empty when the import can go ahead
        std::vector<Row> rows;         // what it writes
        int added[4] = {};             // todos, food, training, notes
        int replaced[4] = {};
        bool overQuota = false;
        Json answer() const;           // {"ok", "errors", "added", "replaced"}
    };

    // A file's text may hold at most this many bytes of UTF-8.
    static constexpr qsizetype kMaxFileBytes = 8 * 1024 * 1024;
    // At most this many problems are listed.
    static constexpr int kMaxErrors = 200;

    // `now` gives the wall clock for the stamps, in ms since the epoch.
    CsvImport(Storage &store, qint64 account, const AppLocalizations &texts, std::function<qint64()> now);

    // Reads and checks the files against the account's rows; writes nothing.
    Outcome plan(const std::vector<File> &files, const Quota &quota);

private:
    Storage &store;
    qint64 account;
    const AppLocalizations &t;
    std::function<qint64()> now;
};

} // namespace ovrin::server
