// Start-up and one change on journals of 1, 5 and 20 years, beside an empty one: the
// work should not grow with the journal. Start-up is opening the database, the
// sidebar's streak and the week on screen; one change is a keystroke in today's
// outline, its save and the streak again. RSS after start is taken in a process of
// its own per journal (this program run with --rss DIR).
#include "journal_gen.h"

#include "journal/store/stats.h"
#include "journal/store/store.h"
#include "smoke.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>

using namespace ovrin;

namespace {

// Every journal ends on this day, a Wednesday, and the clock stands on it, so each
// size starts with the same week on screen and changes the same day.
const QDate kToday(2025, 12, 31);

QDate firstOf(int years)
{
    return kToday.addDays(1).addYears(-years);
}

struct Opened
{
    ManualClock clock;
    Store store;
    Streak shown;

    explicit Opened(const QString &dir)
        : clock(QDateTime(kToday, QTime(12, 0))), store(dir, QString(), {}, clock)
    {
        shown = streak(store, clock);
        benchmark::DoNotOptimize(store.week(WeekId::of(kToday)));
    }
};

// The journals are written once into the temp folder and reused by later runs.
QString journal(int years)
{
    static std::map<int, QString> made;
    if (const auto it = made.find(years); it != made.end())
        return it->second;
    const QString dir = QDir::temp().filePath(QStringLiteral("ovrin-scale-bench/%1y").arg(years));
    if (!QFile::exists(QDir(dir).filePath(QStringLiteral("ovrin.db")))) {
        if (years)
            bench::writeJournal(dir, {.first = firstOf(years), .years = years});
        else
            Opened{dir};
    }
    return made[years] = dir;
}

void StartUp(benchmark::State &state)
{
    const int years = int(state.range(0));
    const QString dir = journal(years);
    for (auto _ : state) {
        auto opened = std::make_unique<Opened>(dir);
        benchmark::DoNotOptimize(opened->shown);
        state.PauseTiming();
        opened.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(StartUp)->Arg(0)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Arg 1 types into today's training instead, which changes a day the streak counts.
void OneChange(benchmark::State &state)
{
    const int years = int(state.range(0));
    Opened opened(journal(years));
    const QDate today = kToday;
    Day &day = opened.store.day(today);
    if (day.items.isEmpty())
        day.items.append(Item(QStringLiteral("call the bank")));
    const QString training = day.training;
    int n = 0;
    for (auto _ : state) {
        if (state.range(1))
            day.training = ++n % 2 ? QStringLiteral("Rest") : training;
        else
            day.items[0].text += QChar(u'a' + n++ % 26);
        opened.store.typed(WeekId::of(today));
        opened.store.save();
        benchmark::DoNotOptimize(streak(opened.store, opened.clock));
    }
}
BENCHMARK(OneChange)
    ->ArgsProduct({{1, 5, 20}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

void RssAfterStart(benchmark::State &state)
{
    const int years = int(state.range(0));
    const QString dir = journal(years);
    const QByteArray command =
        QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toLocal8Bit() + " --rss " + dir.toLocal8Bit();
    long kb = -1;
    for (auto _ : state) {
        FILE *child = popen(command.constData(), "r");
        if (!child || std::fscanf(child, "%ld", &kb) != 1)
            kb = -1;
        if (child)
            pclose(child);
    }
    if (kb < 0)
        state.SkipWithError("the measuring process gave no figure");
    state.counters["rss_MB"] = double(kb) / 1024;
}
BENCHMARK(RssAfterStart)->Arg(0)->Arg(1)->Arg(5)->Arg(20)->Iterations(bench::runs(1))->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--rss") == 0) {
        Opened opened(QString::fromLocal8Bit(argv[2]));
        std::printf("%ld\n", bench::rssKb());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
