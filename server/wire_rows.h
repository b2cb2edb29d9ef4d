#pragma once

#include "core/json_fwd.h"
#include "server/storage.h"

#include <QString>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace ovrin::server {

// The checked form of a pushed wire row. Only rows every device can apply
// are stored: a row the app's pull would refuse would stop the account's
// sync on every device, so it is refused here, at the push.
struct WireRowCheck
{
    std::optional<Row> row; // the row in its stored form: keys in wire order, flags as 0 or 1
    QString fault;          // else the key at fault, or "" for a row that is not an object
};

// The largest wire row taken, as stored JSON text; the largest id.
inline constexpr qsizetype kMaxRowBytes = 1024 * 1024;
inline constexpr qsizetype kMaxIdBytes = 200;

WireRowCheck checkWireRow(const Json &row);

// The rows of a push's body `{"rows": [...]}`, read straight from its text
// into their stored form, the same as checkWireRow makes them. Nullopt for
// any other body, more than mostRows rows, or a row checkWireRow refuses:
// the body is then read whole for the answer that names its fault.
std::optional<std::vector<Row>> readPushRows(std::string_view body, std::size_t mostRows);
// The same, handing the rows over in batches as they are read. False where
// readPushRows gives nullopt; rows handed over before it found the fault
// are then to be dropped.
bool feedPushRows(std::string_view body, std::size_t mostRows,
                  const std::function<void(std::vector<Row> &&)> &handOver);

// A date as rows carry it: YYYY-MM-DD, a real day.
bool isoDate(const QString &text);

} // namespace ovrin::server
