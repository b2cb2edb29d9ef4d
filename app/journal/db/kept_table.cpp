/*
 * Builds SQL for triggers that log row dates, and creates a kept table: an existing table only has
 * its schema run again, while a new one gets schema and seed together in one transaction.
 */
#include "kept_table.h"

#include "journal/db/db.h"

namespace ovrin {

QString dateLogTriggers(const QString &prefix, const QString &table, const QString &columns, const QString &log)
{
    // The `%2` is left open so each trigger fills in NEW or OLD.
    const QString note = QStringLiteral("  INSERT INTO %1 (date) VALUES (%2.date) ON CONFLICT DO NOTHING;\n").arg(log);
    // An update logs both the old and the new date, so a row moved between dates marks both.
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1added AFTER INSERT ON %2 BEGIN\n%3END;\n")
               .arg(prefix, table, note.arg(QStringLiteral("NEW")))
        + QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1updated AFTER UPDATE OF %2 ON %3 BEGIN\n%4%5END;\n")
              .arg(prefix, columns, table, note.arg(QStringLiteral("OLD")), note.arg(QStringLiteral("NEW")))
        + QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1removed AFTER DELETE ON %2 BEGIN\n%3END;\n")
              .arg(prefix, table, note.arg(QStringLiteral("OLD")));
}

void makeKeptTable(Db &db, const QString &table, const QString &schema, const QString &seed)
{
    sql::Connection &conn = db.database();
    auto &exists = conn.cached(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    exists.bind(1, table);
    const bool made = exists.step();
    // Resets the cached statement so the next call can bind and step it again.
    exists.reset();
    if (made) {
        // Made by an earlier run: the triggers have recorded every change since.
        conn.exec(schema);
        return;
    }
    db.transaction([&] {
        conn.exec(schema);
        conn.exec(seed);
    });
}

} // namespace ovrin
