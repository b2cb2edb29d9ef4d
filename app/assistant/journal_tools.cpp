#include "assistant/journal_tools.h"

#include "assistant/tool_args.h"
#include "core/text.h"
#include "journal/food_rows.h"
#include "journal/settings.h"
#include "journal/store.h"
#include "journal/training.h"

#include <cmath>

namespace ovrin {

using namespace tool;

namespace {

QList<Item> copyItems(const QList<Item> &items)
{
    QList<Item> out;
    out.reserve(items.size());
    for (const Item &it : items)
        out << Item(it.text, {it.id, it.uid, it.done, it.note, it.depth});
    return out;
}

} // namespace

JournalTools::JournalTools(Store &store, Settings &settings, Clock &clock)
    : store(store), settings(settings), clock(clock)
{
}

void JournalTools::begin()
{
    snapshots.clear();
    changeList.clear();
}

ToolResult JournalTools::run(const QString &name, const Json &givenArgs)
{
    using Tool = QString (JournalTools::*)(const Json &);
    static const QList<QPair<QString, Tool>> tools{
        {QStringLiteral("log_food"), &JournalTools::logFood},
        {QStringLiteral("edit_food"), &JournalTools::editFood},
        {QStringLiteral("add_todo"), &JournalTools::addTodo},
        {QStringLiteral("check_todo"), &JournalTools::checkTodo},
        {QStringLiteral("edit_todo"), &JournalTools::editTodo},
        {QStringLiteral("log_training"), &JournalTools::logTraining},
        {QStringLiteral("edit_training"), &JournalTools::editTraining},
        {QStringLiteral("move_training"), &JournalTools::moveTraining},
        {QStringLiteral("rename_exercise"), &JournalTools::renameExercise},
        {QStringLiteral("get_day"), &JournalTools::getDay},
        {QStringLiteral("get_range"), &JournalTools::getRange},
        {QStringLiteral("search"), &JournalTools::search},
    };
    const Json args = givenArgs.is_object() ? givenArgs : Json::object();
    try {
        for (const auto &[toolName, tool] : tools)
            if (toolName == name)
                return {false, (this->*tool)(args)};
        fail(QStringLiteral("There's no tool called ") + name + u'.');
    } catch (const ToolError &e) {
        return {true, e.message()};
    }
}

DaysBefore JournalTools::before() const
{
    DaysBefore out;
    out.reserve(snapshots.size());
    for (const auto &[date, was] : snapshots)
        out.append({date, {was.food, copyItems(was.items), was.training}});
    return out;
}

void JournalTools::restore(Store &store, const DaysBefore &before)
{
    for (const auto &[date, was] : before) {
        const WeekId id = WeekId::of(date);
        Day &day = store.week(id).days[date.dayOfWeek() - 1];
        day.items = copyItems(was.items);
        day.food = was.food;
        day.training = was.training;
        store.changed(id);
    }
}

QString JournalTools::fmtAmount(double value)
{
    const double scaled = value * 100;
    const double y = std::isfinite(scaled) ? std::round(scaled) / 100 : value;
    return fmtNum(y);
}

QDate JournalTools::today() const
{
    return clock.today();
}

QDate JournalTools::dateArg(const Json &args, const char *key, const QString &label) const
{
    const Json *v = arg(args, key);
    if (!v || (v->is_string() && v->get_ref<const std::string &>().empty()))
        return today();
    if (!v->is_string())
        fail(label + QStringLiteral(" must be a date like 2026-10-13"));
    return parseDate(jsonString(*v), label);
}

Day &JournalTools::touch(const QDate &date)
{
    Day &day = store.day(date);
    for (const auto &entry : std::as_const(snapshots))
        if (entry.first == date)
            return day;
    snapshots.append({date, {day.food, copyItems(day.items), day.training}});
    return day;
}

void JournalTools::changed(const QDate &date)
{
    store.changed(WeekId::of(date));
}

QString JournalTools::totalsLine(const QDate &date)
{
    double kcal = 0, protein = 0, carbs = 0, fat = 0;
    int noKcal = 0;
    for (const QVariantMap &row : foodRows(store.day(date).food)) {
        const QVariant k = row.value(QStringLiteral("kcal"));
        if (k.isNull())
            ++noKcal;
        else
            kcal += k.toDouble();
        protein += row.value(QStringLiteral("protein")).toDouble();
        carbs += row.value(QStringLiteral("carbs")).toDouble();
        fat += row.value(QStringLiteral("fat")).toDouble();
    }
    QStringList parts{
        fmt(kcal) + QStringLiteral(" / ") + fmt(settings.kcalGoal) + QStringLiteral(" kcal"),
        QStringLiteral("protein ") + fmt(protein) + QStringLiteral(" / ") + fmt(settings.proteinGoal) + QStringLiteral(" g"),
        QStringLiteral("carbs ") + fmt(carbs) + QStringLiteral(" / ") + fmt(settings.carbsGoal()) + QStringLiteral(" g"),
        QStringLiteral("fat ") + fmt(fat) + QStringLiteral(" / ") + fmt(settings.fatGoal()) + QStringLiteral(" g"),
    };
    if (noKcal > 0)
        parts << QString::number(noKcal) + (noKcal >= 2 ? QStringLiteral(" items") : QStringLiteral(" item"))
                     + QStringLiteral(" without calories");
    return parts.join(QStringLiteral(" \u00b7 "));
}

void JournalTools::setFood(const QDate &date, const QList<QVariantMap> &rows)
{
    Day &day = touch(date);
    day.food = foodFromRows(rows);
    changed(date);
}

void JournalTools::setTraining(const QDate &date, const QStringList &lines)
{
    Day &day = touch(date);
    day.training = lines.join(u'\n');
    changed(date);
}

} // namespace ovrin
