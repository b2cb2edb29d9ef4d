#pragma once

// Number reading and writing shared by the food grammar, its rows and the
// estimator. Internal to the journal's food code.

#include <QString>
#include <QStringView>
#include <optional>

namespace ovrin::food {

// ASCII digits with an optional point; none when malformed or not finite.
std::optional<double> decimalValue(QStringView digits);
// ASCII digits with an optional point; infinity when too large for a double,
// NaN when malformed.
double digitsValue(QStringView digits);
// ASCII digits; none when malformed or beyond the range of int.
std::optional<int> intValue(QStringView digits);
// Grams as the food text writes them: from 10 up a whole number, below 10 a
// whole number bare or else one decimal, halves away from zero on the exact
// value (2.25 -> "2.3"); a decimal that rounds to a whole number is written
// bare (9.96 -> "10"), so the text reads back and writes the same.
QString gramsText(double v);

// ECMAScript white space and line terminators, the meaning of \s.
bool isSpace(QChar c);

// The text with every unpaired surrogate replaced by U+FFFD. Patterns never
// match text that is not well-formed UTF-16, and such a code unit cannot be
// stored as UTF-8 anyway.
QString wellFormed(const QString &text);

} // namespace ovrin::food
