// The trends page on journals of one and of five years: the twelve weeks and
// their top topics read from the file and from the Store's cache, and opening
// the page. Each journal ends on the same day, so only its age differs.
#include "bench_support.h"
#include "journal/store/store.h"
#include "journal_gen.h"
#include "pages/trends/trend_weeks.h"
#include "pages/trends/trends_view.h"

#include <memory>

using namespace ovrin;

namespace {

constexpr int kLastYear = 2026;
const QDate kShown(kLastYear, 12, 16);

bool full(const QList<TrendWeek> &weeks)
{
    for (const TrendWeek &w : weeks)
        if (w.kcalDays != 7 || w.topicDays.isEmpty())
            return false;
    return true;
}

// Twelve full weeks with every week read from the file.
void TrendWeeksFromFile(benchmark::State &state)
{
    const QString dir = bench::journalFolder(int(state.range(0)), kLastYear);
    ManualClock clock(QDateTime(kShown, QTime(9, 0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<Store>(dir, QString(), Store::FirstRun{}, clock);
        state.ResumeTiming();
        const QList<TrendWeek> weeks = trendWeeks(*store, kShown);
        benchmark::DoNotOptimize(topTopics(weeks));
        state.PauseTiming();
        const bool failed = !full(weeks);
        store.reset();
        // Timing may not resume once the case has failed.
        if (failed) {
            state.SkipWithError("the twelve weeks are not full");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(TrendWeeksFromFile)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// The same once the Store holds the weeks: the parsing and counting alone.
void TrendWeeksCached(benchmark::State &state)
{
    ManualClock clock(QDateTime(kShown, QTime(9, 0)));
    Store store(bench::journalFolder(int(state.range(0)), kLastYear), QString(), {}, clock);
    trendWeeks(store, kShown);
    for (auto _ : state) {
        const QList<TrendWeek> weeks = trendWeeks(store, kShown);
        benchmark::DoNotOptimize(topTopics(weeks));
    }
}
BENCHMARK(TrendWeeksCached)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// Building, laying out and painting the whole page.
void OpenTrendsPage(benchmark::State &state)
{
    ManualClock clock(QDateTime(kShown, QTime(9, 0)));
    Store store(bench::journalFolder(int(state.range(0)), kLastYear), QString(), {}, clock);
    bench::PageServices page(store, clock, {Screen::trends, kShown, Layer::todos});
    for (auto _ : state) {
        TrendsView view(page.context);
        view.resize(1100, view.heightForWidth(1100));
        view.grab();
    }
}
BENCHMARK(OpenTrendsPage)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv);
}
