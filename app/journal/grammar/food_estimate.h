#pragma once

#include "journal/grammar/food.h"

#include <QString>
#include <optional>

namespace ovrin {

// The leading number of an amount word and the rest as its unit:
// "1.5cups" -> (1.5, "cups"), "1 1/2" -> (1.5, ""), "½" -> (0.5, "").
struct Amount
{
    double number = 0;
    QString unit;
};
std::optional<Amount> amount(const QString &text);

// Kcal of an item from its amount word and name by a fixed table of common
// foods in the journal's languages: a multiple of 5, never below 0; none when
// no food is recognised or the amount does not fit the food.
std::optional<int> estimate(const QString &qty, const QString &name);

// Whole grams split from the kcal by the recognised foods' shares; fibre none
// when it rounds to 0.
std::optional<Macros> estimateMacros(const QString &name, std::optional<int> kcal);

} // namespace ovrin
