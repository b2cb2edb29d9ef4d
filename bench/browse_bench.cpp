// Browsing journals of 1 and 20 years as a person does, each step taken as the shell
// takes it: the date moves, the Store is trimmed, the page rebuilds, and the event loop
// runs until the page's motion has settled, painting every frame into an offscreen
// window. Figures are process CPU per step (p50, p99), the heap one cached week holds,
// and the memory after a whole browse: every page once, the year page through twenty
// years, the month page back 60 months and the week page back 100 weeks (or every
// week of the journal), then the same walks a second time, which should add nothing.
// That one is taken in a process of its own per journal (this program run with
// --browse DIR WEEKS).
#include "bench_support.h"
#include "core/json.h"
#include "journal/store/stats.h"
#include "journal/store/store.h"
#include "journal_gen.h"
#include "kit/text/text_style.h"
#include "kit/theme.h"
#include "pages/food/food_view.h"
#include "pages/training/training_view.h"
#include "pages/trends/trends_view.h"
#include "planner/month/month_model.h"
#include "planner/month/month_view.h"
#include "planner/outline/outline.h"
#include "planner/week/week_day_card.h"
#include "planner/week/week_view.h"
#include "planner/year/year_stats.h"
#include "planner/year/year_view.h"
#include "shell/page_area.h"
#include "shell/shortcuts.h"
#include "smoke.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <memory>

using namespace ovrin;

namespace {

constexpr int kLastYear = 2026;
const QDate kToday(kLastYear, 12, 16);
// Longer than any page's motion (the week's bars spring for 350 ms).
constexpr int kSettleMs = 450;
// A person's pace: what a page draws in idle time after its motion is done by the next key.
constexpr int kStallSettleMs = 800;

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double wallMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The shell's page area in a window, as the main window holds it: one page at a time
// in its scroll view, made anew when the screen changes and rebuilt when the date does.
class Browser
{
public:
    explicit Browser(const QString &dir)
        : clock(QDateTime(kToday, QTime(9, 0))), store(dir, QString(), Store::FirstRun{}, clock),
          services(store, clock, {Screen::week, kToday, Layer::todos})
    {
        makers[Screen::week] = [](ShellContext &c) -> Page * { return new WeekView(c); };
        makers[Screen::month] = [this](ShellContext &c) -> Page * { return new MonthView(c, days); };
        makers[Screen::year] = [this](ShellContext &c) -> Page * { return new YearView(c, years); };
        makers[Screen::trends] = [](ShellContext &c) -> Page * { return new TrendsView(c); };
        makers[Screen::training] = [](ShellContext &c) -> Page * { return new TrainingView(c); };
        makers[Screen::food] = [](ShellContext &c) -> Page * { return new FoodView(c); };
        QPalette look = window.palette();
        look.setColor(QPalette::Window, palette::paper);
        window.setPalette(look);
        window.setAutoFillBackground(true);
        window.resize(1280, 860);
        area = new PageArea(services.context, makers, &window);
        area->resize(window.size());
        window.show();
    }

    Store &journal() { return store; }
    ManualClock &time() { return clock; }
    QDate date() const { return services.nav.date(); }
    Page *current() const { return area->page(); }
    // What the shell does when the Store notifies: the sidebar's streak and the page.
    void rebuild()
    {
        benchmark::DoNotOptimize(streak(store, clock));
        area->refresh();
    }

    void go(Screen screen, int settleMs)
    {
        services.nav.go(screen, kToday);
        store.trim();
        area->refresh();
        settle(settleMs);
    }

    // The process CPU the step took, in ms.
    double step(const QDate &to, int settleMs)
    {
        const double start = cpuMs();
        services.nav.setDate(to);
        // As the shell does: a trim that dropped weeks notifies, and the page rebuilds once.
        store.trim();
        area->refresh();
        settle(settleMs);
        return cpuMs() - start;
    }

    QWidget &top() { return window; }

    void settle(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

private:
    ManualClock clock;
    Store store;
    bench::PageServices services;
    YearStatsCache years;
    DayParseCache days;
    ShellSlots::PageMakerMap makers;
    QWidget window;
    PageArea *area = nullptr;
};

const Screen kWalks[] = {Screen::week, Screen::month, Screen::year, Screen::trends, Screen::food, Screen::training};

// One step back, as Ctrl+[ takes it.
QDate back(const QDate &d, Screen screen)
{
    return stepDate(screen, d, -1, kToday);
}

// range(0): years of journal; range(1): the walk.
void PageStep(benchmark::State &state)
{
    const Screen screen = kWalks[state.range(1)];
    Browser browser(bench::journalFolder(int(state.range(0)), kLastYear));
    browser.go(screen, kSettleMs);
    std::vector<double> ms;
    for (auto _ : state)
        ms.push_back(browser.step(back(browser.date(), screen), kSettleMs));
    bench::reportPercentiles(state, ms);
    state.SetLabel(screenName(screen).toStdString());
}
BENCHMARK(PageStep)
    ->ArgsProduct({{1, 20}, {0, 1, 2, 3, 4, 5}})
    ->Iterations(bench::runs(15))
    ->Unit(benchmark::kMillisecond);

// How long the UI thread does not answer during one step: its busy stretches, each
// from the return of one of the event loop's blocking waits (a poll with a timeout;
// or the key) to the start of the next, as a person feels them in the window
// (bench::BusyWatch), with the frames of the step's motion among them.
class Stretches : public QObject
{
public:
    explicit Stretches(QWidget &window)
    {
        watch.onBegin = [this] { startCpu = threadCpuMs(); };
        watch.onEnd = [this](double from, double to) { ended(from, to); };
        window.installEventFilter(this);
    }

    struct Step
    {
        double longest = 0;    // ms, wall: the longest stretch
        double longestCpu = 0; // ms of the UI thread's CPU within that stretch
        double firstFrame = 0; // ms, wall: from the key to the end of the stretch that flushed the first frame
        double laterFrame = 0; // ms, wall: the longest stretch after that one
        double laterCpu = 0;   // ms of the UI thread's CPU in all stretches after that one
    };

    // The key: a stretch starts now, while the step's own work runs before the loop.
    void key()
    {
        step = {};
        keyAt = wallMs();
        framed = false;
        flushing = false;
        watch.start();
    }
    Step taken() const { return step; }
    // Whether the loop's waits are seen: false when it does not run on GLib.
    bool seen() const { return watch.seen(); }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Qt flushes the window's dirty areas on an update request to its top level.
        if (e->type() == QEvent::UpdateRequest)
            flushing = true;
        return false;
    }

private:
    void ended(double from, double to)
    {
        const double ms = to - from;
        if (ms > step.longest) {
            step.longest = ms;
            step.longestCpu = threadCpuMs() - startCpu;
        }
        if (framed) {
            step.laterFrame = std::max(step.laterFrame, ms);
            step.laterCpu += threadCpuMs() - startCpu;
        } else if (flushing) {
            framed = true;
            step.firstFrame = wallMs() - keyAt;
        }
    }

    bench::BusyWatch watch;
    bool framed = false;
    bool flushing = false;
    double keyAt = 0;
    double startCpu = 0;
    Step step;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The longest stall of a step, a key every 0.8 s back and forth between the present period and the one
// before it, so that on either journal every step lands on a period that holds data.
// Counters: the medians of the longest busy stretch (wall and its thread CPU), of the
// time from the key to the first frame, and of the longest frame of the motion after it;
// and the UI thread's CPU in all the motion's frames after the first.
// range(0): years of journal; range(1): the walk.
void StepStall(benchmark::State &state)
{
    const Screen screen = kWalks[state.range(1)];
    Browser browser(bench::journalFolder(int(state.range(0)), kLastYear));
    browser.go(screen, kStallSettleMs);
    Stretches stretches(browser.top());
    std::vector<double> longest, cpu, first, later, laterCpu;
    bool backward = true;
    for (auto _ : state) {
        const QDate to = stepDate(screen, browser.date(), backward ? -1 : 1, kToday);
        backward = !backward;
        stretches.key();
        browser.step(to, kStallSettleMs);
        if (!stretches.seen()) {
            state.SkipWithError("the event loop does not run on GLib: no waits seen");
            return;
        }
        const Stretches::Step s = stretches.taken();
        longest.push_back(s.longest);
        cpu.push_back(s.longestCpu);
        first.push_back(s.firstFrame);
        later.push_back(s.laterFrame);
        laterCpu.push_back(s.laterCpu);
    }
    state.counters["stall_ms"] = median(longest);
    state.counters["stall_max_ms"] = *std::max_element(longest.begin(), longest.end());
    state.counters["stall_cpu_ms"] = median(cpu);
    state.counters["first_frame_ms"] = median(first);
    state.counters["later_frame_ms"] = median(later);
    state.counters["later_max_ms"] = *std::max_element(later.begin(), later.end());
    state.counters["later_cpu_ms"] = median(laterCpu);
    state.SetLabel(screenName(screen).toStdString());
}
BENCHMARK(StepStall)
    ->ArgsProduct({{1, 20}, {0, 1, 2, 3, 4, 5}})
    ->Iterations(bench::runs(16))
    ->Unit(benchmark::kMillisecond);

// The week page on today, whose day holds `todos` to-dos, saved.
void openDayOf(Browser &browser, qsizetype todos)
{
    Store &store = browser.journal();
    Day &day = store.day(kToday);
    day.items.resize(std::min<qsizetype>(day.items.size(), todos));
    while (day.items.size() < todos)
        day.items.append(Item(QStringLiteral("to-do number %1 of the day, with a few words").arg(day.items.size())));
    store.changed(WeekId::of(kToday));
    store.save();
    browser.go(Screen::week, kSettleMs);
}

// The rebuild a keystroke brings 300 ms after the last key, when the Store notifies and
// the shell rebuilds the sidebar's streak and the week page. range(0): years of journal;
// range(1): to-dos of the day typed in. (The key itself is Keystroke in outline_bench,
// and TypingInTheWeekPage below.)
void RebuildAfterTyping(benchmark::State &state)
{
    Browser browser(bench::journalFolder(int(state.range(0)), kLastYear));
    openDayOf(browser, state.range(1));
    Store &store = browser.journal();
    const WeekId id = WeekId::of(kToday);
    Day &day = store.day(kToday);
    QObject::connect(&store, &Notifier::changed, [&browser] { browser.rebuild(); });
    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        day.items[0].text += QChar(u'a' + n++ % 26);
        store.typed(id);
        const double start = cpuMs();
        browser.time().advance(Store::kNotifyMs);
        browser.settle(kSettleMs);
        ms.push_back(cpuMs() - start);
        store.save();
    }
    bench::reportPercentiles(state, ms);
}
BENCHMARK(RebuildAfterTyping)
    ->ArgsProduct({{1, 20}, {8, 250}})
    ->Iterations(bench::runs(15))
    ->Unit(benchmark::kMillisecond);

// One key typed into the first to-do of the week page's day, with the event loop run
// until its frame is painted; the Store's notify (RebuildAfterTyping) is not reached,
// as its clock stands still. range(0): years of journal; range(1): to-dos of the day.
void TypingInTheWeekPage(benchmark::State &state)
{
    Browser browser(bench::journalFolder(int(state.range(0)), kLastYear));
    openDayOf(browser, state.range(1));
    Store &store = browser.journal();
    Outline *outline = static_cast<WeekView *>(browser.current())->dayCard()->outline();
    const int target = store.day(kToday).items[0].id;
    outline->state().focus(target, 10);
    browser.settle(50);
    RowField *field = outline->fieldOf(target);
    if (!field || !field->inputs().awake) {
        state.SkipWithError("the first row did not wake");
        return;
    }
    std::vector<double> ms;
    bool insert = true;
    for (auto _ : state) {
        const double start = cpuMs();
        bench::typeKey(field, insert);
        browser.settle(20);
        ms.push_back(cpuMs() - start);
        insert = !insert;
    }
    if (!bench::keyReaches(field, [&store] { return store.day(kToday).items[0].text; }))
        state.SkipWithError("the keys did not reach the row");
    bench::reportPercentiles(state, ms);
}
BENCHMARK(TypingInTheWeekPage)
    ->ArgsProduct({{1, 20}, {8, 250}})
    ->Iterations(bench::runs(60))
    ->Unit(benchmark::kMillisecond);

// The heap that 100 weeks read into the Store's cache hold, per week.
void CachedWeekHeap(benchmark::State &state)
{
    ManualClock clock(QDateTime(kToday, QTime(9, 0)));
    const QString dir = bench::journalFolder(int(state.range(0)), kLastYear);
    double kb = 0;
    for (auto _ : state) {
        Store store(dir, QString(), Store::FirstRun{}, clock);
        const QList<WeekId> weeks = store.weeks();
        store.week(weeks.last());
        const double before = bench::heapMb();
        for (qsizetype i = 0; i < 100; ++i)
            store.week(weeks[weeks.size() - 2 - i]);
        kb = (bench::heapMb() - before) * 1024.0 / 100;
    }
    state.counters["KB_per_week"] = kb;
}
BENCHMARK(CachedWeekHeap)->Arg(1)->Arg(20)->Iterations(bench::runs(1))->Unit(benchmark::kMillisecond);

// Memory after the whole browse and after walking it again, in a fresh process per
// journal. range(0): years of journal; range(1): weeks the week page steps back.
void BrowseMemory(benchmark::State &state)
{
    const QString dir = bench::journalFolder(int(state.range(0)), kLastYear);
    // A smoke run shows that the walk runs, not how far.
    const long weeks = bench::smokeRun() ? 5 : state.range(1);
    const QByteArray command = QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toLocal8Bit() + " --browse "
        + dir.toLocal8Bit() + ' ' + QByteArray::number(qlonglong(weeks));
    double start = -1, rss = -1, heap = -1, rssAgain = -1, heapAgain = -1;
    for (auto _ : state) {
        FILE *child = popen(command.constData(), "r");
        if (!child || std::fscanf(child, "%lf %lf %lf %lf %lf", &start, &rss, &heap, &rssAgain, &heapAgain) != 5)
            rss = -1;
        if (child)
            pclose(child);
    }
    if (rss < 0)
        state.SkipWithError("the browsing process gave no figure");
    state.counters["rss_start_MB"] = start;
    state.counters["rss_MB"] = rss;
    state.counters["heap_MB"] = heap;
    state.counters["rss_again_MB"] = rssAgain;
    state.counters["heap_again_MB"] = heapAgain;
}
BENCHMARK(BrowseMemory)
    ->Args({1, 100})
    ->Args({20, 100})
    ->Args({20, 1044})
    ->Iterations(bench::runs(1))
    ->Unit(benchmark::kMillisecond);

int browse(const QString &dir, int weeks)
{
    Browser browser(dir);
    const double start = double(bench::rssKb()) / 1024;
    for (const Screen s : {Screen::week, Screen::month, Screen::year, Screen::trends, Screen::training, Screen::food})
        browser.go(s, 50);
    const std::pair<Screen, int> walks[] = {{Screen::year, 19}, {Screen::month, 60}, {Screen::week, weeks}};
    const auto walk = [&] {
        for (const auto &[screen, steps] : walks) {
            browser.go(screen, 50);
            for (int i = 0; i < steps; ++i)
                browser.step(back(browser.date(), screen), 0);
        }
    };
    walk();
    std::printf("%.1f %.1f %.1f ", start, double(bench::rssKb()) / 1024, bench::heapMb());
    walk();
    std::printf("%.1f %.1f\n", double(bench::rssKb()) / 1024, bench::heapMb());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // A journal for the running program (PENDREL_DIR), ending today: --journal DIR YEARS
    // [LINES] [--long BYTES] [--long-food BYTES] [--long-training BYTES] [--then LINE]
    // [--draft FILE]. LINES makes today's food and training that many lines long (the
    // day's own lines over and over); --long makes each of them one line of about BYTES
    // (the day's own lines joined by spaces, over and over), --long-food and
    // --long-training one of them only; --then puts LINE after the training's. With --draft the texts made go
    // to FILE as today's drafts of the food and training sheets (the drafts file's
    // form), and the day keeps its own. NOTE_LINES in the environment makes this week's
    // note that many lines long.
    if (argc >= 4 && std::strcmp(argv[1], "--journal") == 0) {
        QCoreApplication app(argc, argv);
        const QString dir = QString::fromLocal8Bit(argv[2]);
        const int years = std::atoi(argv[3]);
        int lines = 0;
        qsizetype longFood = 0, longTraining = 0;
        QString then, draft;
        for (int i = 4; i < argc; ++i) {
            const bool more = i + 1 < argc;
            if (std::strcmp(argv[i], "--long") == 0 && more)
                longFood = longTraining = std::atoll(argv[++i]);
            else if (std::strcmp(argv[i], "--long-food") == 0 && more)
                longFood = std::atoll(argv[++i]);
            else if (std::strcmp(argv[i], "--long-training") == 0 && more)
                longTraining = std::atoll(argv[++i]);
            else if (std::strcmp(argv[i], "--then") == 0 && more)
                then = QString::fromLocal8Bit(argv[++i]);
            else if (std::strcmp(argv[i], "--draft") == 0 && more)
                draft = QString::fromLocal8Bit(argv[++i]);
            else if (std::isdigit(static_cast<unsigned char>(argv[i][0])))
                lines = std::atoi(argv[i]);
            else
                return 2;
        }
        const QDate today = QDate::currentDate();
        if (bench::writeJournal(dir, {.first = QDate(today.year() - years + 1, 1, 1), .years = years}) <= 0)
            return 1;
        if (const int noteLines = qEnvironmentVariableIntValue("NOTE_LINES"); noteLines > 0) {
            QStringList note;
            for (int i = 0; i < noteLines; ++i)
                note << QStringLiteral("line %1: call the garage").arg(i + 1);
            Store store(dir, dir);
            store.week(WeekId::of(today)).text = note.join(u'\n');
            store.changed(WeekId::of(today));
            store.save();
        }
        if (lines > 0 || longFood > 0 || longTraining > 0 || !then.isEmpty()) {
            const auto lengthen = [&](const QString &text, qsizetype longBytes) {
                const QStringList own = text.split(u'\n');
                QStringList out;
                if (longBytes > 0) {
                    QString line;
                    for (int i = 0; line.size() < longBytes; ++i)
                        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + own[i % own.size()].trimmed();
                    out << line;
                } else if (lines > 0) {
                    for (int i = 0; i < lines; ++i)
                        out << own[i % own.size()];
                } else {
                    return text;
                }
                return out.join(u'\n');
            };
            Store store(dir, dir);
            Day &day = store.day(today);
            const QString food = lengthen(day.food, longFood);
            QString training =
                lengthen(day.training.isEmpty() ? QStringLiteral("Squat 5x5 80kg") : day.training, longTraining);
            if (!then.isEmpty())
                training += u'\n' + then;
            if (draft.isEmpty()) {
                day.food = food;
                day.training = training;
                store.changed(WeekId::of(today));
                store.save();
            } else {
                Json drafts = Json::object();
                drafts["food"][isoDate(today).toStdString()] = toJson(food);
                drafts["training"][isoDate(today).toStdString()] = toJson(training);
                if (!writeFileAtomic(draft, dumpJson(drafts)))
                    return 1;
            }
        }
        return 0;
    }
    // Holds FILE's text on the display's clipboard until it is ended, for the scripts
    // that paste into the running program: --hold-clipboard FILE.
    if (argc == 3 && std::strcmp(argv[1], "--hold-clipboard") == 0) {
        QApplication app(argc, argv);
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        QApplication::clipboard()->setText(QString::fromUtf8(file.readAll()));
        return QApplication::exec();
    }
    if (argc == 4 && std::strcmp(argv[1], "--browse") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        registerAppFonts();
        return browse(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    }
    return bench::runBenchmarks(argc, argv, true);
}
