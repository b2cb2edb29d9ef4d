/*
 * Adds GoogleTest PrintTo overloads for Macros, FoodItem and MealKey, so a failed comparison in
 * the food tests prints each field, with "none" for an empty optional.
 */
#pragma once

// Readable failure output for the food tests.

#include "journal/grammar/food.h"
#include "support/printers.h"

#include <QString>
#include <ostream>


namespace ovrin {

inline void PrintTo(const Macros &m, std::ostream *os)
{
    *os << "Macros(" << m.protein << ", " << m.carbs << ", " << m.fat << ", ";
    if (m.fiber)
        *os << *m.fiber;
    else
        *os << "none";
    *os << ')';
}

// Prints qty and name quoted, then kcal, then the macros through the Macros overload above.
inline void PrintTo(const FoodItem &item, std::ostream *os)
{
    *os << "FoodItem(\"" << item.qty.toStdString() << "\", \"" << item.name.toStdString() << "\", ";
    if (item.kcal)
        *os << *item.kcal;
    else
        *os << "none";
    *os << ", ";
    if (item.macros)
        PrintTo(*item.macros, os);
    else
        *os << "none";
    *os << ')';
}

inline void PrintTo(MealKey key, std::ostream *os)
{
    *os << toString(key).toStdString();
}

} // namespace ovrin
