/*
 * Edits a day's food text one meal at a time, finding meals by the line ranges parseFood reports.
 * mergeFood brings in the meals of other texts and parses the working text again after every
 * change, so the ranges stay current. replaceMeal rewrites or removes one meal's lines. Changed
 * meals are written through mealLines, so they take the canonical form.
 */
#include "journal/grammar/food_edits.h"

#include "core/text.h"

#include <algorithm>

namespace ovrin {

namespace {

QStringList nonEmpty(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        if (!l.isEmpty())
            out.append(l);
    return out;
}

// Replaces lines first..last; a range that no longer fits the text is
// clamped to it, so a stale meal inserts or trims rather than failing.
QString replaceLines(const QString &text, int first, int last, const QStringList &with)
{
    QStringList lines = text.split(u'\n');
    const qsizetype n = lines.size();
    const qsizetype from = std::clamp<qsizetype>(first, 0, n);
    const qsizetype to = std::clamp<qsizetype>(qsizetype(last) + 1, from, n); // exclusive
    QStringList out;
    out.reserve(n - (to - from) + with.size());
    out.append(lines.mid(0, from));
    out.append(with);
    out.append(lines.mid(to));
    return out.join(u'\n');
}

} // namespace

QString mergeFood(const QString &day, const QStringList &texts)
{
    QString working = trim(day);
    for (const QString &text : texts) {
        for (const Meal &incoming : parseFood(text).meals) {
            // Parsed again for each incoming meal, because the previous replacement shifted the
            // line numbers.
            const FoodDay current = parseFood(working);
            const Meal *target = nullptr;
            if (incoming.key == MealKey::other) {
                // parseFood places an `other` meal only first, so only the first meal is checked.
                if (!current.meals.isEmpty() && current.meals.first().key == MealKey::other)
                    target = &current.meals.first();
            } else {
                for (const Meal &m : current.meals) {
                    if (m.key == incoming.key) {
                        target = &m;
                        break;
                    }
                }
            }
            if (target) {
                // The day's meal keeps its label and gets the incoming items after its own.
                working = replaceLines(working, target->firstLine, target->lastLine,
                                       mealLines(*target, target->items + incoming.items));
            } else if (incoming.key != MealKey::other) {
                working = nonEmpty(QStringList{working} + mealLines(incoming, incoming.items)).join(u'\n');
            } else {
                // Unmatched items without a heading go first; appended after a heading, they would
                // read as that meal's items.
                working = nonEmpty(mealLines(incoming, incoming.items) + QStringList{working}).join(u'\n');
            }
        }
    }
    return working;
}

QString replaceMeal(const QString &day, const Meal &meal, const std::optional<QList<FoodItem>> &items)
{
    return replaceLines(day, meal.firstLine, meal.lastLine, items ? mealLines(meal, *items) : QStringList());
}

} // namespace ovrin
