/*
 * Computes the trends page's figures, colours and texts from the weeks as plain functions without
 * widgets. These are the per-chart sums and averages for done, training and food, the mapping of
 * kcal to pixels around the goal line, and the colour steps for bars, labels and bubbles. None of
 * the functions keeps state between calls.
 */
#include "pages/trends/trend_figures.h"

#include "journal/rows/model.h"
#include "kit/text/i18n.h"
#include "kit/theme.h"
#include "l10n/l10n.h"

#include <algorithm>
#include <cmath>

namespace ovrin {

namespace {

// px from the goal line to the chart's edge; the half range puts the week
// furthest from the goal at 80 % of it.
constexpr double rise = 70;

} // namespace

int percentOf(int done, int total)
{
    // Rounds halves away from zero: 1 of 8 is 12.5 %, reported as 13.
    return total > 0 ? int(std::round(done * 100.0 / total)) : 0;
}

bool goodWeek(int done, int total)
{
    // The test uses the rounded percentage, so 159 of 200, which is 79.5 %, rounds to 80 and
    // counts as good.
    return total > 0 && percentOf(done, total) >= 80;
}

DoneFigures doneFigures(const QList<TrendWeek> &weeks)
{
    DoneFigures f;
    int planned = 0;
    for (int i = 0; i < weeks.size(); ++i) {
        const TrendWeek &w = weeks[i];
        f.maxTotal = std::max(f.maxTotal, w.tasksTotal);
        f.doneSum += w.tasksDone;
        f.totalSum += w.tasksTotal;
        // With >= a later week wins a tie, and when every week has 0 done the last week is best;
        // an empty list leaves best 0 and maxTotal 1.
        if (w.tasksDone >= weeks[f.best].tasksDone)
            f.best = i;
        if (w.tasksTotal > 0)
            ++planned;
    }
    // doneSum takes every week, but the divisor counts only weeks with a planned total: done 4, 8,
    // 0 over totals 5, 10, 0 gives 12 / 2 = 6.
    f.average = planned > 0 ? double(f.doneSum) / planned : 0;
    return f;
}

TrainingFigures trainingFigures(const QList<TrendWeek> &weeks)
{
    TrainingFigures f;
    for (const TrendWeek &w : weeks) {
        f.trainedSum += w.trainedDays;
        f.minutesSum += w.trainedMinutes;
        for (int j = 0; j < 7; ++j)
            if (w.trainDays[j] == TrainDay::trained)
                ++f.weekdays[j];
    }
    for (int j = 0; j < 7; ++j) {
        // With strict >, the earliest weekday keeps a tie; with no trained day, mostOften stays 0
        // with a count of 0.
        if (f.weekdays[j] > f.mostOftenCount) {
            f.mostOftenCount = f.weekdays[j];
            f.mostOften = j;
        }
    }
    return f;
}

int trendKcalGoal(int kcalGoal)
{
    // Zero or a negative goal falls back to 2200.
    return kcalGoal < 1 ? 2200 : kcalGoal;
}

FoodFigures foodFigures(const QList<TrendWeek> &weeks, int kcalGoal, int proteinGoal)
{
    FoodFigures f;
    qint64 kcalSum = 0;
    double proteinSum = 0;
    for (const TrendWeek &w : weeks) {
        f.kcalDaysAll += w.kcalDays;
        f.proteinDaysAll += w.proteinDays;
        kcalSum += w.kcalSum;
        proteinSum += w.proteinSum;
        if (w.kcalDays > 0) {
            const int average = w.kcalADay();
            // half only grows from its 300 default, to 1.25 times the widest gap: a week at 2600
            // against 2200 makes it 500, so that week rises 400 / 500 × 70 = 56 px, which is 80 %
            // of the rise.
            f.half = std::max(f.half, 1.25 * std::abs(average - kcalGoal));
            ++f.kcalWeeks;
            // This divides by kcalGoal; 2400 against 2200 is 9.1 % off and counts as near.
            if (std::abs(double(average) / kcalGoal - 1) <= 0.10)
                ++f.nearWeeks;
        }
        if (proteinGoal > 0 && w.proteinDays > 0 && w.proteinSum / w.proteinDays >= proteinGoal)
            ++f.proteinWeeks;
    }
    // Both averages are over logged days across all weeks, so a week with more logged days weighs
    // more.
    f.averageKcal = f.kcalDaysAll > 0 ? double(kcalSum) / f.kcalDaysAll : 0;
    f.averageProtein = f.proteinDaysAll > 0 ? proteinSum / f.proteinDaysAll : 0;
    return f;
}

double kcalRise(double kcal, int kcalGoal, double half)
{
    // half must be nonzero here, which foodFigures' result always is.
    return std::clamp((kcal - kcalGoal) / half * rise, -rise, rise);
}

QColor kcalBarFill(int kcalADay, int kcalGoal)
{
    const double r = double(kcalADay) / kcalGoal;
    // 2500 against 2200 is 1.136, so the bar is coral; from 80 % up to 110 % it is green, and
    // below that softMint.
    if (r > 1.1)
        return palette::coral;
    if (r >= 0.8)
        return palette::green;
    return palette::softMint;
}

QColor kcalLabelColor(int kcalADay, int kcalGoal)
{
    // These are the fill's thresholds, but tested by scaling the goal rather than dividing by it.
    if (kcalADay > 1.1 * kcalGoal)
        return palette::red;
    if (kcalADay >= 0.8 * kcalGoal)
        return palette::darkGreen;
    return palette::muted;
}

QString proteinADayText(const FoodFigures &f)
{
    if (f.proteinDaysAll <= 0)
        return QStringLiteral("—");
    return l10n().trendsProteinGrams(grams(std::round(f.averageProtein)));
}

QString kcalOffsetText(int n, bool compact)
{
    // U+2212 is the minus sign, not a hyphen; only values past 999 are shortened, so −1500 turns
    // into 1.5 with localDecimal's separator and a k, and 0 reads ±0.
    const QChar minus(0x2212);
    if (compact && std::abs(n) > 999) {
        const QString sign = n < 0 ? QString(minus) : QStringLiteral("+");
        return sign + localDecimal(QString::number(std::abs(n) / 1000.0, 'f', 1)) + QLatin1Char('k');
    }
    const QString sign = n < 0 ? QString(minus) : n == 0 ? QStringLiteral("±") : QStringLiteral("+");
    return sign + number(std::abs(n));
}

RingLook ringLook(const TrendWeek &week, int proteinGoal)
{
    RingLook look;
    if (week.proteinDays <= 0)
        return look;
    look.empty = false;
    look.average = week.proteinSum / week.proteinDays;
    // A goal below 1 keeps fill 0 and reached false but still reports the average.
    if (proteinGoal >= 1) {
        look.fill = std::clamp(look.average / proteinGoal, 0.0, 1.0);
        look.reached = look.average >= proteinGoal;
    }
    return look;
}

double bubbleDiameter(int days, double m)
{
    // The area grows with the days: a full week spans m, one day m × 0.378 but never under 8 px,
    // and no days a 4 px dot.
    return days > 0 ? std::max(8.0, m * std::sqrt(days / 7.0)) : 4;
}

QColor bubbleFill(int days)
{
    static constexpr QColor fills[] = {palette::transparent, palette::lavender, palette::lilac, palette::brightViolet, palette::violet};
    if (days <= 0)
        return palette::line;
    // ceil(0.7 × days) picks the shade: 1 lavender, 2 lilac, 3 or 4 brightViolet, and 5 or more
    // violet, clamped at index 4.
    const int index = std::clamp(int(std::ceil(0.7 * days)), 0, 4);
    return fills[index];
}

QString trendsSubtitle(const QList<TrendWeek> &weeks, const QDate &today)
{
    const auto dateText = [&today](const QDate &d) {
        return d.year() == today.year() ? dayMonthShort(d) : dayMonthYearShort(d);
    };
    // first() and last() need a non-empty list; the current week gets trendsSubNow with only the
    // start, and otherwise the range ends six days after the newest Monday.
    const QDate first = weeks.first().monday;
    const QDate newest = weeks.last().monday;
    const QString period = newest == mondayOf(today)
                               ? l10n().trendsSubNow(dateText(first))
                               : l10n().trendsSubRange(dateText(first), dateText(addDays(newest, 6)));
    // The charts show what is read so far; until a long day is in, the page says so.
    const bool reading = std::any_of(weeks.cbegin(), weeks.cend(), [](const TrendWeek &w) { return w.reading; });
    return reading ? period + QStringLiteral(" · ") + l10n().dayReading() : period;
}

} // namespace ovrin
