#include "store_kinds.h"

#include <QDir>

namespace ovrin::test {

const std::vector<StoreKind> &storeKinds()
{
    static const std::vector<StoreKind> kinds = {
        {"SQLite", [](const QString &dir) { return server::openSqliteStorage(QDir(dir).filePath("server.db")); }},
    };
    return kinds;
}

} // namespace ovrin::test
