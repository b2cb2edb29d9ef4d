// The week cache on a database file: a keystroke's save, reads, loading a year, and pulls.
#include "core/json.h"
#include "journal/store/store.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace ovrin;

namespace {

// Every case counts its days from this date: offsets 0 to 6 stay within one week, and larger
// offsets spread the rows over a year.
const QDate kMonday(2025, 1, 6);

// Appends `items` rows, with every third one done (indices 0, 3, 6, ...). Adds `training` lines
// whose weight counts up from 60 kg. With `food` set, the day also gets a fixed menu under four
// meal headings.
void fillDay(Day &d, int items, int training, bool food = true)
{
    for (int i = 0; i < items; ++i)
        d.items.append(Item(QStringLiteral("to-do number %1 for the day").arg(i), {.done = i % 3 == 0}));
    QStringList lines;
    for (int i = 0; i < training; ++i)
        lines << QStringLiteral("Squat 3x5 %1kg").arg(60 + i);
    // With `training` at 0 the join gives an empty string, so the day has no training text.
    d.training = lines.join(u'\n');
    if (food)
        d.food = QStringLiteral("Breakfast\n2 eggs 140 kcal\noats 300 kcal\nLunch\nrice 400 kcal (P 8 C 80 F 2)\n"
                            "chicken 250 kcal\nDinner\nsalad 120 kcal\nbread 200 kcal\nSnack\napple 80 kcal\n"
                            "yoghurt 100 kcal\ntea\nnuts 180 kcal");
}

// One keystroke into a week of 7 days x 30 outline rows, then the save that follows it.
// Arg 1 adds 12 food items and 5 training lines to every day (the save re-parses the food).
void KeystrokeSave(benchmark::State &state)
{
    QTemporaryDir dir;
    ManualClock clock(QDateTime(QDate(2025, 1, 8), QTime(10, 0)));
    Store store(dir.path(), QString(), {}, clock);
    const WeekId id = WeekId::of(kMonday);
    for (Day &d : store.week(id).days)
        fillDay(d, 30, state.range(0) ? 5 : 0, state.range(0));
    store.changed(id);
    store.save();
    // Marks each pending batch as pushed until none is left. After this, the only dirty row is the
    // one the timed keystrokes write, and the check after the loop relies on that.
    for (auto batch = store.db().dirty(); !batch.empty(); batch = store.db().dirty())
        store.db().pushed(batch);

    // Row 12 of Monday + 3 days. Every iteration edits this same row, so however many keystrokes
    // run, one row should end up dirty.
    Item &typed = store.day(kMonday.addDays(3)).items[12];
    int n = 0;
    for (auto _ : state) {
        // Appends the letters a to z in turn. For example, n = 26 gives 'a' again and n = 27 gives
        // 'b'.
        typed.text += QChar(u'a' + n++ % 26);
        store.typed(id);
        store.save();
    }
    // Nothing is pushed inside the loop, so this holds every row written over all iterations. More
    // than one means a save wrote rows beyond the edited one.
    const auto written = store.db().dirty();
    if (written.size() != 1)
        state.SkipWithError("a keystroke did not write exactly one row");
}
BENCHMARK(KeystrokeSave)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void CachedReads(benchmark::State &state)
{
    ManualClock clock;
    // An empty path, as in Pull's in-memory case, so the loop times only lookups in the cache.
    Store store(QString(), QString(), {}, clock);
    const WeekId id = WeekId::of(kMonday);
    for (Day &d : store.week(id).days)
        fillDay(d, 30, 0);
    int i = 0;
    for (auto _ : state) {
        // i % 7 cycles Monday through Sunday, so each day lookup falls in the week filled above.
        benchmark::DoNotOptimize(&store.day(kMonday.addDays(i++ % 7)));
        benchmark::DoNotOptimize(&store.week(id));
    }
}
BENCHMARK(CachedReads);

// A week read from the file after it was dropped from the cache.
void ColdWeekRead(benchmark::State &state)
{
    QTemporaryDir dir;
    ManualClock clock;
    Store store(dir.path(), QString(), {}, clock);
    const WeekId id = WeekId::of(kMonday);
    for (Day &d : store.week(id).days)
        fillDay(d, 30, 5);
    store.changed(id);
    store.save();
    for (auto _ : state) {
        // Drops Monday's week from the cache each iteration, so the week() after it reads from the
        // file again.
        store.wrote({isoDate(kMonday)});
        benchmark::DoNotOptimize(&store.week(id));
    }
}
BENCHMARK(ColdWeekRead)->Unit(benchmark::kMicrosecond);

// A year of journal (365 days, ~40 rows a day) loaded through weeks() and week().
void LoadYear(benchmark::State &state)
{
    QTemporaryDir dir;
    ManualClock clock;
    {
        // This Store is scoped so it is gone before timing starts. Each iteration then opens a
        // fresh Store on the saved file.
        Store store(dir.path(), QString(), {}, clock);
        for (int i = 0; i < 365; ++i) {
            // Offset 364 lands on 2026-01-05, so the journal crosses into the next year. changed()
            // runs once per day, naming each week up to seven times.
            Day &d = store.day(kMonday.addDays(i));
            fillDay(d, 25, 4);
            store.changed(WeekId::of(d.date));
        }
        store.save();
    }
    for (auto _ : state) {
        Store store(dir.path(), QString(), {}, clock);
        qsizetype days = 0;
        for (const WeekId &id : store.weeks())
            days += store.week(id).days.size();
        // Fewer than 365 means some saved days were not read back.
        if (days < 365)
            state.SkipWithError("weeks missing");
    }
}
BENCHMARK(LoadYear)->Unit(benchmark::kMillisecond);

// 10 000 pulled rows (outline rows spread over a year) applied in one page set.
void Pull(benchmark::State &state)
{
    constexpr int kRows = 10000;
    std::vector<Json> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        rows.push_back(Json{{"table", "items"},
                            {"id", ulid().toStdString()},
                            {"date", isoDate(kMonday.addDays(i % 365)).toStdString()},
                            {"sort", "V"},
                            {"depth", 0},
                            {"text", "pulled to-do"},
                            {"done", i % 2},
                            {"note", 0},
                            {"hlc", Hlc::format(1'900'000'000'000 + i, 0, QStringLiteral("remote0000")).toStdString()},
                            {"deleted", 0}});
    std::vector<std::vector<Json>> pages;
    // Cuts the rows into pages of Db::kBatch, and min trims the last page. For example, a batch of
    // 1000 would give 10 full pages.
    for (size_t at = 0; at < rows.size(); at += Db::kBatch)
        pages.emplace_back(rows.begin() + at, rows.begin() + std::min(rows.size(), at + Db::kBatch));
    for (auto _ : state) {
        // Only the pull loop is timed. The directory, the Store and the Monday week it loads are
        // made with timing paused.
        state.PauseTiming();
        auto dir = std::make_unique<QTemporaryDir>();
        ManualClock clock;
        auto store = std::make_unique<Store>(state.range(0) ? dir->path() : QString(), QString(), Store::FirstRun{}, clock);
        store->week(WeekId::of(kMonday));
        state.ResumeTiming();
        for (const auto &page : pages)
            store->db().pull(page);
        state.PauseTiming();
        // The Store goes before the directory that holds its file.
        store.reset();
        dir.reset();
        state.ResumeTiming();
    }
    // Rows are the items here, so the rate reads as rows per second: 10 000 per iteration.
    state.SetItemsProcessed(state.iterations() * kRows);
}
// Arg 1: on a database file; arg 0: in memory.
BENCHMARK(Pull)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
