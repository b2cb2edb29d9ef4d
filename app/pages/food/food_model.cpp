/*
 * Holds the food page's logic apart from its widgets: which goal and columns to use, the meal
 * order and the missing meals, the header's fill and line, the earlier days a meal can be copied
 * from, and a grammar for highlighting the raw text. Before any rewrite of the day's text,
 * locateMeal() finds the meal again in the current text, so an edit goes to the lines the user saw
 * or is not made at all.
 */
#include "pages/food/food_model.h"

#include "core/sqlite.h"
#include "journal/grammar/food_edits.h"
#include "journal/rows/model.h"
#include "journal/store/store.h"
#include "kit/text/highlight.h"
#include "kit/text/i18n.h"
#include "l10n/l10n.h"

#include "core/recent_reads.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ovrin::food {

namespace {

// Widths from this value up get two columns.
constexpr int twoColumnsAt = 560;
// The most earlier days fedDays() offers to copy from.
constexpr int copyDays = 14;

} // namespace

FoodDay readCopiedDay(const QString &text)
{
    // Every day the list may look at, with room for the day it was made on.
    static RecentReads<FoodDay, copyDays + 2> read;
    // The reader is static, so every caller shares one set of recent reads for the life of the
    // program.
    return read.read(text, parseFood);
}

int headerGoal(int setting)
{
    // A setting below 1, such as 0, means no goal was set, so the default goal is used.
    return setting < 1 ? defaultKcalGoal : setting;
}

QList<Meal> displayOrder(const QList<Meal> &meals)
{
    QList<Meal> sorted = meals;
    // A stable sort by the key's enum value, then by the first line, so two snacks keep the order
    // in which they are written.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Meal &a, const Meal &b) {
        if (a.key != b.key)
            return int(a.key) < int(b.key);
        return a.firstLine < b.firstLine;
    });
    return sorted;
}

QList<MealKey> missingMeals(const QList<Meal> &meals)
{
    QList<MealKey> missing;
    // Only these four keys are checked; a meal under any other key is never reported missing.
    for (MealKey key : {MealKey::breakfast, MealKey::lunch, MealKey::dinner, MealKey::snack})
        if (std::none_of(meals.begin(), meals.end(), [key](const Meal &m) { return m.key == key; }))
            missing.append(key);
    return missing;
}

QString cardKey(const Meal &meal)
{
    return QString::number(meal.firstLine) + u'-' + toString(meal.key).section(u'.', -1);
}

int columnsFor(double width)
{
    return width >= twoColumnsAt ? 2 : 1;
}

Header header(qint64 kcal, int goal, int unknownKcal, bool compact)
{
    Header h;
    h.over = kcal > goal;
    // The fill is capped at 1: goal 2000 and 2500 kcal gives over true, fraction 1 and a line for
    // 500 over; 1500 kcal gives 0.75 and 500 left. A goal of 0 or less gives a full bar.
    h.fraction = goal > 0 ? std::min(double(kcal) / goal, 1.0) : 1.0;
    const AppLocalizations &t = l10n();
    const QString of = number(goal);
    if (h.over)
        h.line = compact ? t.foodKcalOverOfGoal(number(kcal - goal), of) : t.foodKcalOverGoal(number(kcal - goal), of);
    else
        h.line = t.foodKcalLeftOfGoal(number(goal - kcal), of);
    // The wide header puts the count on a row of its own.
    if (compact && unknownKcal > 0)
        h.line += QStringLiteral(" · ") + t.foodWithoutEstimate(unknownKcal);
    return h;
}

QString eyebrow(const QDate &date, const QDate &today)
{
    const AppLocalizations &t = l10n();
    return (date == today ? t.foodTodayEyebrow() : t.foodDayEyebrow(weekdayName(date.dayOfWeek()))).toUpper();
}

QString addMeal(const QString &text, MealKey key)
{
    const QString day = text.trimmed();
    // An empty day becomes just the meal's label; otherwise the label goes on a new line after the
    // trimmed text.
    return day.isEmpty() ? mealLabel(key) : day + u'\n' + mealLabel(key);
}

std::optional<Meal> locateMeal(const QString &text, const Meal &meal)
{
    const QList<Meal> meals = parseFood(text).meals;
    // First the exact meal: same key, same lines and same items.
    for (const Meal &m : meals)
        if (m.key == meal.key && m.firstLine == meal.firstLine && m.lastLine == meal.lastLine && m.items == meal.items)
            return m;
    // Its own place holds the meal changed: a write would undo that change.
    for (const Meal &m : meals)
        if (m.key == meal.key && m.firstLine == meal.firstLine)
            return std::nullopt;
    // The lines moved (an edit above it, a reload): the one meal of the same
    // key that still reads the same. A twin would be taken for it, so with
    // several nothing is found.
    std::optional<Meal> found;
    for (const Meal &m : meals) {
        if (m.key != meal.key || m.label != meal.label || m.items != meal.items)
            continue;
        if (found)
            return std::nullopt;
        found = m;
    }
    return found;
}

QString replaceMealSafely(const QString &text, const Meal &meal, const std::optional<QList<FoodItem>> &items)
{
    const std::optional<Meal> now = locateMeal(text, meal);
    // When the meal is not found the text comes back unchanged, so writing it back changes
    // nothing.
    return now ? replaceMeal(text, *now, items) : text;
}

QStringList copyBlocks(const QList<Meal> &meals)
{
    QStringList blocks;
    for (const Meal &meal : meals)
        blocks.append(mealLines(meal, meal.items).join(u'\n'));
    return blocks;
}

QString copiedMessage(const QList<Meal> &meals, const QDate &source)
{
    const AppLocalizations &t = l10n();
    // Only a single meal with a key other than `other` gets the message that names it.
    if (meals.size() == 1 && meals.first().key != MealKey::other)
        return t.foodCopiedMeal(mealTitle(meals.first()), weekdayDayMonthShort(source));
    return t.foodCopiedAll(weekdayDayMonthShort(source));
}

QList<QDate> fedDays(Store &store, const QDate &date)
{
    // Up to copyDays distinct earlier dates with undeleted food, newest first; a failed query
    // gives an empty list.
    const QVariantList rows =
        store
            .query(QStringLiteral(
                       "SELECT DISTINCT date FROM food WHERE deleted = 0 AND date < ? ORDER BY date DESC LIMIT ?"),
                   {isoDate(date), copyDays})
            .value_or(QVariantList());
    QList<QDate> days;
    for (const QVariant &row : rows) {
        // Rows pulled from another device are not checked for their date's form.
        const std::optional<QDate> d = parseIsoDate(row.toMap().value(QStringLiteral("date")).toString());
        // Dates that do not parse, or that are not before `date`, are skipped.
        if (!d || *d >= date)
            continue;
        // Days whose text reads as empty are skipped too, so the list can be shorter than
        // copyDays.
        if (!readCopiedDay(store.day(*d).food).isEmpty)
            days.append(*d);
    }
    return days;
}

NoteGrammar grammar()
{
    NoteGrammar g;
    // Meal lines take the heading style; within words, kcal figures take the number style and
    // macro words the detail style, and anything else keeps the plain style.
    g.line = [](const QString &line) { return isMealLine(line) ? std::optional(noteHeading()) : std::nullopt; };
    g.word = [](const QString &word) -> std::optional<TextStyle> {
        if (isKcalWord(word))
            return noteNumber();
        if (isMacroWord(word))
            return noteDetail();
        return std::nullopt;
    };
    return g;
}

} // namespace ovrin::food
