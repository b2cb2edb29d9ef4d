#pragma once

#include "journal/grammar/food.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ovrin {

// Brings whole meals into a day's food text: each meal of `texts` joins the
// day's first meal of the same key (under the day's heading word), or is
// appended; items without a heading join or precede the day's leading items.
QString mergeFood(const QString &day, const QStringList &texts);

// Rewrites the lines of one meal read from `day` with new items, or deletes
// them when `items` is none. Every other line keeps its text.
QString replaceMeal(const QString &day, const Meal &meal, const std::optional<QList<FoodItem>> &items);

} // namespace ovrin
