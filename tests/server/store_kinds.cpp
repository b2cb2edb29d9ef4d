#include "store_kinds.h"

#include "support/postgres_instance.h"

#include <QDir>

namespace ovrin::test {

const std::vector<StoreKind> &storeKinds()
{
    static const std::vector<StoreKind> kinds = {
        {"SQLite", [](const QString &dir) { return QStringLiteral("sqlite:") + QDir(dir).filePath("server.db"); }},
        // A new database on the run's own PostgreSQL; when that cannot start, the test fails saying why.
        {"PostgreSQL", [](const QString &) { return freshPostgresUrl(); }},
    };
    return kinds;
}

} // namespace ovrin::test
