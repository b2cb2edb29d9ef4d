#pragma once

#include <QString>

namespace ovrin {

class Db;

// SQL for the triggers that note in the table `log` the date of every row of
// `table` that is added, removed, or changed in one of `columns` (a comma list),
// named `prefix` + "added", "updated" and "removed".
QString dateLogTriggers(const QString &prefix, const QString &table, const QString &columns, const QString &log);

// Makes a local table, never synced, that is kept from the synced rows through
// triggers in `schema`. When `table` is new, `seed` fills its log in the same
// transaction as the triggers, so no change of the rows slips between the two.
void makeKeptTable(Db &db, const QString &table, const QString &schema, const QString &seed);

} // namespace ovrin
