/*
 * Adds up a run of days' to-do counts, trained days and meal kcal, then rounds the percent done
 * and the daily kcal average to whole numbers.
 */
#include "journal/store/day_totals.h"

namespace ovrin {

qint64 roundedDiv(qint64 n, qint64 d)
{
    // Doubling the numerator turns a half into a whole step: n = -7 and d = 2 give (14 + 2) / 4 =
    // 4, so -4.
    const qint64 half = (2 * (n < 0 ? -n : n) + d) / (2 * d);
    return n < 0 ? -half : half;
}

void DayTotals::add(const Counts &counts, bool trained, std::optional<qint64> kcal)
{
    done += counts.done;
    total += counts.total;
    if (trained)
        ++trainedDays;
    if (kcal) {
        kcalSum += *kcal;
        ++foodDays;
    }
}

void DayTotals::add(const DayFigures &day)
{
    reading = reading || day.reading;
    add(day.counts, day.trained, day.meals ? std::optional(day.kcal) : std::nullopt);
}

int DayTotals::shareDone() const
{
    return total == 0 ? 0 : int(roundedDiv(qint64(done) * 100, total));
}

std::optional<qint64> DayTotals::kcalAverage() const
{
    if (foodDays == 0)
        return std::nullopt;
    return roundedDiv(kcalSum, foodDays);
}

} // namespace ovrin
