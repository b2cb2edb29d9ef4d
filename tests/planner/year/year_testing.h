#pragma once

#include "core/clock.h"
#include "journal/store/store.h"

#include <QStringList>

namespace ovrin::test {

// A journal in memory with a helper that writes one day.
struct YearJournal
{
    ManualClock clock{QDateTime(QDate(2026, 3, 31), QTime(9, 0))};
    Store store{QString(), QString(), {}, clock};

    // Top-level rows ("x " marks one done), then the day's food and training.
    Day &set(const QDate &date, const QStringList &rows, const QString &food = {}, const QString &training = {})
    {
        Day &day = store.day(date);
        for (const QString &row : rows) {
            const bool done = row.startsWith(QStringLiteral("x "));
            day.items.append(Item(done ? row.mid(2) : row, {.done = done}));
        }
        day.food = food;
        day.training = training;
        store.changed(WeekId::of(date));
        return day;
    }
};

} // namespace ovrin::test
