/*
 * Turns what the meal card editor's fields hold into food items, and holds the editor's other
 * rules. Rows are read with the same line parser and estimators the day uses, so each piece keeps
 * its own figures. A draft of unsaved typing goes to JSON and back, and draftTarget matches each
 * kept row to the item it was typed over. commitReport decides whether a commit sends new items, a
 * deletion or nothing. DeleteArm keeps the delete button's armed state on a clock timer.
 */
#include "pages/food/meal_card_model.h"

#include "core/clock.h"
#include "journal/grammar/food_estimate.h"

#include <QLocale>
#include <QRegularExpression>
#include <climits>
#include <cmath>

namespace ovrin::meal {

QString editText(const FoodItem &item)
{
    // Dropping kcal and macros before itemText leaves only amount and name, so the kcal lives in
    // its own field alone.
    return itemText(FoodItem{item.qty, item.name, std::nullopt, std::nullopt});
}

QString kcalText(const FoodItem &item)
{
    return item.kcal ? QString::number(*item.kcal) : QString();
}

// Trims, strips a trailing "kcal" in any case, then trims again, so "150 kcal" and "150" both read
// as 150.
KcalInput readKcal(const QString &field)
{
    static const QRegularExpression unit(QStringLiteral("\\s*kcal$"), QRegularExpression::CaseInsensitiveOption);
    QString k = field.trimmed();
    k.remove(unit);
    k = k.trimmed();
    if (k.isEmpty())
        return {};
    bool ok = false;
    const int whole = k.toInt(&ok);
    if (ok)
        return {false, whole};
    // The C locale reads "149.6" with a dot whatever the system locale is, and lround turns it
    // into 150.
    const double x = QLocale::c().toDouble(k, &ok);
    // Beyond int's range is no kcal anyone eats; it is read as nonsense.
    if (!ok || !std::isfinite(x) || std::abs(x) >= double(INT_MAX))
        return {true, std::nullopt};
    return {false, int(std::lround(x))};
}

namespace {

// Fills kcal only when missing, then macros from the name and that possibly estimated kcal.
FoodItem estimated(FoodItem item)
{
    if (!item.kcal)
        item.kcal = estimate(item.qty, item.name);
    if (!item.macros)
        item.macros = estimateMacros(item.name, item.kcal);
    return item;
}

} // namespace

QList<FoodItem> readRow(const FoodItem &row, const QString &text, const QString &kcal, bool composing)
{
    // Mid-composition the fields hold unfinished text, so the row yields its item unchanged.
    if (composing)
        return {row};
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return {};
    FoodItem item = row;
    QList<FoodItem> more;
    // An unchanged text keeps the row's kcal and macros, and only the kcal field below can alter
    // them.
    if (typed != editText(row)) {
        // Read as the day will read the line once written, so that each
        // piece carries its own figures rather than the last one all of them.
        QList<FoodItem> pieces = lineItems(typed);
        if (pieces.isEmpty())
            return {};
        const FoodItem parsed = pieces.takeFirst();
        // A missing kcal, or one equal to the estimate for the old amount and name, counts as an
        // estimate and is estimated anew. Example: "2 eggs" at its estimated kcal, retyped as "3
        // eggs", takes the estimate for 3 eggs; the same row at a user-given 200 stays 200.
        const bool wasEstimate = !row.kcal || row.kcal == estimate(row.qty, row.name);
        std::optional<int> k = parsed.kcal;
        if (!k)
            k = wasEstimate ? estimate(parsed.qty, parsed.name) : row.kcal;
        std::optional<Macros> macros = parsed.macros ? parsed.macros : estimateMacros(parsed.name, k);
        item = FoodItem{parsed.qty, parsed.name, k, macros};
        for (FoodItem &piece : pieces)
            more.append(estimated(std::move(piece)));
    }
    const KcalInput v = readKcal(kcal);
    const bool emptied = !v.unreadable && !v.kcal;
    // Compares with the row's original kcal, not the re-parsed one: a kcal field left as it was
    // lets the new text's figure stand.
    if (!v.unreadable && v.kcal != row.kcal && (v.kcal || emptied)) {
        item = item.withKcal(v.kcal);
        if (!item.macros && v.kcal)
            item.macros = estimateMacros(item.name, v.kcal);
    }
    // The row's own item comes first, then the further pieces of a line that read as several.
    more.prepend(item);
    return more;
}

QList<FoodItem> newItems(const QString &text)
{
    QList<FoodItem> items;
    for (FoodItem &item : lineItems(text))
        items.append(estimated(std::move(item)));
    return items;
}

std::optional<Json> draftJson(const Draft &draft)
{
    // An empty draft gives no JSON, so nothing is kept for it.
    if (draft.empty())
        return std::nullopt;
    Json out = Json::object();
    if (!draft.add.isEmpty())
        out["add"] = toJson(draft.add);
    if (!draft.rows.isEmpty()) {
        Json rows = Json::array();
        for (const DraftRow &r : draft.rows)
            rows.push_back({{"at", r.at},
                            {"was", toJson(r.was)},
                            {"wasKcal", toJson(r.wasKcal)},
                            {"text", toJson(r.text)},
                            {"kcal", toJson(r.kcal)}});
        out["rows"] = std::move(rows);
    }
    return out;
}

Draft readDraft(const Json &json)
{
    Draft out;
    // Anything but an object yields an empty draft, and each missing or non-string key below reads
    // as "".
    if (!json.is_object())
        return out;
    const auto text = [](const Json &o, const char *key) {
        const auto it = o.find(key);
        return it != o.end() && it->is_string() ? jsonString(*it) : QString();
    };
    out.add = text(json, "add");
    const auto rows = json.find("rows");
    if (rows == json.end() || !rows->is_array())
        return out;
    for (const Json &r : *rows) {
        if (!r.is_object())
            continue;
        const auto at = r.find("at");
        // A missing or non-integer place reads as 0, and a negative one is clamped to 0.
        DraftRow row{.at = at != r.end() && at->is_number_integer() ? std::max(0, at->get<int>()) : 0,
                     .was = text(r, "was"),
                     .wasKcal = text(r, "wasKcal"),
                     .text = text(r, "text"),
                     .kcal = text(r, "kcal")};
        out.rows.append(std::move(row));
    }
    return out;
}

std::optional<int> draftTarget(const DraftRow &row, const QList<FoodItem> &items)
{
    const auto reads = [&](int i, const QString &text, const QString &kcal) {
        return editText(items[i]) == text && kcalText(items[i]) == kcal;
    };
    // When some item already reads as the row was typed, the edit has landed and nothing is
    // brought back.
    for (int i = 0; i < items.size(); ++i)
        if (reads(i, row.text, row.kcal))
            return std::nullopt;
    // The row's own place wins while it still holds what was typed over; otherwise the first item
    // that does.
    if (row.at < items.size() && reads(row.at, row.was, row.wasKcal))
        return row.at;
    for (int i = 0; i < items.size(); ++i)
        if (reads(i, row.was, row.wasKcal))
            return i;
    return -1;
}

bool sameItems(const QList<FoodItem> &a, const QList<FoodItem> &b)
{
    return a == b;
}

std::optional<Report> commitReport(const QList<FoodItem> &items, const QList<FoodItem> &mealItems, bool leaving)
{
    // Only on leaving does an empty list mean deleting the meal; otherwise an empty list that
    // differs is reported as items.
    if (leaving && items.isEmpty())
        return Report{std::nullopt};
    if (!sameItems(items, mealItems))
        return Report{items};
    return std::nullopt;
}

DeleteArm::DeleteArm(Clock &clock, std::function<void()> changed)
    : timer(clock.timer([this] { disarm(); })), onChange(std::move(changed))
{
}

DeleteArm::~DeleteArm() = default;

void DeleteArm::arm()
{
    // Each arm restarts the full four seconds, but onChange fires only when the state actually
    // flips.
    timer->start(armedMs);
    if (!on) {
        on = true;
        if (onChange)
            onChange();
    }
}

void DeleteArm::disarm()
{
    // Also the timer's callback, so expiry goes through the same path and notifies once.
    timer->stop();
    if (on) {
        on = false;
        if (onChange)
            onChange();
    }
}

} // namespace ovrin::meal
