#pragma once

#include "server/storage.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ovrin::test {

// One kind of store the server's tests run against.
struct StoreKind
{
    std::string name; // a test name part: letters and digits only
    // A fresh, empty database as openStorage and --database name it; `dir` is a temporary folder of the test.
    std::function<QString(const QString &dir)> database;
    // The fresh database, opened and migrated.
    std::unique_ptr<server::Storage> open(const QString &dir) const { return server::openStorage(database(dir), dir); }
};

// Every kind of store; each server test runs once per entry (store_kinds.cpp).
const std::vector<StoreKind> &storeKinds();

} // namespace ovrin::test
