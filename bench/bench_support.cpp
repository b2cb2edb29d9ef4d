/*
 * Shared helpers for the widget benchmarks. PageServices gives a page private settings in a
 * temporary folder, a Nav whose recorder ignores its argument, and a ShellContext tied to those
 * members. The key helpers send synthetic key presses straight to a widget. runBenchmarks sets up
 * the QApplication and then hands control to Google Benchmark. startsIn prepares the environment
 * and settings before the program starts.
 */
#include "bench_support.h"

#include "journal/settings/settings.h"
#include "kit/text/text_style.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <malloc.h>

namespace ovrin::bench {

// Members are built in declaration order, so settingsDir exists before its path is used, and
// context binds references to settings, nav and sync, which are already built.
PageServices::PageServices(Store &store, Clock &clock, const Nav::Start &start)
    : settings(Settings::at(settingsDir.filePath("settings.json"))), nav(clock, start, [](const QString &) {}),
      context{store, *settings, nav, sync}
{
}

PageServices::~PageServices() = default;

void typeKey(QWidget *field, bool insert)
{
    QKeyEvent key(QEvent::KeyPress, insert ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier,
                  insert ? QStringLiteral("x") : QString());
    QApplication::sendEvent(field, &key);
}

bool keyReaches(QWidget *field, const std::function<QString()> &text)
{
    const QString before = text();
    QKeyEvent probe(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
    QApplication::sendEvent(field, &probe);
    // The probe "y" stays in the field, so a changed text shows that the keys arrive.
    return text() != before;
}

void reportPercentiles(benchmark::State &state, std::vector<double> &ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    // With 15 timings the index is min(14, 14) = 14; with 200 it is min(199, 198) = 198.
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

double heapMb()
{
    const struct mallinfo2 m = mallinfo2();
    // uordblks counts the bytes in use in the arena; hblkhd counts the bytes in mmapped blocks.
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

int runBenchmarks(int argc, char **argv, bool appFonts)
{
    // Offscreen unless told otherwise: QT_QPA_PLATFORM=xcb paints into a real window on an X display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (appFonts)
        registerAppFonts();
    // Initialize strips its own flags from argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

void startsIn(const QTemporaryDir &home)
{
    const std::pair<const char *, QString> env[] = {
        {"PENDREL_DIR", home.filePath("data")},     {"APPDATA", home.filePath("appdata")},
        {"HOME", home.path()},                      {"XDG_CONFIG_HOME", home.filePath("config")},
        {"XDG_DATA_HOME", home.filePath("xdg")},
    };
    for (const auto &[name, value] : env)
        qputenv(name, value.toUtf8());
    for (const char *name : {"PENDREL_PAGE", "PENDREL_DATE", "PENDREL_LAYER", "PENDREL_POPOVER"})
        qunsetenv(name);
    // This path lies under the APPDATA set above, so the program reads these settings.
    auto settings = Settings::at(home.filePath("appdata/Pendrel/settings.json"));
    settings->onboarded = true;
    settings->language = QStringLiteral("en");
    settings->save();
}

} // namespace ovrin::bench
