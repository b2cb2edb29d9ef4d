#pragma once

#include "journal/rows/model.h"

#include <QString>
#include <functional>

namespace ovrin {

class Db;
class Store;

// The legacy markdown journal the entry point hands to the Store: PENDREL_DIR
// when set, else "Pendrel-quillet-poc" in the user's Documents folder, first
// filled from "Pendrel" beside it when only that one exists. "" when no home
// folder is known.
QString legacyJournalDir();

// Reads every week file under dir (any depth; the path ends in YYYY-Www.md)
// and hands each week's id and text to `write`, all in one transaction of db.
// The walk stays inside dir: links are followed only to places within it.
// Files that cannot be read, are not UTF-8 or are larger than
// limits::weekFileBytes are skipped and logged. Returns the number of weeks
// written; a missing folder writes nothing. A failing write rolls the whole
// import back and throws.
int importWeekFiles(Db &db, const QString &dir, const std::function<void(const WeekId &, const QString &)> &write);

// Imports every week file under dir into the store's database as new rows
// (fresh ids, stamped and dirty, so the first sync pushes them), in one
// transaction, then lets the store drop what it cached of those weeks.
// Returns the number of week files imported.
int importMarkdown(Store &store, const QString &dir);

// n fresh sort keys, increasing, after every live row of table on date, in a
// region of their own: rows written with the keys of rows already there, or
// with the keys another device gives its rows there, would interleave.
QList<QString> keysAfter(Db &db, const QString &table, const QString &date, int n);

} // namespace ovrin
