/*
 * Converts a day's food to and from database rows with the columns meal, qty, name, kcal, protein,
 * carbs, fat and fiber. Writing goes from parseFood through foodRow, one row per item in meal
 * order. Reading goes from foodFromRows into FoodColumns and then foodFromColumns, which rebuilds
 * each row's line with itemLine and groups those lines under meal headings. Stored values are read
 * leniently: text in a number column is parsed, non-finite or out-of-range numbers become none,
 * and unpaired surrogates are replaced.
 */
#include "journal/grammar/food_rows.h"

#include "core/regex.h"
#include "core/text.h"
#include "journal/grammar/food.h"
#include "journal/grammar/food_number.h"

#include <cmath>
#include <limits>

namespace ovrin {

namespace {

// Column keys shared by foodRow, foodFromRows and foodColumns, so the map keys and the column
// order stay in step.
const QString kMeal = QStringLiteral("meal");
const QString kQty = QStringLiteral("qty");
const QString kName = QStringLiteral("name");
const QString kKcal = QStringLiteral("kcal");
const QString kProtein = QStringLiteral("protein");
const QString kCarbs = QStringLiteral("carbs");
const QString kFat = QStringLiteral("fat");
const QString kFiber = QStringLiteral("fiber");

QVariant numberOrNull(std::optional<double> v)
{
    return v ? QVariant(*v) : QVariant();
}

// A null column gives a null QString, so a null meal counts as empty just like "".
QString textOf(const QVariant &v)
{
    return v.isNull() ? QString() : food::wellFormed(v.toString());
}

// A finite number from a number column, also when it arrived as text.
std::optional<double> realOf(const QVariant &v)
{
    if (v.isNull())
        return std::nullopt;
    // Integer and floating types convert directly. Text is trimmed and must be an ASCII decimal,
    // so " 12.5 " gives 12.5 and "12g" gives none. Any other type gives none.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = v.toDouble();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return food::decimalValue(trim(v.toString()));
    default:
        return std::nullopt;
    }
}

// Whole kcal; a real is rounded, a value beyond int is dropped.
std::optional<int> kcalOf(const QVariant &v)
{
    // An integer column outside int, such as 3000000000, gives none rather than wrapping. Reals
    // and text go through realOf and roundHalfAway.
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
        const qlonglong k = v.toLongLong();
        if (k < std::numeric_limits<int>::min() || k > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(k);
    }
    const auto d = realOf(v);
    if (!d)
        return std::nullopt;
    const auto r = roundHalfAway(*d);
    if (!r || *r < std::numeric_limits<int>::min() || *r > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*r);
}

const Regex &separatorRunRe()
{
    // Runs of ASCII commas, full-width commas, ideographic commas and white space.
    static const Regex re(QStringLiteral("[,，、\\s]+"));
    return re;
}

// Only a separator or a line feed splits a name when the text is read again;
// other white space stays as the reader gave it, so the name reads back the same.
const Regex &splittingRunRe()
{
    static const Regex re(QStringLiteral("[,，、\\s]*[,，、\\n][,，、\\s]*"));
    return re;
}

QString rowLine(const FoodColumns &row)
{
    // Each separator run becomes one space; the result is trimmed and every space is removed, so
    // "1, 5 g" becomes "15g".
    const QString qty = trim(separatorRunRe().replaceAll(textOf(row.qty), QStringLiteral(" "))).remove(u' ');
    // Only runs that hold a separator or a line feed become one space: "egg,\tbacon" gives "egg
    // bacon", while "egg\tbacon" keeps its tab.
    const QString name = trim(splittingRunRe().replaceAll(textOf(row.name), QStringLiteral(" ")));
    std::optional<Macros> macros;
    const auto p = realOf(row.protein);
    const auto c = realOf(row.carbs);
    const auto f = realOf(row.fat);
    // Macros are kept only when protein, carbs and fat all read as numbers. Fiber alone may be
    // none, but a row with only protein gets no macros at all.
    if (p && c && f)
        macros = Macros{*p, *c, *f, realOf(row.fiber)};
    return itemLine(FoodItem{qty, name, kcalOf(row.kcal), macros});
}

} // namespace

QVariantMap foodRow(const Meal &meal, const FoodItem &item)
{
    QVariantMap row;
    // An "other" meal is stored with an empty meal, so reading back places its items before the
    // first heading.
    row.insert(kMeal, meal.key == MealKey::other ? QStringLiteral("") : meal.label);
    row.insert(kQty, item.qty);
    row.insert(kName, item.name);
    // Stored as qlonglong, so kcalOf reads it back on its integer branch without rounding.
    row.insert(kKcal, item.kcal ? QVariant(qlonglong(*item.kcal)) : QVariant());
    const auto &m = item.macros;
    row.insert(kProtein, m ? QVariant(m->protein) : QVariant());
    row.insert(kCarbs, m ? QVariant(m->carbs) : QVariant());
    row.insert(kFat, m ? QVariant(m->fat) : QVariant());
    row.insert(kFiber, numberOrNull(m ? m->fiber : std::nullopt));
    return row;
}

// Rows follow meal order and then item order, which is the stored order foodFromColumns expects.
QList<QVariantMap> foodRows(const FoodDay &day)
{
    QList<QVariantMap> rows;
    for (const Meal &meal : day.meals)
        for (const FoodItem &item : meal.items)
            rows.append(foodRow(meal, item));
    return rows;
}

QList<QVariantMap> foodRows(const QString &text)
{
    return foodRows(parseFood(text));
}

QString foodFromRows(const QList<QVariantMap> &rows)
{
    // A key missing from a map reads as a null QVariant, which counts as none or empty.
    std::vector<FoodColumns> columns;
    columns.reserve(size_t(rows.size()));
    for (const QVariantMap &row : rows)
        columns.push_back({row.value(kMeal), row.value(kQty), row.value(kName), row.value(kKcal), row.value(kProtein),
                           row.value(kCarbs), row.value(kFat), row.value(kFiber)});
    return foodFromColumns(columns);
}

const QStringList &foodColumns()
{
    static const QStringList names = {kMeal, kQty, kName, kKcal, kProtein, kCarbs, kFat, kFiber};
    return names;
}

QString foodFromColumns(const std::vector<FoodColumns> &rows)
{
    // First pass: every row with an empty meal becomes a line before any heading, in stored order,
    // even when it is stored after rows that have a meal.
    QStringList lines;
    for (const FoodColumns &row : rows)
        if (textOf(row.meal).isEmpty())
            lines.append(rowLine(row));
    std::optional<QString> previous;
    for (const FoodColumns &row : rows) {
        const QString meal = textOf(row.meal);
        if (meal.isEmpty())
            continue;
        // A heading is written only when the meal differs from the previous meal row's meal.
        // Lunch, Dinner, Lunch therefore gives three headings, the last one repeating the first.
        if (!previous || *previous != meal)
            lines.append(meal);
        previous = meal;
        lines.append(rowLine(row));
    }
    // Joined with no trailing line feed; no rows gives "".
    return lines.join(u'\n');
}

} // namespace ovrin
