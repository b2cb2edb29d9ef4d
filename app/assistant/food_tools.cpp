/*
 * Implements the log_food and edit_food tools on a day's food, handled as QVariantMap rows with
 * the keys meal, qty, name, kcal, protein, carbs, fat and fiber, as foodRows gives them. Each tool
 * copies the day's rows, checks its arguments and changes only the copy, so a failing check leaves
 * the day as it was. The finished list goes to ToolEdits::setFood in one step and one change is
 * recorded. insertRow keeps rows grouped by meal, and itemText renders a row as replies and
 * records show it.
 */
#include "assistant/food_tools.h"

#include "assistant/tool_args.h"
#include "assistant/tool_edits.h"

#include "core/json.h"
#include "core/regex.h"
#include "core/text.h"
#include "journal/grammar/food.h"
#include "journal/grammar/food_rows.h"
#include "journal/grammar/training.h"
#include "journal/store/store.h"

#include <cmath>

namespace ovrin::tool {

namespace {

const QString kMeal = QStringLiteral("meal");
const QString kQty = QStringLiteral("qty");
const QString kName = QStringLiteral("name");
const QString kKcal = QStringLiteral("kcal");
// The macro fields both tools share; each is optional and stored as a double in grams.
const char *const kMacroKeys[] = {"protein", "carbs", "fat", "fiber"};

const QStringList &unitList()
{
    // The empty first entry stands for a bare count with no unit; the unit error message skips it
    // with mid(1).
    static const QStringList units{QString(),          QStringLiteral("g"),    QStringLiteral("kg"),
                                   QStringLiteral("ml"), QStringLiteral("l"),    QStringLiteral("cup"),
                                   QStringLiteral("bowl"), QStringLiteral("slice"), QStringLiteral("pcs"),
                                   QStringLiteral("tbsp"), QStringLiteral("tsp"),  QStringLiteral("scoop"),
                                   QStringLiteral("oz")};
    return units;
}

QString mealOf(const QVariantMap &row)
{
    return row.value(kMeal).toString();
}

std::optional<MealKey> keyOfHeading(const QString &heading)
{
    return mealKeyOf(lower(trim(heading)));
}

// The heading a meal argument files under: the one the day already uses for
// that meal (in the user's language and spelling), else the English label.
QString label(const QList<QVariantMap> &rows, const QString &meal, const QString &what)
{
    if (meal.isEmpty() || meal == QStringLiteral("none"))
        return {};
    const auto key = mealKeyOf(meal);
    if (!key)
        fail(what + QStringLiteral(" must be breakfast, lunch, dinner, snack or none"));
    // Reusing the day's first heading with the same key keeps one heading per meal, instead of
    // adding an English label beside the user's own.
    for (const QVariantMap &row : rows)
        if (keyOfHeading(mealOf(row)) == key)
            return mealOf(row);
    return mealLabel(*key);
}

// Places a row by its meal text: after the last row of the same meal; else, with no meal, at the
// very top; else before the first row whose meal comes later in MealKey's order; else at the end.
// Rows whose heading names no meal are passed over in that comparison.
void insertRow(QList<QVariantMap> &rows, const QVariantMap &row)
{
    const QString meal = mealOf(row);
    // Searching from the end puts a new item after every existing item of its meal, so items keep
    // the order they were logged in.
    for (qsizetype i = rows.size() - 1; i >= 0; --i)
        if (mealOf(rows[i]) == meal) {
            rows.insert(i + 1, row);
            return;
        }
    if (meal.isEmpty()) {
        rows.prepend(row);
        return;
    }
    const auto key = keyOfHeading(meal);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto other = keyOfHeading(mealOf(rows[i]));
        if (key && other && int(*other) > int(*key)) {
            rows.insert(i, row);
            return;
        }
    }
    rows.append(row);
}

// Builds the qty text: the formatted amount with the unit appended without a space, the amount
// alone for a count, or "" when neither is given. A unit without an amount fails. A unit outside
// unitList fails, and so does a non-string unit.
QString amount(const Json &args)
{
    const auto value = num(arg(args, "amount"), QStringLiteral("amount"));
    const Json *unitValue = arg(args, "unit");
    const bool known = !unitValue || (unitValue->is_string() && unitList().contains(jsonString(*unitValue)));
    if (!known)
        fail(QStringLiteral("unit must be one of: ") + unitList().mid(1).join(QStringLiteral(", "))
             + QStringLiteral(", or '' for a count"));
    const QString unit = unitValue ? jsonString(*unitValue) : QString();
    if (value)
        return fmtAmount(*value) + unit;
    if (!unit.isEmpty())
        fail(QStringLiteral("a unit needs an amount"));
    return {};
}

// The food grammar's separators never reach the text: they would split an item in two.
QString oneLine(const QString &text)
{
    // Example: "rice,\n beans" becomes "rice beans": each run of separators turns into one space,
    // then whitespace runs collapse and the ends are trimmed.
    static const Regex separators(QStringLiteral("[,\uff0c\u3001\\r\\n\\t]+"));
    static const Regex spaces(QStringLiteral("\\s+"));
    return trim(spaces.replaceAll(separators.replaceAll(text, QStringLiteral(" ")), QStringLiteral(" ")));
}

// Values from 10 up and whole numbers are rounded to an integer; smaller fractions keep one
// decimal, so 2.5 stays 2.5 while 12.6 becomes 13.
QString grams(double x)
{
    if (x >= 10 || x == std::floor(x))
        return fmtNum(std::round(x));
    return QString::number(x, 'f', 1);
}

// Renders "qty name Nkcal P.. C.. F.. fiber..", dropping empty pieces. Macros appear only when
// protein, carbs and fat are all set, and fiber only with them. Spaces inside qty are removed, so
// "150 g" reads "150g".
QString itemText(const QVariantMap &row)
{
    QString macros;
    const QVariant p = row.value(QStringLiteral("protein")), c = row.value(QStringLiteral("carbs")),
                   f = row.value(QStringLiteral("fat")), fiber = row.value(QStringLiteral("fiber"));
    if (!p.isNull() && !c.isNull() && !f.isNull()) {
        macros = u'P' + grams(p.toDouble()) + QStringLiteral(" C") + grams(c.toDouble()) + QStringLiteral(" F")
                 + grams(f.toDouble());
        if (!fiber.isNull())
            macros += QStringLiteral(" fiber") + grams(fiber.toDouble());
    }
    QStringList pieces{oneLine(row.value(kQty).toString()).remove(u' '), oneLine(row.value(kName).toString())};
    if (!row.value(kKcal).isNull())
        pieces << QString::number(row.value(kKcal).toLongLong()) + QStringLiteral("kcal");
    pieces << macros;
    pieces.removeAll(QString());
    return pieces.join(u' ');
}

// Calories are rounded to a whole number; an absent value gives a null QVariant, which itemText
// leaves out.
QVariant kcalValue(const Json &args)
{
    const auto k = num(arg(args, "kcal"), QStringLiteral("kcal"));
    return k ? QVariant(qlonglong(rounded(*k, QStringLiteral("kcal")))) : QVariant();
}

QVariant gramsValue(const Json &args, const char *key)
{
    const auto g = num(arg(args, key), QString::fromLatin1(key));
    return g ? QVariant(*g) : QVariant();
}

QString whereOf(const QString &meal)
{
    return meal.isEmpty() ? QStringLiteral("food") : meal;
}

} // namespace

FoodTools::FoodTools(Store &store, const Settings &settings, Clock &clock, ToolEdits &edits)
    : store(store), settings(settings), clock(clock), edits(edits)
{
}

// Resolves the date and meal once and builds one row per item under that meal. Each row is
// inserted in turn, so a later item of the same call lands after the earlier ones.
QString FoodTools::logFood(const Json &args)
{
    const QDate date = dateArg(args, "date", clock);
    QList<QVariantMap> rows = foodRows(store.day(date).food);
    const QString meal = label(rows, lower(str(args, "meal")), QStringLiteral("meal"));
    const Json *items = arg(args, "items");
    if (!items || !items->is_array() || items->empty())
        fail(QStringLiteral("items are needed"));

    QStringList texts;
    for (const Json &element : *items) {
        if (!element.is_object())
            fail(QStringLiteral("each item must be an object"));
        QVariantMap row;
        row.insert(kMeal, meal);
        row.insert(kKcal, kcalValue(element));
        row.insert(kQty, amount(element));
        row.insert(kName, oneLine(str(element, "name")));
        for (const char *key : kMacroKeys)
            row.insert(QString::fromLatin1(key), gramsValue(element, key));
        insertRow(rows, row);
        texts << itemText(row);
    }

    edits.setFood(date, rows);
    edits.record({ChangeKind::food, QStringLiteral("added"), meal, date, texts, std::nullopt, std::nullopt});
    return QStringLiteral("Saved to ") + whereOf(meal) + QStringLiteral(" on ") + isoDate(date) + QStringLiteral(":\n")
           + listing(texts) + QStringLiteral("\n\nThe day so far: ") + totalsLine(store.day(date), settings);
}

// Finds one row by its name or by "qty name", optionally within a meal, then removes it or applies
// the given fields and move. No match and several matches both fail with a listing, so the model
// can retry with fuller words.
QString FoodTools::editFood(const Json &args)
{
    const QDate date = dateArg(args, "date", clock);
    const QString item = lower(str(args, "item"));
    const QString filter = lower(str(args, "meal", false));
    QList<QVariantMap> rows = foodRows(store.day(date).food);

    // "none" gives no key, so it selects rows whose heading names no meal. A meal name selects
    // rows under any heading with that key.
    const std::optional<MealKey> filterKey =
        filter == QStringLiteral("none") ? std::nullopt : mealKeyOf(filter);
    QList<qsizetype> candidates;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (filter.isEmpty() || keyOfHeading(mealOf(rows[i])) == filterKey)
            candidates << i;

    const auto full = [&](qsizetype i) {
        return lower(trim(rows[i].value(kQty).toString() + u' ' + rows[i].value(kName).toString()));
    };
    // Exact matches win over partial ones. With rows "150g rice" and "rice cake", the item "rice"
    // matches only the first by its name, and the substring pass never runs.
    QList<qsizetype> matches;
    for (qsizetype i : candidates)
        if (lower(trim(rows[i].value(kName).toString())) == item || full(i) == item)
            matches << i;
    if (matches.isEmpty())
        for (qsizetype i : candidates)
            if (full(i).contains(item))
                matches << i;

    const auto list = [&](const QList<qsizetype> &which) {
        QStringList entries;
        for (qsizetype i : which)
            entries << whereOf(mealOf(rows[i])) + QStringLiteral(": ") + itemText(rows[i]);
        return listing(entries);
    };
    if (matches.isEmpty())
        fail(QStringLiteral("No food on ") + isoDate(date) + QStringLiteral(" matches \"") + item + QStringLiteral("\".")
             + (candidates.isEmpty() ? QString() : QStringLiteral(" The day has:\n") + list(candidates)));
    if (matches.size() > 1)
        fail(u'"' + item + QStringLiteral("\" matches more than one item on ") + isoDate(date)
             + QStringLiteral("; name it more fully or give its meal:\n") + list(matches));

    const qsizetype at = matches.front();
    const QVariantMap found = rows[at];
    const QString old = itemText(found);

    if (isTrue(args, "remove")) {
        rows.removeAt(at);
        edits.setFood(date, rows);
        edits.record({ChangeKind::food, QStringLiteral("removed"), mealOf(found), date, {old}, std::nullopt,
                      std::nullopt});
        return QStringLiteral("Removed ") + old + QStringLiteral(" from ") + whereOf(mealOf(found))
               + QStringLiteral(" on ") + isoDate(date) + QStringLiteral(".\n\nThe day now: ")
               + totalsLine(store.day(date), settings);
    }

    QVariantMap edited = found;
    if (arg(args, "name"))
        edited.insert(kName, oneLine(str(args, "name")));
    // amount is rebuilt from the arguments alone. Giving only an amount drops the old unit, and
    // giving only a unit fails because there is no amount.
    if (arg(args, "amount") || arg(args, "unit"))
        edited.insert(kQty, amount(args));
    if (arg(args, "kcal"))
        edited.insert(kKcal, kcalValue(args));
    for (const char *key : kMacroKeys)
        if (arg(args, key))
            edited.insert(QString::fromLatin1(key), gramsValue(args, key));
    bool moved = false;
    const QString moveTo = lower(str(args, "move_to", false));
    if (!moveTo.isEmpty()) {
        // The heading lookup includes the found row, so a move_to naming its own meal resolves to
        // its current heading and counts as no move.
        const QString target = label(rows, moveTo, QStringLiteral("move_to"));
        moved = target != mealOf(found);
        if (moved)
            edited.insert(kMeal, target);
    }
    // QVariantMap equality: arguments that repeat the stored values count as no change and fail
    // before anything is written.
    if (edited == found)
        fail(QStringLiteral("Nothing to change: give the fields that change, move_to, or remove"));

    if (moved) {
        rows.removeAt(at);
        insertRow(rows, edited);
    } else {
        rows[at] = edited;
    }
    edits.setFood(date, rows);

    const QString now = itemText(edited);
    const QString where = whereOf(mealOf(edited));
    // The old text is recorded only when the rendering changed, so a pure move carries just the
    // "moved to" detail.
    edits.record({ChangeKind::food, QStringLiteral("changed"), mealOf(edited), date, {now},
                  old != now ? std::optional<QString>(old) : std::nullopt,
                  moved ? std::optional<QString>(QStringLiteral("moved to ") + where) : std::nullopt});
    return QStringLiteral("Changed to ") + now + QStringLiteral(" in ") + where + QStringLiteral(" on ") + isoDate(date)
           + QStringLiteral(".\n\nThe day now: ") + totalsLine(store.day(date), settings);
}

} // namespace ovrin::tool
