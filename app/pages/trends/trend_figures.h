#pragma once

#include "pages/trends/trend_weeks.h"

#include <QColor>
#include <QList>
#include <QString>
#include <array>

namespace ovrin {

// The figures the trends page draws, worked out from the twelve weeks
// without any widget, so that the rules can be checked directly.

// round(done × 100 / total); 0 without a total.
int percentOf(int done, int total);

struct DoneFigures
{
    int maxTotal = 1;   // the tallest week's planned count, at least 1
    int doneSum = 0;
    int totalSum = 0;
    int best = 0;       // index of the week with the most done, later weeks win ties
    double average = 0; // done a week, over the weeks that planned something
};
DoneFigures doneFigures(const QList<TrendWeek> &weeks);
// 80 % or more reads as a good week.
bool goodWeek(int done, int total);

struct TrainingFigures
{
    int trainedSum = 0;
    int minutesSum = 0;
    std::array<int, 7> weekdays{}; // weeks in which each weekday was trained, Monday first
    int mostOften = 0;             // 0 = Monday; earlier days win ties
    int mostOftenCount = 0;
};
TrainingFigures trainingFigures(const QList<TrendWeek> &weeks);

// The kcal goal the charts measure against: 2200 when none is set.
int trendKcalGoal(int kcalGoal);

struct FoodFigures
{
    int kcalDaysAll = 0;
    int proteinDaysAll = 0;
    double half = 300;       // kcal a day that stand 70 px from the goal line
    double averageKcal = 0;  // by days, not weeks
    double averageProtein = 0;
    int kcalWeeks = 0;       // weeks with kcal days
    int nearWeeks = 0;       // of those, within 10 % of the goal
    int proteinWeeks = 0;    // weeks at the protein goal
};
FoodFigures foodFigures(const QList<TrendWeek> &weeks, int kcalGoal, int proteinGoal);
// The protein tile's figure: "32g", "32 g"; a dash without protein days.
QString proteinADayText(const FoodFigures &f);

// How far a kcal value stands from the goal line in px, up positive, held to ±70.
double kcalRise(double kcal, int kcalGoal, double half);
// Bar fill and offset label colour of a week's average against the goal.
QColor kcalBarFill(int kcalADay, int kcalGoal);
QColor kcalLabelColor(int kcalADay, int kcalGoal);
// A week's average minus the goal: "+200", "±0", "−1,500"; "−1.5k" when compact.
QString kcalOffsetText(int difference, bool compact);

// One week's protein ring.
struct RingLook
{
    double fill = 0;   // 0 … 1
    bool reached = false;
    bool empty = true; // no protein logged
    double average = 0;
    bool operator==(const RingLook &) const = default;
};
RingLook ringLook(const TrendWeek &week, int proteinGoal);

// A topic bubble for `days` days in a week, in a box whose smaller side is m.
double bubbleDiameter(int days, double m);
QColor bubbleFill(int days);

// The period line under the title.
QString trendsSubtitle(const QList<TrendWeek> &weeks, const QDate &today);

} // namespace ovrin
