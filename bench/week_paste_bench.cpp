// A hundred pastes of 100 KB into the week note of the running main window, on
// a journal of its own: each paste, then the time after it (the argument, in
// ms: 400 saves every few pastes, 1000 after each) in which the field, the
// page and the save do what follows it.
//
// Counters, all of the UI thread: `stretch_p50_ms`/`stretch_max_ms`, the
// longest busy stretch of a paste and the time after it (its median over the
// hundred, and the highest); `first10_ms`/`last10_ms`, the median of that
// stretch over the first and the last ten pastes, so that work growing with
// the text shows; `cpu_p50_ms`/`cpu_max_ms`, the CPU of a paste and the time
// after it.

#include "app_slots.h"
#include "bench_support.h"
#include "busy_watch.h"
#include "journal/store/store.h"
#include "planner/week/week_note.h"
#include "planner/week/week_view.h"
#include "shell/main_window.h"
#include "shell/page_area.h"
#include "shell/startup.h"
#include "smoke.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

using namespace ovrin;

namespace {

double uiCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void WeekNotePastes(benchmark::State &state)
{
    const int gapMs = int(state.range(0));
    QTemporaryDir home;
    bench::startsIn(home);
    QString piece;
    for (int i = 0; piece.size() < 100'000; ++i)
        piece += QStringLiteral("call the garage about the brakes, line %1\n").arg(i);
    piece.truncate(100'000);

    bench::BusyWatch watch;
    // WEEK_PASTE_STRETCHES=MS names each stretch that long or longer, in ms
    // of the monotonic clock, to find it in a profile recorded on that clock.
    const double named = qEnvironmentVariableIntValue("WEEK_PASTE_STRETCHES");
    if (named > 0)
        watch.onEnd = [named](double from, double to) {
            if (to - from >= named)
                fprintf(stderr, "stretch %.3f..%.3f s: %.1f ms\n", from / 1e3, to / 1e3, to - from);
        };
    std::vector<double> stretch, cpu;
    bool reached = false;
    for (auto _ : state) {
        auto root = std::make_unique<RootView>();
        root->resize(1280, 860);
        root->start(appSlots(), Clock::system());
        root->show();
        root->activateWindow();
        waitMs(500);
        root->services().nav->go(Screen::week, QDate::currentDate());
        waitMs(500);
        auto *week = dynamic_cast<WeekView *>(root->app()->shell()->pageArea()->page());
        if (!week) {
            state.SkipWithError("the week page did not open");
            break;
        }
        QWidget *field = week->note()->field();
        field->setFocus();
        QApplication::clipboard()->setText(piece);
        watch.settle(300, 10000);
        for (int i = 0; i < 100; ++i) {
            const double from = uiCpuMs();
            watch.start();
            QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
            QApplication::sendEvent(week->note()->field(), &paste);
            waitMs(gapMs);
            stretch.push_back(watch.longest());
            cpu.push_back(uiCpuMs() - from);
            if (qEnvironmentVariableIsSet("WEEK_PASTE_EACH"))
                fprintf(stderr, "paste %d: stretch %.1f ms, cpu %.1f ms\n", i, stretch.back(), cpu.back());
        }
        watch.settle(300, 30000);
        reached = week->note()->field()->toPlainText().size() >= 100 * piece.size();
        root.reset();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!watch.seen())
        state.SkipWithError("the event loop does not run on GLib: its waits are not seen");
    if (!reached)
        state.SkipWithError("the pastes did not reach the note");
    if (stretch.size() < 100)
        return;
    state.SetLabel(std::to_string(gapMs) + " ms apart");
    state.counters["first10_ms"] = median({stretch.begin(), stretch.begin() + 10});
    state.counters["last10_ms"] = median({stretch.end() - 10, stretch.end()});
    state.counters["stretch_p50_ms"] = median(stretch);
    state.counters["stretch_max_ms"] = *std::max_element(stretch.begin(), stretch.end());
    state.counters["cpu_p50_ms"] = median(cpu);
    state.counters["cpu_max_ms"] = *std::max_element(cpu.begin(), cpu.end());
}
BENCHMARK(WeekNotePastes)
    ->Apply([](benchmark::internal::Benchmark *b) {
        if (bench::smokeRun())
            b->Arg(10);
        else
            b->Arg(400)->Arg(1000);
    })
    ->Unit(benchmark::kMillisecond)->Iterations(bench::runs(1));

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv, true);
}
