#pragma once

// Readers of the model's tool arguments and the small formatters the tools
// share. Every reader throws ToolError with the message the model sees.

#include "core/json_fwd.h"
#include "journal/rows/model.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace ovrin {
class Clock;
class Settings;
} // namespace ovrin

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
// The date under key; today when it is absent or "".
QDate dateArg(const Json &args, const char *key, const Clock &clock, const QString &label = QStringLiteral("date"));
// The required "from" and "to", from first and at most maxDays apart, else `tooLong`.
std::pair<QDate, QDate> dateRange(const Json &args, int maxDays, const QString &tooLong);
// The arguments of a tool call: an object as it came, or a JSON object in
// text; anything else is no arguments.
Json argObject(const Json &value);

// 2,200: rounded, digits grouped by three.
QString fmt(double value);
// 150, 0.5, 1.25, 2.33: at most two decimals, none for whole numbers.
QString fmtAmount(double value);
// The day's food totals against the user's goals.
QString totalsLine(const Day &day, const Settings &settings);
// "- " before each entry, one per line.
QString listing(const QStringList &entries);
// A day's training lines: blank lines dropped, trailing white space cut.
QStringList trainingLines(const Day &day);

} // namespace ovrin::tool
