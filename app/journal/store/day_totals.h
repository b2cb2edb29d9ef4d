#pragma once

#include "journal/rows/model.h"
#include "journal/store/day_figures.h"

#include <optional>

namespace ovrin {

// n / d rounded to the nearest integer, halves away from zero; d > 0.
qint64 roundedDiv(qint64 n, qint64 d);

// What the month and year summaries add up over a run of days, one day at a
// time: to-dos done of total, the days trained on, and the kcal of the days
// whose food text holds a meal.
struct DayTotals
{
    int done = 0;
    int total = 0;
    int trainedDays = 0;
    qint64 kcalSum = 0;
    int foodDays = 0;
    // A day added was still being read: the totals leave it out for now.
    bool reading = false;

    // `kcal` only for a day with a meal.
    void add(const Counts &counts, bool trained, std::optional<qint64> kcal);
    void add(const DayFigures &day);

    // Whole percents and the daily average, halves away from zero.
    int shareDone() const;
    std::optional<qint64> kcalAverage() const;
};

} // namespace ovrin
