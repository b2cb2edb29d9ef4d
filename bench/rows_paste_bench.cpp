// A paste of 100,000 lines into a to-do row of the week page, as a person
// does it in the main window: Ctrl+V in the row's field, the clipboard read,
// the rows made, built and laid out. Then keys typed into the row after it,
// and the first save of those rows. Counters, in ms of the UI thread
// (bench::BusyWatch, wall time):
//   paste_longest_ms  the longest stretch from the key to the loop at rest
//   save_longest_ms   the longest stretch of the first save, run as the app runs it
//   key_p50_ms/p99    UI-thread CPU of one key after the paste and the pause after
//                     it: its frame, the Store's notify and the page's rebuild, the save
#include "bench_support.h"
#include "core/json.h"
#include "journal/store.h"
#include "planner/outline/outline.h"
#include "planner/week/week_day_card.h"
#include "planner/week/week_view.h"
#include "shell/page_area.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <ctime>

using namespace ovrin;

namespace {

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
    ManualClock clock(QDateTime(kPasteDay, QTime(9, 0)));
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
    runLoop(300);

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
    double paste = 0, save = 0;
    std::vector<double> keys;
    for (auto _ : state) {
        watch.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
        QApplication::sendEvent(field, &press);
        watch.settle(500, 60000);
        paste = watch.longest();
        if (store.day(kPasteDay).items.size() != lines + 1) {
            state.SkipWithError("the paste did not make the rows");
            return;
        }
        // The first save, as the Store's timer runs it after the pause. Its slices
        // wait on the Store's clock, which keeps to real time while they run; what
        // tells the save is done must cost nothing, as it runs inside the stretches.
        const quint64 rowsBefore = store.rowsWritten();
        QTimer pace;
        pace.setTimerType(Qt::PreciseTimer);
        QObject::connect(&pace, &QTimer::timeout, [&clock] { clock.advance(1); });
        watch.start();
        clock.advance(Store::kSaveMs);
        pace.start(1);
        watch.settle(300, 60000, [&] { return store.rowsWritten() - rowsBefore < quint64(lines); });
        pace.stop();
        save = watch.longest();
        if (store.rowsWritten() - rowsBefore < quint64(lines)) {
            state.SkipWithError("the first save did not write the rows");
            return;
        }
        // The caret is in the last pasted row: type there.
        const int last = store.day(kPasteDay).items.back().id;
        runLoop(50);
        RowField *typed = outline->fieldOf(last);
        if (!typed) {
            state.SkipWithError("the last pasted row has no field");
            return;
        }
        bool insert = true;
        for (int k = 0; k < 40; ++k) {
            const double start = threadCpuMs();
            bench::typeKey(typed, insert);
            runLoop(20);
            // The pause after it: the Store notifies, the page rebuilds, the week is saved.
            clock.advance(Store::kSaveMs);
            runLoop(20);
            keys.push_back(threadCpuMs() - start);
            insert = !insert;
        }
    }
    state.counters["paste_longest_ms"] = paste;
    state.counters["save_longest_ms"] = save;
    std::sort(keys.begin(), keys.end());
    state.counters["key_p50_ms"] = keys[keys.size() / 2];
    state.counters["key_p99_ms"] = keys[std::min(keys.size() - 1, keys.size() * 99 / 100)];
}
BENCHMARK(PasteManyRows)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv, true);
}
