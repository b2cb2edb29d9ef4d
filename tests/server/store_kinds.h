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
    // A fresh, empty, migrated store; `dir` is a temporary folder of the test.
    std::function<std::unique_ptr<server::Storage>(const QString &dir)> open;
};

// Every kind of store; each server test runs once per entry (store_kinds.cpp).
const std::vector<StoreKind> &storeKinds();

} // namespace ovrin::test
