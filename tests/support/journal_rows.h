#pragma once

#include "journal/db/db.h"

#include <QVariantList>

namespace ovrin::test {

// Every row of the journal database, meta included, in a fixed order: equal
// before and after means nothing was written.
inline QVariantList journalRows(Db &db)
{
    QVariantList out;
    for (const auto &[table, columns] : tableColumns())
        out += db.database().query(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table));
    out += db.database().query(QStringLiteral("SELECT * FROM meta ORDER BY key"));
    return out;
}

} // namespace ovrin::test
