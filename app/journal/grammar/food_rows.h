#pragma once

#include "journal/grammar/food.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace ovrin {

// A day's food as database rows, one per item: the columns meal, qty, name,
// kcal, protein, carbs, fat and fiber (none is a null QVariant). The meal is
// "" for items before the first heading, else the heading word as typed.
QList<QVariantMap> foodRows(const QString &text);
// The same of a day parseFood has read.
QList<QVariantMap> foodRows(const FoodDay &day);
// The row of one item of a meal that parseFood read.
QVariantMap foodRow(const Meal &meal, const FoodItem &item);

// The canonical food text of stored rows, given in their stored order. Rows
// pulled from elsewhere may carry odd values (a real kcal, text in a number
// column); they are read as well as they can be and never stop the day.
QString foodFromRows(const QList<QVariantMap> &rows);
// A stored row's columns, in the order of foodColumns(), without a map.
struct FoodColumns
{
    QVariant meal, qty, name, kcal, protein, carbs, fat, fiber;
};
const QStringList &foodColumns();
QString foodFromColumns(const std::vector<FoodColumns> &rows);

} // namespace ovrin
