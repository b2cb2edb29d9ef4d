/*
 * Pure arithmetic behind the food page's nutrition widgets: the calorie split of the three macros,
 * the protein chart's scale and bar heights, and a macro tile's fill. None of it touches widgets,
 * so the panel and the week chart share the same rules.
 */
#include "pages/food/nutrition_model.h"

#include <algorithm>
#include <cmath>

namespace ovrin::nutrition {

Split split(double protein, double carbs, double fat)
{
    Split s;
    const double total = protein + carbs + fat;
    if (total <= 0)
        return s;
    s.empty = false;
    const int p = int(std::lround(protein * 100 / total));
    const int c = int(std::lround(carbs * 100 / total));
    // Fat takes whatever the two rounded percents leave, so the three sum to exactly 100; 33.4,
    // 33.4 and 33.2 give 33, 33 and 34.
    s.percent = {p, c, 100 - p - c};
    const std::array<double, 3> kcal{protein, carbs, fat};
    for (int i = 0; i < 3; ++i)
        s.weight[i] = std::max(1, int(std::lround(kcal[i] * 100)));
    return s;
}

double proteinTop(const QList<double> &days, int goal)
{
    double top = 1.2 * goal;
    for (double d : days)
        top = std::max(top, d);
    return top;
}

double barHeight(double grams, double top, double chart)
{
    const double h = top > 0 ? grams / top * chart : 0;
    return std::max(4.0, h);
}

double tileFraction(double grams, int goal)
{
    return goal < 1 ? 0 : std::clamp(grams / goal, 0.0, 1.0);
}

} // namespace ovrin::nutrition
