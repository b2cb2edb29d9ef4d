// A paste of 100,000 lines into a to-do row of the week page, as a person
// does it in the main window: Ctrl+V in the row's field, the clipboard read,
// the rows made, built and laid out. Then keys typed into the row after it,
// and the first save of those rows. Counters, in ms of the UI thread
// (bench::BusyWatch, wall time):
//   paste_longest_ms  the longest stretch from the key to the loop at rest
//   paste_own_ms      the same without the stretches in which the first save wrote rows
//   paste_all_ms      from the key to the last of the paste's work: every row shown
//   save_longest_ms   the longest stretch of the first save (its parts, and while
//                     their commit is made), run as the app runs it: 600 ms after
//                     the paste, on the system clock
//   key_p50_ms/p99    UI-thread CPU of one key after the paste and the pause after
//                     it: its frame, the Store's notify and the page's rebuild, the save
//   undo_longest_ms   after the save, Ctrl+Z takes the paste back: the longest stretch
//                     from the key until the save has deleted every row
//   redo_longest_ms   then Ctrl+Shift+Z puts it back: the same until it is saved again
//
// The row pasted into is saved before the paste, as a row the person typed earlier.
//
// Then the week page opened on a day that holds those rows, read from the
// database as after a restart:
//   open_ms           from making the page to the end of its first stretch: shown
//   open_longest_ms   the longest stretch until every row is built
//   open_all_ms       from making the page to the last of that work
//   open_cached_ms, open_cached_longest_ms
//                     the same, opened again with the day in the Store's cache
//   first_key_ms      then a key typed into the day's first row: the first edit of
//                     the week, wall time of its key event (first_key_cpu_ms: thread CPU)
//
// ReadDayOfManyRows: Store::day() alone on such a day, from a freshly opened
// Store: the time per iteration, and the least wall time and thread CPU of them.
#include "bench_support.h"
#include "core/json.h"
#include "journal/store/store.h"
#include "planner/outline/outline.h"
#include "planner/week/week_day_card.h"
#include "planner/week/week_view.h"
#include "shell/page_area.h"
#include "smoke.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>

using namespace ovrin;

namespace {

// The rows of a paste, or few in a smoke run.
const int kLines = bench::smokeRun() ? 2000 : 100000;

const QDate kPasteDay(2026, 12, 16);

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void runLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void PasteManyRows(benchmark::State &state)
{
    const int lines = int(state.range(0));
    QTemporaryDir dir;
    // The program's own clock: the parts of long work wait on it, and a clock
    // moved by hand in steps gives the loop no real wait between them.
    Clock &clock = Clock::system();
    Store store(dir.path(), QString(), Store::FirstRun{}, clock);
    bench::PageServices services(store, clock, {Screen::week, kPasteDay, Layer::todos});
    ShellSlots::PageMakerMap makers;
    makers[Screen::week] = [](ShellContext &c) -> Page * { return new WeekView(c); };
    QWidget window;
    window.resize(1280, 860);
    auto *area = new PageArea(services.context, makers, &window);
    area->resize(window.size());
    QObject::connect(&store, &Notifier::changed, area, [area] { area->refresh(); });
    window.show();
    store.day(kPasteDay).items.append(Item(QStringLiteral("first")));
    store.changed(WeekId::of(kPasteDay));
    area->refresh();
    runLoop(int(Store::kSaveMs) + 200);

    Outline *outline = static_cast<WeekView *>(area->page())->dayCard()->outline();
    const int target = store.day(kPasteDay).items[0].id;
    outline->state().focus(target);
    runLoop(50);
    RowField *field = outline->fieldOf(target);
    if (!field) {
        state.SkipWithError("the row has no field");
        return;
    }
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("pasted line %1 with a few words\n").arg(i);
    QGuiApplication::clipboard()->setText(text);

    bench::BusyWatch watch;
    double paste = 0, pasteAll = 0, save = 0, undo = 0, redo = 0;
    std::vector<double> keys;
    // What tells the work is done must cost nothing, as it runs inside the stretches.
    // The save starts 600 ms after the paste lands, maybe while its rows are
    // still being built: a stretch that began or ended with the save's transaction
    // open or its commit still on the journal's thread, or in which rows were
    // committed, is the save's.
    quint64 writtenAtBegin = 0;
    bool savingAtBegin = false;
    const auto saving = [&] { return store.db().transactionOpen() || store.db().asideBusy(); };
    watch.onBegin = [&] {
        writtenAtBegin = store.rowsWritten();
        savingAtBegin = saving();
    };
    // ROWS_PASTE_STRETCHES=MS names each stretch that long or longer, in ms
    // of the monotonic clock, to find it in a profile recorded on that clock.
    const double named = qEnvironmentVariableIntValue("ROWS_PASTE_STRETCHES");
    double own = 0;
    watch.onEnd = [&](double from, double to) {
        if (store.rowsWritten() != writtenAtBegin || savingAtBegin || saving())
            save = std::max(save, to - from);
        else if (paste == 0)
            own = std::max(own, to - from);
        if (named > 0 && to - from >= named)
            fprintf(stderr, "stretch %.3f..%.3f s: %.1f ms\n", from / 1e3, to / 1e3, to - from);
    };
    for (auto _ : state) {
        const quint64 rowsBefore = store.rowsWritten();
        watch.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
        QApplication::sendEvent(field, &press);
        watch.settle(500, 60000, [&] {
            return store.day(kPasteDay).items.size() != lines + 1 ||
                   outline->state().builtLimit() != OutlineState::everyRow;
        });
        paste = watch.longest();
        pasteAll = watch.idleAfter();
        if (store.day(kPasteDay).items.size() != lines + 1) {
            state.SkipWithError("the paste did not make the rows");
            return;
        }
        // The rest of the first save.
        watch.start();
        watch.settle(300, 60000, [&] { return store.rowsWritten() - rowsBefore < quint64(lines); });
        watch.onBegin = nullptr;
        watch.onEnd = nullptr;
        if (store.rowsWritten() - rowsBefore < quint64(lines)) {
            state.SkipWithError("the first save did not write the rows");
            return;
        }
        // Ctrl+Z takes the paste back and Ctrl+Shift+Z puts it back, each saved.
        const auto step = [&](bool again) {
            const quint64 before = store.rowsWritten();
            const int id = store.day(kPasteDay).items.back().id;
            outline->state().focus(id);
            runLoop(50);
            RowField *in = outline->fieldOf(id);
            if (!in)
                return -1.0;
            watch.start();
            QKeyEvent z(QEvent::KeyPress, Qt::Key_Z, again ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
            QApplication::sendEvent(in, &z);
            watch.settle(300, 60000, [&] { return store.rowsWritten() - before < quint64(lines); });
            return store.rowsWritten() - before < quint64(lines) ? -1.0 : watch.longest();
        };
        undo = step(false);
        const bool undone = store.day(kPasteDay).items.size() == 1;
        redo = step(true);
        if (undo < 0 || redo < 0 || !undone || store.day(kPasteDay).items.size() != lines + 1) {
            state.SkipWithError("the undo or its redo did not reach the rows");
            return;
        }
        // The caret is in the last pasted row: type there.
        const int last = store.day(kPasteDay).items.back().id;
        outline->state().focus(last);
        runLoop(50);
        RowField *typed = outline->fieldOf(last);
        if (!typed) {
            state.SkipWithError("the last pasted row has no field");
            return;
        }
        bool insert = true;
        for (int k = 0; k < (bench::smokeRun() ? 2 : 40); ++k) {
            const double start = threadCpuMs();
            bench::typeKey(typed, insert);
            runLoop(20);
            // The pause after it: the Store notifies, the page rebuilds, the week is saved.
            runLoop(int(Store::kSaveMs) + 40);
            keys.push_back(threadCpuMs() - start);
            insert = !insert;
        }
    }
    state.counters["paste_longest_ms"] = paste;
    state.counters["paste_own_ms"] = own;
    state.counters["paste_all_ms"] = pasteAll;
    state.counters["save_longest_ms"] = save;
    state.counters["undo_longest_ms"] = undo;
    state.counters["redo_longest_ms"] = redo;
    std::sort(keys.begin(), keys.end());
    state.counters["key_p50_ms"] = keys[keys.size() / 2];
    state.counters["key_p99_ms"] = keys[std::min(keys.size() - 1, keys.size() * 99 / 100)];
}
BENCHMARK(PasteManyRows)->Arg(kLines)->Iterations(bench::runs(1))->Unit(benchmark::kMillisecond);

// A journal in `dir` whose paste day holds `lines` rows.
void writeDayOfManyRows(const QString &dir, int lines, Clock &clock)
{
    Store writer(dir, QString(), Store::FirstRun{}, clock);
    QList<Item> &items = writer.day(kPasteDay).items;
    for (int i = 0; i < lines; ++i)
        items.append(Item(QStringLiteral("pasted line %1 with a few words").arg(i)));
    writer.changed(WeekId::of(kPasteDay));
    writer.save();
}

void ReadDayOfManyRows(benchmark::State &state)
{
    const int lines = int(state.range(0));
    QTemporaryDir dir;
    Clock &clock = Clock::system();
    writeDayOfManyRows(dir.path(), lines, clock);
    double fastest = 1e9, leastCpu = 1e9;
    for (auto _ : state) {
        Store store(dir.path(), QString(), Store::FirstRun{}, clock);
        QElapsedTimer took;
        took.start();
        const double cpu = threadCpuMs();
        const qsizetype read = store.day(kPasteDay).items.size();
        leastCpu = std::min(leastCpu, threadCpuMs() - cpu);
        const double wall = double(took.nsecsElapsed()) / 1e6;
        fastest = std::min(fastest, wall);
        state.SetIterationTime(wall / 1e3);
        if (read != lines) {
            state.SkipWithError("the day did not hold the rows");
            return;
        }
    }
    // On a shared machine the least is the figure that compares.
    state.counters["read_min_ms"] = fastest;
    state.counters["read_cpu_min_ms"] = leastCpu;
}
BENCHMARK(ReadDayOfManyRows)->Arg(kLines)->Iterations(bench::runs(7))->UseManualTime()->Unit(benchmark::kMillisecond);

void OpenWeekOfManyRows(benchmark::State &state)
{
    const int lines = int(state.range(0));
    QTemporaryDir dir;
    Clock &clock = Clock::system();
    writeDayOfManyRows(dir.path(), lines, clock);
    Store store(dir.path(), QString(), Store::FirstRun{}, clock);
    bench::PageServices services(store, clock, {Screen::week, kPasteDay, Layer::todos});
    ShellSlots::PageMakerMap makers;
    makers[Screen::week] = [](ShellContext &c) -> Page * { return new WeekView(c); };
    QWidget window;
    window.resize(1280, 860);
    window.show();
    runLoop(100);

    bench::BusyWatch watch;
    // Opens the page; its figures, and false when it does not show the rows.
    struct Opened
    {
        double shown = -1, longest = 0, all = 0;
    };
    double firstKey = -1, firstKeyCpu = -1;
    const auto open = [&](Opened &out, bool typeKey) {
        QElapsedTimer since;
        watch.onEnd = [&](double, double) {
            if (out.shown < 0)
                out.shown = double(since.nsecsElapsed()) / 1e6;
        };
        watch.start();
        since.start();
        auto area = std::make_unique<PageArea>(services.context, makers, &window);
        area->resize(window.size());
        area->QWidget::show();
        watch.settle(500, 60000, [&] {
            auto *week = static_cast<WeekView *>(area->page());
            return !week || week->dayCard()->outline()->state().builtLimit() != OutlineState::everyRow;
        });
        watch.onEnd = nullptr;
        out.longest = watch.longest();
        out.all = watch.idleAfter();
        if (!area->page() || store.day(kPasteDay).items.size() != lines)
            return false;
        if (!typeKey)
            return true;
        Outline *outline = static_cast<WeekView *>(area->page())->dayCard()->outline();
        const int target = store.day(kPasteDay).items[0].id;
        outline->state().focus(target);
        runLoop(50);
        RowField *field = outline->fieldOf(target);
        if (!field)
            return false;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QElapsedTimer took;
        took.start();
        const double cpu = threadCpuMs();
        QApplication::sendEvent(field, &press);
        firstKeyCpu = threadCpuMs() - cpu;
        firstKey = double(took.nsecsElapsed()) / 1e6;
        return true;
    };
    Opened cold, warm;
    for (auto _ : state) {
        // Read from the database, then again with the day in the Store's cache.
        if (!open(cold, false) || !open(warm, true)) {
            state.SkipWithError("the week page did not open on the rows");
            return;
        }
    }
    state.counters["open_ms"] = cold.shown;
    state.counters["open_longest_ms"] = cold.longest;
    state.counters["open_all_ms"] = cold.all;
    state.counters["open_cached_ms"] = warm.shown;
    state.counters["open_cached_longest_ms"] = warm.longest;
    state.counters["first_key_ms"] = firstKey;
    state.counters["first_key_cpu_ms"] = firstKeyCpu;
}
BENCHMARK(OpenWeekOfManyRows)->Arg(kLines)->Iterations(bench::runs(1))->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv, true);
}
