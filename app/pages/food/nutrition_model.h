#pragma once

#include <QList>
#include <array>

namespace ovrin::nutrition {

// The calorie split of protein, carbs and fat: whole percents that add up to
// 100, and each segment's share of the bar's width, never 0 so an empty
// macro still shows a sliver. `empty` when there are no kcal at all.
struct Split
{
    bool empty = true;
    std::array<int, 3> percent{};
    std::array<int, 3> weight{};
};
Split split(double proteinKcal, double carbsKcal, double fatKcal);

// The protein chart's top in grams: 1.2 × goal, or the best day when higher.
double proteinTop(const QList<double> &days, int goal);
// A bar's height in a chart `chart` px high, at least 4 px.
double barHeight(double grams, double top, double chart);

// A macro tile's fill, 0 … 1; 0 without a goal.
double tileFraction(double grams, int goal);

} // namespace ovrin::nutrition
