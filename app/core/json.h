#pragma once

#include "core/json_fwd.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace ovrin {

inline QString jsonString(const Json &j) { return QString::fromStdString(j.get<std::string>()); }
inline Json toJson(const QString &s) { return Json(s.toStdString()); }

// Arrays and objects nested deeper than this make a text unreadable: copying
// or printing such a value recurses once per level and would overflow the stack.
constexpr int kMaxJsonDepth = 64;

// None when the bytes are not JSON, or nest deeper than kMaxJsonDepth.
std::optional<Json> parseJson(const QByteArray &bytes);
QByteArray dumpJson(const Json &j, int indent = -1);

// Replaces a file whole: temp file, flush, rename. False (with `error` set) on failure.
bool writeFileAtomic(const QString &path, const QByteArray &bytes, QString *error = nullptr);
std::optional<QByteArray> readFile(const QString &path);

} // namespace ovrin
