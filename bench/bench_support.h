#pragma once

// What the benchmarks that lay out and paint widgets share.

#include "shell/nav.h"
#include "shell/shell_slots.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace ovrin {

class Settings;

namespace bench {

// What a page is given besides its Store: settings in a folder of their
// own, a Nav that starts at `start` and records nothing, and no sync.
struct PageServices
{
    PageServices(Store &store, Clock &clock, const Nav::Start &start);
    ~PageServices();

    QTemporaryDir settingsDir;
    std::unique_ptr<Settings> settings;
    Nav nav;
    SyncLink sync;
    ShellContext context;
};

// One key into a row field: an "x", or a Backspace that takes it out again.
void typeKey(QWidget *field, bool insert);
// Whether one more key typed into the field changes `text`: the keys reach the item.
bool keyReaches(QWidget *field, const std::function<QString()> &text);

// The median and the 99th percentile of the timings, as counters in ms.
void reportPercentiles(benchmark::State &state, std::vector<double> &ms);

// The heap in use, in MB.
double heapMb();

// The UI thread's busy stretches as a person feels them: each from the return
// of one of the event loop's blocking waits (a poll with a timeout) to the
// start of the next. The waits are seen through the poll function of the main
// thread's GLib context, which Qt's event loop runs on.
class BusyWatch
{
public:
    BusyWatch();
    ~BusyWatch();
    BusyWatch(const BusyWatch &) = delete;
    BusyWatch &operator=(const BusyWatch &) = delete;

    // A stretch starts now: the action runs before the loop does.
    void start();
    // Runs the event loop until it has been idle for `quietMs` (busy for less
    // than a twentieth of it: a caret's blink is no work) and `working` says
    // no more work waits, or for `mostMs` at most.
    void settle(int quietMs = 300, int mostMs = 30000, const std::function<bool()> &working = {});
    // The longest stretch since start(), in ms.
    double longest() const { return most; }
    // From start() to the end of the last stretch before the loop fell idle, in ms.
    double idleAfter() const { return lastWork - started; }
    // Whether the event loop runs on GLib, where its waits are seen.
    bool seen() const { return onGlib; }

    // Told as each stretch begins, and as it ends with its start and end in
    // ms of the monotonic clock.
    std::function<void()> onBegin;
    std::function<void(double from, double to)> onEnd;

private:
    static int waited(void *fds, unsigned count, int timeout);
    void begin();
    void end();

    void *poll = nullptr;
    bool onGlib = false;
    bool busy = false;
    double started = 0;
    double from = 0;
    double most = 0;
    double lastWork = 0;
    std::vector<std::pair<double, double>> stretches; // since start(), from and to
};

// The program's main: the benchmarks run in an offscreen QApplication, with
// the app's own fonts when the figures depend on text layout.
int runBenchmarks(int argc, char **argv, bool appFonts = false);

} // namespace bench
} // namespace ovrin
