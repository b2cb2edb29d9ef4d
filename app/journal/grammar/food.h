#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ovrin {

// The meals of a day, in the order the food page shows their cards. `other`
// holds the items written before the first heading; no heading word gives it.
enum class MealKey { breakfast, lunch, dinner, snack, other };

// "MealKey.breakfast" and so on.
QString toString(MealKey key);

// Nutrient grams of an item or a sum of items.
struct Macros
{
    double protein = 0;
    double carbs = 0;
    double fat = 0;
    std::optional<double> fiber;

    // The start of every sum: all zero, fiber 0 rather than none.
    static Macros zero() { return {0, 0, 0, 0.0}; }

    // The fiber of a sum is always a number (none counts as 0).
    Macros operator+(const Macros &other) const;
    Macros &operator+=(const Macros &other) { return *this = *this + other; }
    Macros scale(double x) const;
    bool operator==(const Macros &other) const = default;
};

size_t qHash(const Macros &m, size_t seed = 0) noexcept;

// One food item: amount folded to one word, name as typed, kcal and macros
// when given.
struct FoodItem
{
    QString qty;
    QString name;
    std::optional<int> kcal;
    std::optional<Macros> macros;

    // A copy with new kcal; macros follow the kcal proportionally when both
    // the old and the new value are known, and go with the kcal when it is
    // cleared.
    FoodItem withKcal(std::optional<int> k) const;
    QString toString() const;
    bool operator==(const FoodItem &other) const = default;
};

struct Meal
{
    MealKey key = MealKey::other;
    QString label;          // heading word as typed; "Food" for `other`
    QList<FoodItem> items;
    int firstLine = 0;      // heading line, or first item line for `other`
    int lastLine = 0;       // last non-blank line of the meal, inclusive
};

struct FoodDay
{
    QList<Meal> meals;
    qint64 kcal = 0;        // sum of the known kcal
    int unknownKcal = 0;    // items without kcal
    bool isEmpty = true;    // no meal at all
    Macros macros = Macros::zero();
    int noMacros = 0;       // items without macros
};

// Reading. Never fails: whatever is not recognised stays in an item's name.
FoodDay parseFood(const QString &text);
// How many texts parseFood has read, for tests that count them.
int foodParses();
FoodItem parseItem(const QString &text);
// The items one line of a meal reads as: a piece for each separator
// (",", "，", "、"), blank pieces skipped.
QList<FoodItem> lineItems(const QString &text);
// The items parseFood reads, one at a time in text order, each with its meal
// (key and label; no items or lines): a day of a great many items is never
// held whole.
void eachFoodItem(const QString &text, const std::function<void(const Meal &meal, FoodItem &&item)> &fn);
// "1 1/2 cups" -> "1.5cups", "200 g" -> "200g".
QString oneWordAmount(const QString &text);
// The meal a heading word names (in any of the journal's languages); never `other`.
std::optional<MealKey> mealKeyOf(const QString &word);
bool isMealLine(const QString &line);
bool isKcalWord(const QString &word);
bool isMacroWord(const QString &word);

// Writing the canonical form.
QString itemText(const FoodItem &item);
QString macroText(const Macros &macros);
// The item as a line of a meal: its canonical text, unless that would read back
// as another item or as a heading; then the least change that reads as this item.
QString itemLine(const FoodItem &item);
QStringList mealLines(const Meal &meal, const QList<FoodItem> &items);
QString foodText(const QString &text);

Macros mealMacros(const Meal &meal);
// English label: "Breakfast", "Lunch", "Dinner", "Snack", "Food".
QString mealLabel(MealKey key);
// The name in the current language.
QString mealName(MealKey key);
// What a meal card shows: the name in the current language, unless the user
// typed a heading of their own (Brunch) for the meal.
QString mealTitle(const Meal &meal);
MealKey mealAt(const QDateTime &time);

} // namespace ovrin
