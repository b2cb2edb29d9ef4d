#pragma once

#include <QString>
#include <optional>
#include <string>

namespace ovrin {

// Leading and trailing Unicode white space and U+FEFF removed.
QString trim(const QString &s);
bool isTrimSpace(QChar c);

// Unicode default lower-case mapping.
QString lower(const QString &s);

// Halves away from zero (2.5 -> 3, -2.5 -> -3). None when the value is not
// finite or does not fit in 64 bits.
std::optional<qint64> roundHalfAway(double v);

// The shortest decimal text that reads back as the same double, without a
// trailing ".0" for whole numbers ("2", "0.1", "1e+21").
QString shortestNumber(double v);

// How many characters two texts share at their start, and at their end
// (at most `most`); at the speed of a memory compare, for long texts.
qsizetype commonStart(QStringView a, QStringView b);
qsizetype commonEnd(QStringView a, QStringView b, qsizetype most);

// Boundary conversions: UTF-8 only at the JSON and SQLite edges.
inline std::string toStd(const QString &s) { return s.toStdString(); }
inline QString fromStd(const std::string &s) { return QString::fromStdString(s); }

} // namespace ovrin
