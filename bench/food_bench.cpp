// Reading a day's food text and estimating items, as every page rebuild does.
#include "journal/grammar/food.h"
#include "journal/grammar/food_estimate.h"
#include "journal/grammar/food_rows.h"

#include <benchmark/benchmark.h>

using namespace ovrin;

namespace {

// Ten lines, three meals, several languages, amounts, kcal and macros.
const QString kDay = QString::fromUtf8(
    "Breakfast: 2 eggs 150kcal, toast P4 C22 F2 fiber3\n"
    "1 1/2 cups oats (P6 C68 F1)\n"
    "250ml milk\n"
    "\n"
    "午餐：米饭 260kcal、鸡胸 200克\n"
    "salad with sesame dressing\n"
    "Kaffee mit Milch\n"
    "Abendessen\n"
    "2 slices pizza 570kcal P24 C64 F24\n"
    "0.5l beer");

void ParseDay(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(parseFood(kDay));
}
BENCHMARK(ParseDay)->Unit(benchmark::kMicrosecond);

void EstimateItem(benchmark::State &state)
{
    const QString qty = QStringLiteral("200g"), name = QStringLiteral("chicken breast with rice");
    for (auto _ : state)
        benchmark::DoNotOptimize(estimate(qty, name));
}
BENCHMARK(EstimateItem)->Unit(benchmark::kMicrosecond);

void EstimateUnknownItem(benchmark::State &state)
{
    // No row matches: every pattern of the table is tried.
    const QString name = QStringLiteral("pancakes with syrup");
    for (auto _ : state)
        benchmark::DoNotOptimize(estimate(QString(), name));
}
BENCHMARK(EstimateUnknownItem)->Unit(benchmark::kMicrosecond);

void RowsRoundTrip(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(foodFromRows(foodRows(kDay)));
}
BENCHMARK(RowsRoundTrip)->Unit(benchmark::kMicrosecond);

// A year of days: read each and estimate kcal and macros of every item
// that lacks them, as the food page does.
void Year(benchmark::State &state)
{
    for (auto _ : state) {
        qint64 total = 0;
        for (int d = 0; d < 365; ++d) {
            for (const Meal &meal : parseFood(kDay).meals) {
                for (const FoodItem &item : meal.items) {
                    const auto kcal = item.kcal ? item.kcal : estimate(item.qty, item.name);
                    total += kcal.value_or(0);
                    if (!item.macros)
                        benchmark::DoNotOptimize(estimateMacros(item.name, kcal));
                }
            }
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(Year)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
