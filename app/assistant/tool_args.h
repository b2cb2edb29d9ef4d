#pragma once

// Readers of the model's tool arguments and the small formatters the tools
// share. Every reader throws ToolError with the message the model sees.

#include "core/json.h"
#include "journal/model.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace ovrin::tool {

[[noreturn]] void fail(const QString &message);

// The value under key, or null when it is absent or JSON null.
const Json *arg(const Json &args, const char *key);
bool isTrue(const Json &args, const char *key);
bool isFalse(const Json &args, const char *key);

// A text argument, trimmed; "" (or absent) fails with "<key> is needed" when required.
QString str(const Json &args, const char *key, bool required = true);
// A finite number ≥ 0, also when given as text; none when absent or "".
std::optional<double> num(const Json *value, const QString &label);
// A number that is about to be rounded to an int: one that cannot be gets the same
// message as any other bad number, so no value ever overflows.
int rounded(double value, const QString &label);
std::optional<bool> boolean(const Json *value, const QString &label);
// YYYY-MM-DD naming a real day, spaces around it allowed.
QDate parseDate(const QString &text, const QString &label);

// 2,200: rounded, digits grouped by three.
QString fmt(double value);
// "- " before each entry, one per line.
QString listing(const QStringList &entries);
// A day's training lines: blank lines dropped, trailing white space cut.
QStringList trainingLines(const Day &day);

} // namespace ovrin::tool
