/*
 * Keeps, for one reply, each day's food, items and training as they were before the reply first
 * changed them, so tool edits to the Store can be undone. touch() takes the snapshot, the setters
 * replace one field and then save the week, and restore() writes saved copies back into any store.
 */
#include "assistant/tool_edits.h"

#include "journal/grammar/food_rows.h"
#include "journal/store/store.h"

namespace ovrin {

ToolEdits::ToolEdits(Store &store) : store(store)
{
}

void ToolEdits::begin()
{
    snapshots.clear();
    changeList.clear();
}

Day &ToolEdits::touch(const QDate &date)
{
    Day &day = store.day(date);
    // The linear scan keeps only the first snapshot per date, so touching the same day again
    // leaves its pre-reply state intact.
    for (const auto &entry : std::as_const(snapshots))
        if (entry.first == date)
            return day;
    snapshots.append({date, {day.food, day.items, day.training}});
    return day;
}

void ToolEdits::changed(const QDate &date)
{
    store.changed(WeekId::of(date));
}

void ToolEdits::setFood(const QDate &date, const QList<QVariantMap> &rows)
{
    Day &day = touch(date);
    day.food = foodFromRows(rows);
    changed(date);
}

void ToolEdits::setTraining(const QDate &date, const QStringList &lines)
{
    Day &day = touch(date);
    day.training = lines.join(u'\n');
    changed(date);
}

void ToolEdits::record(Change change)
{
    changeList.append(std::move(change));
}

void ToolEdits::restore(Store &store, const DaysBefore &before)
{
    for (const auto &[date, was] : before) {
        const WeekId id = WeekId::of(date);
        Day &day = store.week(id).days[date.dayOfWeek() - 1];
        day.items = was.items;
        day.food = was.food;
        day.training = was.training;
        store.changed(id);
    }
}

} // namespace ovrin
