#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace ovrin {

// The synced tables and their data columns, as the app's database and the
// service's store hold them, in the order that fixes pushes, bound values and
// wire keys.
const std::vector<std::pair<QString, QStringList>> &tableColumns();
// The data columns of a synced table; std::invalid_argument for any other name,
// so a table name never reaches SQL text unchecked.
const QStringList &columnsOf(const QString &table);
bool hasDate(const QString &table);

} // namespace ovrin
