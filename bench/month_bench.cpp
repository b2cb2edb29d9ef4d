// The month page on a five-year journal whose every day has food and
// training: opening a month with nothing parsed yet, and opening it again
// with the days parsed by the earlier visit, each laid out and painted whole
// at 1300 × 1400. Both read the weeks from the
// Store's cache, as the page does once the journal is open.
#include "bench_support.h"
#include "journal/store/store.h"
#include "journal_gen.h"
#include "planner/month/month_model.h"
#include "planner/month/month_view.h"

#include <memory>

using namespace ovrin;

namespace {

const QDate kMonth(2026, 7, 1);

struct Journal
{
    ManualClock clock{QDateTime(QDate(2026, 12, 31), QTime(9, 0))};
    std::unique_ptr<Store> store =
        std::make_unique<Store>(bench::journalFolder(5, 2026), QString(), Store::FirstRun{}, clock);
    bench::PageServices page{*store, clock, {Screen::month, QDate(2026, 7, 14), Layer::food}};

    Journal()
    {
        DayParseCache warm;
        DayReader reader(*store, &warm);
        summarize(reader, kMonth.year(), kMonth.month()); // loads the month's weeks
    }
};

Journal &journal()
{
    static Journal j;
    return j;
}

void open(Journal &j, DayParseCache &cache, benchmark::State &state)
{
    MonthView view(j.page.context, cache);
    view.resize(1300, 1400);
    view.grab(); // lays out and paints the whole page
    if (view.summary().foodDays != 31)
        state.SkipWithError("the month is not full");
}

// Every day of the month parsed for the summary, the chips and the peek.
void OpenMonthFirstTime(benchmark::State &state)
{
    Journal &j = journal();
    for (auto _ : state) {
        DayParseCache cache;
        open(j, cache, state);
    }
}
BENCHMARK(OpenMonthFirstTime)->Unit(benchmark::kMillisecond);

// The same month again: the parsed days are reused.
void OpenMonthAgain(benchmark::State &state)
{
    Journal &j = journal();
    DayParseCache cache;
    open(j, cache, state);
    const int parsed = cache.parses();
    for (auto _ : state)
        open(j, cache, state);
    if (cache.parses() != parsed)
        state.SkipWithError("a rebuild parsed days again");
}
BENCHMARK(OpenMonthAgain)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv);
}
