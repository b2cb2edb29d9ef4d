// Reading training texts: one typical session, and every day of a year as the streak reads them.
#include "journal/grammar/training.h"

#include <benchmark/benchmark.h>

#include <QStringList>

using namespace ovrin;

namespace {

// Holds sets by reps, weight@reps, an x count, a trailing |, distance and incline, and a final
// duration line, so one parse meets many line shapes.
const QString kSession = QStringLiteral("Pull day\n"
                                        "Pull-ups 10 8 6 5\n"
                                        "Rows 28kg 15 15 32kg 12 12\n"
                                        "Lat pulldown 50 12 10 10\n"
                                        "Curl 12@10 12@12.5 10 |\n"
                                        "Face pulls 15x3\n"
                                        "Walk 30 min 2.5km incline 12\n"
                                        "42m");

// A year of varied days: lifting, cardio in several languages, rest days and empty days.
QStringList yearOfDays()
{
    // Seven kinds, including a one-word rest day and an empty text, so the parser also meets days
    // with nothing to read.
    const QStringList kinds = {
        kSession,
        QStringLiteral("Leg day\nSquat 60kg 5x5 |\nLunges 3x12 dumbbells\nLeg press 100 12 12 10\n"
                       "Calf raises 20x3\nStretching\n45m"),
        QStringLiteral("Bench 60 8x3 70 5x2\nDips 22.5 8X3\nPushups 20 15 12\nПрисед 80КГ 5x5\n"
                       "Жим лёжа 60кг 8x3\nPlank 60s"),
        QStringLiteral("跑步 时速8 30分钟\n走路 30分钟 3公里 坡度12"),
        QStringLiteral("Rest"),
        QString(),
        QStringLiteral("Laufen 5 км 30 мин\nRower 20 Minuten 4 km\nRun 5km / h 20min"),
    };
    QStringList days;
    // Day i takes kinds[i % 7]. Since 365 = 7 × 52 + 1, the year is 52 full cycles plus one extra
    // session day.
    for (int i = 0; i < 365; ++i)
        days << kinds[i % kinds.size()];
    return days;
}

void ParseSession(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(parseTraining(kSession));
}
BENCHMARK(ParseSession)->Unit(benchmark::kMicrosecond);

void ParseYear(benchmark::State &state)
{
    const QStringList days = yearOfDays();
    for (auto _ : state)
        for (const QString &day : days)
            benchmark::DoNotOptimize(parseTraining(day));
    // Counts parsed days, so the rate is days per second, at 365 days per iteration.
    state.SetItemsProcessed(state.iterations() * days.size());
}
BENCHMARK(ParseYear)->Unit(benchmark::kMicrosecond);

void PlanAndMerge(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(mergeTraining(QStringLiteral("Walk 30min\n20m"), planOf(kSession)));
}
BENCHMARK(PlanAndMerge)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
