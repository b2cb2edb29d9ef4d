// From a click on the tray icon to the pop-over shown, on a five-year journal:
// the Store's reload, the view of today with the sidebar's streak, its layout
// and first paint, and the placement. The waits for frames are not work and
// are left out. The streak and the view without it are timed apart, to see
// which of the two the figure is made of.
#include "bench_support.h"
#include "core/clock.h"
#include "journal/settings/settings.h"
#include "journal/store/stats.h"
#include "journal/store/store.h"
#include "journal_gen.h"
#include "shell/tray/menubar_view.h"
#include "shell/tray/tray_place.h"

#include <QTemporaryDir>
#include <memory>

using namespace ovrin;

namespace {

const QDate kToday(2026, 12, 14);

struct Fixture
{
    QTemporaryDir settingsDir;
    ManualClock clock{QDateTime(kToday, QTime(9, 0))};
    std::unique_ptr<Store> store = std::make_unique<Store>(bench::journalFolder(5, 2026), QString(), Store::FirstRun{}, clock);
    std::unique_ptr<Settings> settings = Settings::at(settingsDir.filePath("settings.json"));

    MenubarView::Callbacks callbacks(bool withStreak)
    {
        MenubarView::Callbacks c;
        if (withStreak)
            c.streak = [this](Store &s) { return streak(s, clock).current; };
        return c;
    }
};

void open(Fixture &f, bool withStreak)
{
    f.store->reload();
    MenubarView view(*f.store, *f.settings, f.callbacks(withStreak), f.clock);
    const int height = view.heightForWidth(MenubarView::width);
    view.resize(MenubarView::width, height);
    benchmark::DoNotOptimize(view.grab());
    const TrayDisplay display{QPointF(0, 0), QSizeF(1920, 1080), QRectF(0, 0, 1920, 1040)};
    benchmark::DoNotOptimize(placePopover(QSizeF(360, height), QRectF(1800, 1050, 24, 24), {display}, display, {}));
}

// A running app: the Store holds the weeks the pages have read.
void ClickToShown(benchmark::State &state)
{
    Fixture f;
    open(f, true);
    for (auto _ : state)
        open(f, true);
}
BENCHMARK(ClickToShown)->Unit(benchmark::kMillisecond);

// The first click after start: no week read yet.
void ClickToShownFirstTime(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<Fixture>();
        state.ResumeTiming();
        open(*f, true);
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(ClickToShownFirstTime)->Unit(benchmark::kMillisecond);

void ViewWithoutStreak(benchmark::State &state)
{
    Fixture f;
    open(f, false);
    for (auto _ : state)
        open(f, false);
}
BENCHMARK(ViewWithoutStreak)->Unit(benchmark::kMillisecond);

void StreakFirstTime(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<Fixture>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(streak(*f->store, f->clock));
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(StreakFirstTime)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv);
}
