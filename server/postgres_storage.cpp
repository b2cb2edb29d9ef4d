/*
 * Gives this build an openPostgresStorage that always refuses, throwing StorageError whatever URL
 * it is given.
 */
#include "storage.h"

namespace ovrin::server {

std::unique_ptr<Storage> openPostgresStorage(const QString &)
{
    throw StorageError("this build of ovrin-server has no PostgreSQL store");
}

} // namespace ovrin::server
