/*
 * Holds one fixed list of synced tables and their data columns, built once on first use, and
 * answers lookups by table name against it. columnsOf searches that list by name and throws on an
 * unknown name, and hasDate throws through it too.
 */
#include "tables.h"

#include <stdexcept>

namespace ovrin {

const std::vector<std::pair<QString, QStringList>> &tableColumns()
{
    static const std::vector<std::pair<QString, QStringList>> t = {
        {QStringLiteral("items"),
         {QStringLiteral("date"), QStringLiteral("sort"), QStringLiteral("depth"), QStringLiteral("text"),
          QStringLiteral("done"), QStringLiteral("note")}},
        {QStringLiteral("food"),
         {QStringLiteral("date"), QStringLiteral("meal"), QStringLiteral("sort"), QStringLiteral("qty"),
          QStringLiteral("name"), QStringLiteral("kcal"), QStringLiteral("protein"), QStringLiteral("carbs"),
          QStringLiteral("fat"), QStringLiteral("fiber")}},
        {QStringLiteral("training"), {QStringLiteral("date"), QStringLiteral("sort"), QStringLiteral("text")}},
        {QStringLiteral("notes"), {QStringLiteral("text")}},
        {QStringLiteral("settings"), {QStringLiteral("value")}},
    };
    return t;
}

const QStringList &columnsOf(const QString &table)
{
    for (const auto &[name, cols] : tableColumns())
        if (name == table)
            return cols;
    // Throwing rather than returning an empty list stops an unknown name from going any further.
    throw std::invalid_argument(("unknown table " + table).toStdString());
}

bool hasDate(const QString &table)
{
    // Only items, food and training have a date column; notes and settings have none.
    return columnsOf(table).contains(QStringLiteral("date"));
}

} // namespace ovrin
