// The meal names that come from the catalog.
#include "journal/grammar/food.h"

#include "core/text.h"
#include "l10n/l10n.h"

namespace ovrin {

// Each meal key maps to its localized name; other, and any value the switch does not list, falls
// through to the "other" name.
QString mealName(MealKey key)
{
    const AppLocalizations &t = l10n();
    switch (key) {
    case MealKey::breakfast:
        return t.foodMealBreakfast();
    case MealKey::lunch:
        return t.foodMealLunch();
    case MealKey::dinner:
        return t.foodMealDinner();
    case MealKey::snack:
        return t.foodMealSnack();
    case MealKey::other:
        break;
    }
    return t.foodMealOther();
}

// An "other" meal always shows the localized other name. A label that differs from mealLabel of
// its key, ignoring case, is shown as typed. A matching label gives the localized name.
QString mealTitle(const Meal &meal)
{
    if (meal.key == MealKey::other)
        return mealName(MealKey::other);
    if (lower(meal.label) != lower(mealLabel(meal.key)))
        return meal.label;
    return mealName(meal.key);
}

} // namespace ovrin
