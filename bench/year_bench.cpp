// The year page on journals of one and of five years: walking a year for its
// statistics, from the file and from the Store's cache, and opening the page
// once the statistics are known.
#include "bench_support.h"
#include "journal/store/store.h"
#include "journal_gen.h"
#include "planner/year/year_stats.h"
#include "planner/year/year_view.h"

#include <memory>

using namespace ovrin;

namespace {

constexpr int kLastYear = 2026;

// The walk of the last year with every week read from the file.
void YearStatsFromFile(benchmark::State &state)
{
    const QString dir = bench::journalFolder(int(state.range(0)), kLastYear);
    ManualClock clock(QDateTime(QDate(kLastYear, 12, 31), QTime(9, 0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<Store>(dir, QString(), Store::FirstRun{}, clock);
        state.ResumeTiming();
        const YearStats stats(*store, kLastYear, 2200);
        benchmark::DoNotOptimize(stats.done);
        state.PauseTiming();
        const bool failed = stats.foodDays != 365;
        store.reset();
        // Timing may not resume once the case has failed.
        if (failed) {
            state.SkipWithError("the year is not full");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(YearStatsFromFile)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// The walk again once the Store holds the year's weeks: the parsing alone.
void YearStatsCached(benchmark::State &state)
{
    ManualClock clock(QDateTime(QDate(kLastYear, 12, 31), QTime(9, 0)));
    Store store(bench::journalFolder(int(state.range(0)), kLastYear), QString(), {}, clock);
    for (QDate d(kLastYear, 1, 1); d.year() == kLastYear; d = d.addDays(7))
        store.week(WeekId::of(d));
    store.week(WeekId::of(QDate(kLastYear, 12, 31)));
    for (auto _ : state)
        benchmark::DoNotOptimize(YearStats(store, kLastYear, 2200).done);
}
BENCHMARK(YearStatsCached)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// Opening the page (building and laying out every card) on a journal whose
// statistics were built by an earlier visit.
void OpenYearPage(benchmark::State &state)
{
    ManualClock clock(QDateTime(QDate(kLastYear, 12, 31), QTime(9, 0)));
    Store store(bench::journalFolder(int(state.range(0)), kLastYear), QString(), {}, clock);
    bench::PageServices page(store, clock, {Screen::year, QDate(kLastYear, 6, 1), Layer::food});
    YearStatsCache cache;
    cache.stats(store, kLastYear, 2200);
    for (auto _ : state) {
        YearView view(page.context, cache);
        view.resize(1100, 1600);
        view.grab(QRect(0, 0, 1, 1));
    }
    if (cache.builds() != 1)
        state.SkipWithError("the page walked the year again");
}
BENCHMARK(OpenYearPage)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv);
}
