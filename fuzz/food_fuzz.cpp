// The food reader, its writers and the line edits on any text: nothing
// crashes, and what a save writes reads back as the same items.

#include "input.h"

#include "journal/grammar/food.h"
#include "journal/grammar/food_edits.h"
#include "journal/grammar/food_rows.h"

#include <QStringList>
#include <cmath>

using namespace ovrin;

namespace {

// The number rule may move a value once, by its rounding.
bool sameGrams(const QVariant &a, const QVariant &b)
{
    // A missing value matches only another missing value, so a save may not drop grams nor invent
    // them.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    const double x = a.toDouble(), y = b.toDouble();
    // The allowed drift is picked by the first value: at 12.0 a gap up to 0.5 passes (12.3
    // matches), below 9.95 only up to 0.05 (5.3 against 5.2 fails); the 1e-9 factor absorbs
    // floating error at the edge.
    return std::fabs(x - y) <= (std::fabs(x) >= 9.95 ? 0.5 : 0.05) * (1 + 1e-9);
}

bool sameRows(const QList<QVariantMap> &a, const QList<QVariantMap> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Meal, quantity, name and kcal must come back exactly; only the four gram fields get the
        // rounding slack.
        for (const char *c : {"meal", "qty", "name", "kcal"})
            if (a[i][c] != b[i][c])
                return false;
        for (const char *c : {"protein", "carbs", "fat", "fiber"})
            if (!sameGrams(a[i][c], b[i][c]))
                return false;
    }
    return true;
}

void fuzzOne(const QString &text)
{
    const auto [first, saved] = fuzz::roundTrip(text, foodRows, foodFromRows, sameRows,
                                                "a save reads back as the same rows",
                                                "a second save writes the same text");
    // The canonical form of the raw text must read as the same rows as the first read.
    const QString canonical = foodText(text);
    fuzz::check(sameRows(first, foodRows(canonical)), "the canonical text reads back as the same rows", text,
                canonical);

    // From here on, results are discarded: the edits, merge and word tests run only to show that
    // no input crashes them.
    const FoodDay day = parseFood(text);
    for (const Meal &meal : day.meals) {
        replaceMeal(text, meal, meal.items);
        replaceMeal(text, meal, std::nullopt);
        mealMacros(meal);
        mealTitle(meal);
    }
    mergeFood(text, {saved, canonical});
    for (const QString &line : text.split(u'\n')) {
        isMealLine(line);
        for (const QString &word : line.split(u' ')) {
            isKcalWord(word);
            isMacroWord(word);
        }
    }
    const FoodItem item = parseItem(text);
    item.withKcal(100);
    oneWordAmount(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::run(data, size, fuzzOne);
}
