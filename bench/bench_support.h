#pragma once

// What the benchmarks that lay out and paint widgets share.

#include "shell/nav.h"
#include "shell/shell_slots.h"
#include "busy_watch.h"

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

// Points the program's data, settings and home at `home`, with settings of
// someone past onboarding who reads English, and no start page asked for: the
// program then starts as a person's does, on a journal of the bench's own.
void startsIn(const QTemporaryDir &home);

// One key into a row field: an "x", or a Backspace that takes it out again.
void typeKey(QWidget *field, bool insert);
// Whether one more key typed into the field changes `text`: the keys reach the item.
bool keyReaches(QWidget *field, const std::function<QString()> &text);

// The median and the 99th percentile of the timings, as counters in ms.
void reportPercentiles(benchmark::State &state, std::vector<double> &ms);

// The heap in use, in MB.
double heapMb();

// The program's main: the benchmarks run in an offscreen QApplication, with
// the app's own fonts when the figures depend on text layout.
int runBenchmarks(int argc, char **argv, bool appFonts = false);

} // namespace bench
} // namespace ovrin
