#include "pages/food/meal_card_model.h"

#include "core/clock.h"
#include "journal/food_estimate.h"

#include <QLocale>
#include <QRegularExpression>
#include <climits>
#include <cmath>

namespace ovrin::meal {

QString editText(const FoodItem &item)
{
    return itemText(FoodItem{item.qty, item.name, std::nullopt, std::nullopt});
}

QString kcalText(const FoodItem &item)
{
    return item.kcal ? QString::number(*item.kcal) : QString();
}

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
    const double x = QLocale::c().toDouble(k, &ok);
    // Beyond int's range is no kcal anyone eats; it is read as nonsense.
    if (!ok || !std::isfinite(x) || std::abs(x) >= double(INT_MAX))
        return {true, std::nullopt};
    return {false, int(std::lround(x))};
}

std::optional<FoodItem> readRow(const FoodItem &row, const QString &text, const QString &kcal, bool composing)
{
    if (composing)
        return row;
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return std::nullopt;
    FoodItem item = row;
    if (typed != editText(row)) {
        const FoodItem parsed = parseItem(typed);
        const bool wasEstimate = !row.kcal || row.kcal == estimate(row.qty, row.name);
        std::optional<int> k = parsed.kcal;
        if (!k)
            k = wasEstimate ? estimate(parsed.qty, parsed.name) : row.kcal;
        std::optional<Macros> macros = parsed.macros ? parsed.macros : estimateMacros(parsed.name, k);
        item = FoodItem{parsed.qty, parsed.name, k, macros};
    }
    const KcalInput v = readKcal(kcal);
    const bool emptied = !v.unreadable && !v.kcal;
    if (!v.unreadable && v.kcal != row.kcal && (v.kcal || emptied)) {
        item = item.withKcal(v.kcal);
        if (!item.macros && v.kcal)
            item.macros = estimateMacros(item.name, v.kcal);
    }
    return item;
}

std::optional<FoodItem> newItem(const QString &text)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return std::nullopt;
    FoodItem item = parseItem(typed);
    if (!item.kcal)
        item.kcal = estimate(item.qty, item.name);
    if (!item.macros)
        item.macros = estimateMacros(item.name, item.kcal);
    return item;
}

bool sameItems(const QList<FoodItem> &a, const QList<FoodItem> &b)
{
    return a == b;
}

std::optional<Report> commitReport(const QList<FoodItem> &items, const QList<FoodItem> &mealItems, bool leaving)
{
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
    timer->start(armedMs);
    if (!on) {
        on = true;
        if (onChange)
            onChange();
    }
}

void DeleteArm::disarm()
{
    timer->stop();
    if (on) {
        on = false;
        if (onChange)
            onChange();
    }
}

} // namespace ovrin::meal
