#pragma once

#include "journal/grammar/food.h"
#include "kit/text/highlight.h"
#include "kit/text/text_style.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace ovrin {

class Store;

// The food page's decisions, without a screen: which cards in which order,
// which meals can still be added, the header's figures, and how each edit
// rewrites the day's text. Every function reads the text it is given, so a
// page that re-parses on every build never works from a stale copy.
namespace food {

// The kcal goal the header measures against: the setting, or 2200 below 1.
inline constexpr int defaultKcalGoal = 2200;
int headerGoal(int setting);

// Meals by key (breakfast … other), then by first line.
QList<Meal> displayOrder(const QList<Meal> &meals);
// Breakfast, lunch, dinner and snack that the day does not have, in that
// order; a headingless meal is never offered.
QList<MealKey> missingMeals(const QList<Meal> &meals);
// The identity a card keeps its state under: first line, "-", key name.
QString cardKey(const Meal &meal);
// Two columns from 560 px of room.
int columnsFor(double width);

// The header's figures for a day of `kcal` against `goal`.
struct Header
{
    double fraction = 0; // min(kcal / goal, 1)
    bool over = false;
    QString line;        // "450 left of ~2,200", "250 over ~2,200"
};
Header header(qint64 kcal, int goal, int unknownKcal, bool compact);
// "Today's food" or "Tuesday's food", upper-cased.
QString eyebrow(const QDate &date, const QDate &today);

// The day's text with an English heading for `key` on a line of its own.
QString addMeal(const QString &text, MealKey key);

// Where `meal`, read from an earlier version of the day's text, stands in
// `text` now: the same lines when they still hold that meal, else, when its
// heading line holds no meal of its key any more, the only meal of that key
// with the same label and items (its lines only moved). None when the meal
// changed, went away or has a twin, so a stale card never writes over lines
// that are not its own.
std::optional<Meal> locateMeal(const QString &text, const Meal &meal);
// replaceMeal on the meal as it stands now; the text unchanged when it
// cannot be found.
QString replaceMealSafely(const QString &text, const Meal &meal, const std::optional<QList<FoodItem>> &items);

// The lines `meals` are copied as, one block per meal.
QStringList copyBlocks(const QList<Meal> &meals);
// What the copy box says after copying `meals` from `source`.
QString copiedMessage(const QList<Meal> &meals, const QDate &source);
// Earlier days with food, newest first, at most 14: dates with live food rows
// before `date` whose cached text still holds a meal. Dates that do not read
// as dates are left out.
QList<QDate> fedDays(Store &store, const QDate &date);
// An earlier day as the copy list reads it. The parses of every day the list
// may offer are kept apart from the page's, so that a list made again reads
// only the days whose text changed.
FoodDay readCopiedDay(const QString &text);

// The raw editor's colouring: meal lines as headings, else kcal and macro words.
NoteGrammar grammar();

} // namespace food
} // namespace ovrin
