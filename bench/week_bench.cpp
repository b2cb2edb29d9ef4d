// Opening the app on the week page with a journal of one and of five years in
// the database: a fresh Store on the file (as at start), then the page's build,
// layout and first paint at a wide and a compact width; and the sidebar's
// streak on the same fresh Store. Figures that grow from one year to five grow
// with the journal's age. p50 and p99 are reported as counters.
#include "bench_support.h"
#include "journal/settings/settings.h"
#include "journal/store/stats.h"
#include "journal/store/store.h"
#include "journal_gen.h"
#include "planner/week/week_view.h"
#include "smoke.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <memory>

using namespace ovrin;

namespace {

// The journal runs from the first of January five years back to the end of this year.
const QDate kToday(2026, 12, 16);

// range(0): years of journal; range(1): page width.
void OpenWeekPage(benchmark::State &state)
{
    const int years = int(state.range(0)), width = int(state.range(1));
    const QString dir = bench::journalFolder(years, kToday.year());
    ManualClock clock(QDateTime(kToday, QTime(9, 0)));
    auto settings = Settings::at(QDir(dir).filePath(QStringLiteral("settings.json")));
    Nav nav(clock, {}, [](const QString &) {});
    SyncLink sync;
    QImage canvas(width, 1400, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<Store>(dir, QString(), Store::FirstRun{}, clock);
        ShellContext context{*store, *settings, nav, sync};
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        {
            // The page is made inside a window of its width, as the shell makes it.
            QWidget window;
            window.resize(width, 1400);
            auto *page = new WeekView(context, WeekPart::all, &window);
            page->resize(width, page->heightForWidth(width) > 0 ? page->heightForWidth(width) : 1400);
            canvas.fill(Qt::white);
            page->render(&canvas);
            ms.push_back(t.nsecsElapsed() / 1e6);
            state.PauseTiming();
        }
        store.reset();
        state.ResumeTiming();
    }
    // The page was laid out and painted: the selected day's button is violet.
    bool violet = false;
    for (int y = 0; y < canvas.height() && !violet; y += 2)
        for (int x = 0; x < canvas.width() && !violet; x += 2)
            violet = canvas.pixel(x, y) == 0xFF6D4AFF;
    if (!violet)
        state.SkipWithError("the week page painted no selected day");
    bench::reportPercentiles(state, ms);
}
BENCHMARK(OpenWeekPage)
    ->Args({1, 1000})
    ->Args({5, 1000})
    ->Args({5, 560})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(40));

// The sidebar's streak card on a fresh Store: its best run walks every week
// of the journal, so this one grows with the journal's age.
void SidebarStreak(benchmark::State &state)
{
    const int years = int(state.range(0));
    const QString dir = bench::journalFolder(years, kToday.year());
    ManualClock clock(QDateTime(kToday, QTime(9, 0)));
    std::vector<double> ms;
    int best = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<Store>(dir, QString(), Store::FirstRun{}, clock);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        best = streak(*store, clock).best;
        ms.push_back(t.nsecsElapsed() / 1e6);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    bench::reportPercentiles(state, ms);
    state.counters["best"] = best;
}
BENCHMARK(SidebarStreak)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(bench::runs(10));

// The streak once browsing has left range(1) weeks in the Store's cache (0: every week
// of the journal), none of them edited: those weeks are what the file holds.
void StreakWithWeeksCached(benchmark::State &state)
{
    const int years = int(state.range(0));
    ManualClock clock(QDateTime(kToday, QTime(9, 0)));
    Store store(bench::journalFolder(years, kToday.year()), QString(), Store::FirstRun{}, clock);
    const QList<WeekId> weeks = store.weeks();
    const qsizetype cached = state.range(1) ? std::min<qsizetype>(state.range(1), weeks.size()) : weeks.size();
    for (qsizetype i = weeks.size() - cached; i < weeks.size(); ++i)
        store.week(weeks[i]);
    streak(store, clock);
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(streak(store, clock));
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    bench::reportPercentiles(state, ms);
    state.counters["cached"] = double(store.cachedWeeks());
}
BENCHMARK(StreakWithWeeksCached)
    ->ArgsProduct({{1, 20}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv, true);
}
