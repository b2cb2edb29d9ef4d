// Long texts: every text field (the food sheet's note, the week note, a day
// outline row and the large editor) with 1 MB of text on one line or as
// 100,000 lines: opening it, pasting the text into it, keys into it, its save
// and the memory its undo history takes.
//
// Besides the wall time of each action, the figures are the UI thread's as a
// person feels them: `stretch_ms`, the longest time it was busy without
// waiting in its event loop, and `idle_ms`, from the action to the end of the
// last work the loop did once it has been idle for a while. For a day outline
// row, "100000 lines" is a day of 100,000 to-dos, which is what a paste of
// them makes.
//
// The `Window` benchmarks drive the same fields in the program's own main
// window, with everything the app puts in it (the page behind a sheet, its
// draft, the store's saves), as a person meets them: the UI thread's CPU to
// open the field, per key typed at ten keys a second, and per second at rest.
#include "app_slots.h"
#include "bench_support.h"
#include "core/clock.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "kit/motion/motion.h"
#include "kit/sheets/note_sheet.h"
#include "kit/sheets/quick_box.h"
#include "kit/text/highlight.h"
#include "kit/text/idle_slices.h"
#include "kit/text/note_area.h"
#include "kit/theme.h"
#include "pages/food/food_model.h"
#include "pages/food/food_view.h"
#include "pages/quick_drafts.h"
#include "pages/training/training_view.h"
#include "planner/outline/outline.h"
#include "planner/outline/outline_edits.h"
#include "planner/outline/outline_field.h"
#include "planner/outline/outline_state.h"
#include "planner/week/week_day_card.h"
#include "planner/week/week_note.h"
#include "planner/week/week_view.h"
#include "shell/main_window.h"
#include "shell/page_area.h"
#include "shell/startup.h"
#include "smoke.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

using namespace ovrin;

namespace {

const QDate kMonday(2026, 3, 2);
constexpr int kBytes = 1'000'000;
constexpr int kLines = 100'000;

enum Kind { sheet, weekNote, row, large };
const char *kindName(int kind)
{
    static const char *names[] = {"food sheet", "week note", "outline row", "large editor"};
    return names[kind];
}
std::string label(const benchmark::State &state)
{
    return std::string(kindName(int(state.range(0)))) + (state.range(1) ? " 100000 lines" : " one line");
}

// 1 MB of words on one line (0), or 100,000 lines of ten characters (1).
QString longText(int shape)
{
    const QString unit = shape == 0 ? QStringLiteral("oats milk ") : QStringLiteral("oats milk\n");
    QString text;
    text.reserve(kBytes);
    while (text.size() < kBytes)
        text += unit;
    text.truncate(shape == 0 ? kBytes : kLines * int(unit.size()));
    return text;
}

// A frame of what a window shows of the widget: its top, at most 1000 px.
void paint(QWidget *w)
{
    // One canvas for all frames, as a window's backing store is: a new image
    // per frame would time its allocation, not the field.
    static QImage canvas(1000, 1000, QImage::Format_ARGB32_Premultiplied);
    const QRect shown(QPoint(), w->size().boundedTo(canvas.size()));
    canvas.fill(Qt::transparent);
    w->render(&canvas, QPoint(), QRegion(shown));
}

void press(QWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &e);
}

// The field of each kind, made on a window and shown, with the keyboard focus.
struct Field
{
    virtual ~Field() = default;
    virtual QWidget *keys() = 0;
    virtual QString text() = 0;
    // How many chunks of its text the field has laid out.
    virtual int layouts() { return 0; }
    // Whether long work (a paste read, rows built) still waits for later frames.
    virtual bool working() { return false; }
};

// A note as the food page's sheet holds it, coloured by the food grammar.
struct SheetField : Field
{
    explicit SheetField(const QString &text) : controller(food::grammar(), text)
    {
        window.resize(800, 700);
        window.show();
        note = new TextNote(parts());
        auto *box = new QuickBox(QuickTab::text, false, [](QuickTab) {}, note, [] { return new QWidget; });
        sheet = new NoteSheet(&window, box, true, [] {});
        sheet->show();
        QApplication::processEvents();
        note->area()->field()->setFocus();
    }
    TextNote::Parts parts()
    {
        TextNote::Parts p;
        p.controller = &controller;
        p.canSave = [] { return true; };
        p.saveLabel = QStringLiteral("Save");
        return p;
    }
    QWidget *keys() override { return note->area()->field(); }
    QString text() override { return controller.text(); }
    int layouts() override { return note->area()->layouts(); }
    QWidget window;
    HighlightController controller;
    TextNote *note;
    NoteSheet *sheet;
};

// The large editor over the window, opened from a note.
struct LargeField : SheetField
{
    explicit LargeField(const QString &text) : SheetField(text)
    {
        editor = note->enlarge();
        QApplication::processEvents();
        editor->area()->field()->setFocus();
    }
    QWidget *keys() override { return editor->area()->field(); }
    int layouts() override { return editor->area()->layouts(); }
    LargeNote *editor;
};

struct WeekNoteField : Field
{
    WeekNoteField(Store &s, const QString &text) : store(s)
    {
        store.week(WeekId::of(kMonday)).text = text;
        note = std::make_unique<WeekNoteView>(store, WeekId::of(kMonday));
        note->resize(360, 400);
        note->show();
        QApplication::processEvents();
        note->field()->setFocus();
    }
    QWidget *keys() override { return note->field(); }
    QString text() override { return store.week(WeekId::of(kMonday)).text; }
    int layouts() override { return note->layouts(); }
    Store &store;
    std::unique_ptr<WeekNoteView> note;
};

// The first row of a day outline: the text, or with `rows`, a day of that
// many rows of it.
struct RowFieldOf : Field
{
    RowFieldOf(Store &s, const QString &text, bool rows) : store(s)
    {
        Day &d = store.day(kMonday);
        d.items.clear();
        if (rows) {
            for (const QString &line : text.split(u'\n'))
                d.items.append(Item(line, {}));
        } else {
            d.items.append(Item(text, {}));
        }
        outline = std::make_unique<Outline>(store, 26, kMonday);
        outline->setRowFill(Qt::white);
        outline->resize(800, 1000);
        outline->show();
        // The outline's long work goes in parts a frame apart on the store's
        // clock, which moves only when told: while such work waits, it moves
        // a frame each frame, as the system clock would.
        if (auto *manual = dynamic_cast<ManualClock *>(&store.clock())) {
            frames.callOnTimeout([this, manual] {
                if (working())
                    manual->advance(theme::frameMs);
            });
            frames.start(theme::frameMs);
        }
        QApplication::processEvents();
        const int id = store.day(kMonday).items[0].id;
        OutlineRow *row = outline->state().row(id);
        outline->state().wake(*row);
        field = outline->fieldOf(id);
        field->setFocus();
        row->setSelection(0, 0);
    }
    QWidget *keys() override { return field; }
    QString text() override { return store.day(kMonday).items[0].text; }
    bool working() override
    {
        OutlineState &state = outline->state();
        return state.edits().pasting() || state.builtLimit() < state.items().size();
    }
    Store &store;
    std::unique_ptr<Outline> outline;
    RowField *field = nullptr;
    QTimer frames;
};

std::unique_ptr<Field> make(int kind, Store &store, const QString &text, bool rows)
{
    switch (kind) {
    case sheet: return std::make_unique<SheetField>(text);
    case weekNote: return std::make_unique<WeekNoteField>(store, text);
    case row: return std::make_unique<RowFieldOf>(store, text, rows);
    default: return std::make_unique<LargeField>(text);
    }
}

// Whether the fields still lay out what is not shown in idle time.
bool idleWork()
{
    return IdleSlices::instance().busy();
}
// The same, or the field's own long work.
std::function<bool()> workOf(Field &field)
{
    return [&field] { return idleWork() || field.working(); };
}

// What every benchmark runs on: a store on a manual clock, no motion.
struct Setup
{
    Setup() { setReducedMotion(true); }
    ~Setup() { setReducedMotion(false); }
    ManualClock clock{QDateTime(kMonday, QTime(10, 0))};
    Store store{QString(), QString(), {}, clock};
    bench::BusyWatch watch;
};

void report(benchmark::State &state, const bench::BusyWatch &watch, std::vector<double> &stretch,
            std::vector<double> &idle)
{
    if (!watch.seen())
        state.SkipWithError("the event loop does not run on GLib: its waits are not seen");
    std::sort(stretch.begin(), stretch.end());
    std::sort(idle.begin(), idle.end());
    state.counters["stretch_ms"] = stretch.back();
    state.counters["idle_ms"] = idle.back();
}

// Args: field kind (0 food sheet, 1 week note, 2 outline row, 3 large editor),
// text shape (0 one line, 1 100,000 lines). Opening the field with the text:
// p50 is the field's making until its first paint; the stretch and idle
// figures include what it does in idle time after.
void Open(benchmark::State &state)
{
    Setup s;
    const QString text = longText(int(state.range(1)));
    std::vector<double> ms, stretch, idle;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        s.watch.start();
        auto field = make(int(state.range(0)), s.store, text, state.range(1) == 1);
        paint(field->keys());
        ms.push_back(t.nsecsElapsed() / 1e6);
        s.watch.settle(300, 30000, workOf(*field));
        stretch.push_back(s.watch.longest());
        idle.push_back(s.watch.idleAfter());
        state.PauseTiming();
        field.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel(label(state));
    bench::reportPercentiles(state, ms);
    report(state, s.watch, stretch, idle);
}
BENCHMARK(Open)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(bench::runs(2));

// Pasting the text into the empty field with Ctrl+V, until the loop is idle
// again. For the fields whose text the store holds, `saved_ms` is the store's
// save of what was pasted, and `quit_ms` that save and the field's teardown,
// as a quit takes them.
void Paste(benchmark::State &state)
{
    Setup s;
    const QString text = longText(int(state.range(1)));
    std::vector<double> ms, stretch, idle, saved, quit;
    for (auto _ : state) {
        state.PauseTiming();
        auto field = make(int(state.range(0)), s.store, QString(), false);
        QApplication::clipboard()->setText(text);
        s.watch.settle(100, 30000, workOf(*field));
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        s.watch.start();
        press(field->keys(), Qt::Key_V, Qt::ControlModifier);
        ms.push_back(t.nsecsElapsed() / 1e6);
        s.watch.settle(300, 30000, workOf(*field));
        stretch.push_back(s.watch.longest());
        idle.push_back(s.watch.idleAfter());
        state.PauseTiming();
        const bool reached = !field->text().isEmpty() || s.store.day(kMonday).items.size() >= 2;
        t.restart();
        s.store.save();
        saved.push_back(t.nsecsElapsed() / 1e6);
        field.reset();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quit.push_back(t.nsecsElapsed() / 1e6);
        // Timing may not resume once the case has failed.
        if (!reached) {
            state.SkipWithError("the paste did not reach the field");
            break;
        }
        state.ResumeTiming();
    }
    state.SetLabel(label(state));
    bench::reportPercentiles(state, ms);
    report(state, s.watch, stretch, idle);
    if (state.range(0) == weekNote || state.range(0) == row) {
        state.counters["saved_ms"] = *std::max_element(saved.begin(), saved.end());
        state.counters["quit_ms"] = *std::max_element(quit.begin(), quit.end());
    }
}
BENCHMARK(Paste)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(bench::runs(2));

// One key into the field at its start, laid out and painted: p50 and p99 of the
// keys; the stretch and idle figures are those after the last key.
void Key(benchmark::State &state)
{
    Setup s;
    auto field = make(int(state.range(0)), s.store, longText(int(state.range(1))), state.range(1) == 1);
    QWidget *keys = field->keys();
    s.watch.settle(300, 30000, workOf(*field));
    // A frame before the keys: the first key is not timed drawing into a new canvas.
    paint(keys);
    std::vector<double> ms;
    const int laidBefore = field->layouts();
    bool insert = true;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        bench::typeKey(keys, insert);
        QApplication::processEvents();
        paint(keys);
        ms.push_back(t.nsecsElapsed() / 1e6);
        insert = !insert;
    }
    s.watch.start();
    s.watch.settle(300, 30000, workOf(*field));
    std::vector<double> stretch{s.watch.longest()}, idle{s.watch.idleAfter()};
    if (!bench::keyReaches(keys, [&field] { return field->text(); }))
        state.SkipWithError("the keystrokes did not reach the field");
    state.SetLabel(label(state));
    bench::reportPercentiles(state, ms);
    report(state, s.watch, stretch, idle);
    state.counters["chunks_per_key"] = double(field->layouts() - laidBefore) / double(ms.size());
}
BENCHMARK(Key)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(bench::runs(20));

// The UI thread's CPU per second while the field holds the focus and nothing
// happens but its caret's blink, once its idle layout is done, in ms.
void Idle(benchmark::State &state)
{
    Setup s;
    auto field = make(int(state.range(0)), s.store, longText(0), false);
    s.watch.settle(300, 30000, workOf(*field));
    double ms = 0;
    for (auto _ : state) {
        timespec from{}, to{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &from);
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &to);
        ms = (double(to.tv_sec - from.tv_sec) * 1e3 + double(to.tv_nsec - from.tv_nsec) / 1e6) / 2;
    }
    state.SetLabel(kindName(int(state.range(0))));
    state.counters["cpu_ms_per_s"] = ms;
}
BENCHMARK(Idle)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(bench::runs(1));

// A hundred pastes of 100 KB into the field holding 1 MB on one line: p50 and
// p99 of a paste, and how much the heap grew by them, in MB. The text itself
// grew to 11 MB (22 MB in UTF-16), and the field's layout holds it once more.
void UndoMemory(benchmark::State &state)
{
    Setup s;
    QString piece = longText(0);
    piece.truncate(100'000);
    std::vector<double> ms;
    double grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto field = make(int(state.range(0)), s.store, longText(0), false);
        QApplication::clipboard()->setText(piece);
        s.watch.settle(100, 30000, workOf(*field));
        const double before = bench::heapMb();
        state.ResumeTiming();
        for (int i = 0; i < 100; ++i) {
            QElapsedTimer t;
            t.start();
            press(field->keys(), Qt::Key_V, Qt::ControlModifier);
            QApplication::processEvents();
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
        state.PauseTiming();
        s.watch.settle(100, 30000, workOf(*field));
        grown = bench::heapMb() - before;
        const bool reached = field->text().size() >= 100 * piece.size();
        field.reset();
        QApplication::processEvents();
        if (!reached) {
            state.SkipWithError("the pastes did not reach the field");
            break;
        }
        state.ResumeTiming();
    }
    state.SetLabel(kindName(int(state.range(0))));
    bench::reportPercentiles(state, ms);
    state.counters["heap_MB"] = grown;
}
BENCHMARK(UndoMemory)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(bench::runs(1));

// ---- The fields in the program's main window.

enum Place { foodSheet, trainingSheet, largeEditor, todoRow, weekNoteBox };
const char *placeName(int place)
{
    static const char *names[] = {"food sheet", "training sheet", "large editor", "to-do row", "week note"};
    return names[place];
}
// Text shapes: 1 MB on one line, 100,000 lines (rows for a to-do row), none,
// and four lines, an ordinary day.
const char *shapeName(int shape)
{
    static const char *names[] = {" one line", " 100000 lines", " empty", " 4 lines"};
    return names[shape];
}

// perf's control pipe (`perf record --control fifo:CTL,ACK -D -1`), named by
// LONG_TEXT_PERF_CTL and LONG_TEXT_PERF_ACK: recording is on for the first key alone.
void perfControl(const char *command)
{
    const char *ctl = std::getenv("LONG_TEXT_PERF_CTL");
    const char *ack = std::getenv("LONG_TEXT_PERF_ACK");
    if (!ctl || !ack)
        return;
    if (FILE *f = std::fopen(ctl, "w")) {
        std::fputs(command, f);
        std::fputc('\n', f);
        std::fclose(f);
    }
    if (FILE *f = std::fopen(ack, "r")) {
        char reply[16];
        std::fgets(reply, sizeof reply, f);
        std::fclose(f);
    }
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The program as it starts, on a journal and settings of its own in which
// today holds the text in the field's place, showing a page with none of it.
class Program
{
public:
    Program(int place, const QString &text, bool rows)
    {
        bench::startsIn(home);
        {
            Store store(home.filePath("data"), home.filePath("data"));
            Day &day = store.day(today);
            switch (place) {
            case foodSheet:
            case largeEditor: day.food = text; break;
            case trainingSheet: day.training = text; break;
            case todoRow:
                if (rows)
                    for (const QString &line : text.split(u'\n'))
                        day.items.append(Item(line, {}));
                else
                    day.items.append(Item(text, {}));
                break;
            default: store.week(WeekId::of(today)).text = text;
            }
            store.changed(WeekId::of(today));
            store.save();
        }
        root = std::make_unique<RootView>();
        root->resize(1280, 860);
        root->start(appSlots(), Clock::system());
        root->show();
        root->activateWindow();
        for (int i = 0; i < 200 && QApplication::activeWindow() != root.get(); ++i)
            runFor(10);
        nav().go(place == todoRow || place == weekNoteBox ? Screen::food : Screen::week, today);
        runFor(500);
    }
    ~Program()
    {
        root.reset();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    Nav &nav() { return *root->services().nav; }
    Store &store() { return *root->services().store; }
    Page *page() const { return root->app()->shell()->pageArea()->page(); }

    // The page the field opens on, or for the large editor the sheet it
    // opens from; a to-do row and the week note open with their page.
    void before(int place)
    {
        if (place == foodSheet || place == largeEditor)
            nav().go(Screen::food, today);
        else if (place == trainingSheet)
            nav().go(Screen::training, today);
        runFor(500);
        if (place == largeEditor) {
            dynamic_cast<FoodView *>(page())->quickSheet().open();
            runFor(600);
        }
    }

    // Opens the field as a person does; the field, focused, with its caret at the end.
    QWidget *open(int place)
    {
        QWidget *field = nullptr;
        switch (place) {
        case foodSheet:
        case largeEditor: {
            auto *food = dynamic_cast<FoodView *>(page());
            if (place == foodSheet)
                food->quickSheet().open();
            QApplication::processEvents();
            TextNote *note = food->quickSheet().quickBox()->note();
            field = note->area()->field();
            if (place == largeEditor)
                field = note->enlarge()->area()->field();
            break;
        }
        case trainingSheet: {
            auto *training = dynamic_cast<TrainingView *>(page());
            training->openSheet();
            QApplication::processEvents();
            field = training->quickBox()->note()->area()->field();
            break;
        }
        case todoRow: {
            nav().go(Screen::week, today);
            QApplication::processEvents();
            Outline *outline = dynamic_cast<WeekView *>(page())->dayCard()->outline();
            const int id = root->services().store->day(today).items[0].id;
            OutlineRow *row = outline->state().row(id);
            outline->state().wake(*row);
            field = outline->fieldOf(id);
            break;
        }
        default:
            nav().go(Screen::week, today);
            QApplication::processEvents();
            field = dynamic_cast<WeekView *>(page())->note()->field();
        }
        field->setFocus();
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(field, &end);
        return field;
    }

private:
    QTemporaryDir home;
    const QDate today = QDate::currentDate();
    std::unique_ptr<RootView> root;
};

// Args: the field's place (food sheet, training sheet, large editor, to-do
// row, week note), the text's shape (1 MB on one line, 100,000 lines, none,
// four lines).
// Counters, all of the UI thread: `open_cpu_ms`, its CPU from the open (of
// the sheet over its page, of the large editor over the sheet, of the week
// page with the row and the note) until the loop is idle, and `open_stretch_ms`, its longest busy stretch then;
// `first_key_cpu_ms`, the CPU of the first key (which starts a draft), of
// which `first_key_event_cpu_ms` is the key's own handling (the frames after
// it are the rest), and
// `later_key_cpu_max_ms`, the most of any key after it;
// `key_cpu_ms`, its CPU per key (p50, and `key_cpu_p99_ms`) of 30 keys typed
// at the end of the text at ten keys a second, the caret's blink included,
// and `key_stretch_ms`, the longest stretch of a key; `settle_ms`, from the
// last key to the end of the last work before the loop is idle;
// `rest_ms_per_s`, its CPU per second from one to four seconds after the last
// key, while only the caret blinks.
void Window(benchmark::State &state)
{
    const int place = int(state.range(0));
    const int shape = int(state.range(1));
    const QString text = shape == 2 ? QString() : shape == 3 ? longText(1).left(4 * 10 - 1) : longText(shape);
    bench::BusyWatch watch;
    std::vector<double> keyCpu;
    double openCpu = 0, openStretch = 0, keyStretch = 0, settle = 0, rest = 0, firstKeyEvent = 0;
    bool reached = true;
    for (auto _ : state) {
        Program program(place, text, shape == 1 || shape == 3);
        program.before(place);
        const double from = threadCpuMs();
        watch.start();
        QWidget *field = program.open(place);
        watch.settle(300, 60000);
        openCpu = threadCpuMs() - from;
        openStretch = watch.longest();
        runFor(1000);
        const QString before = field->inputMethodQuery(Qt::ImSurroundingText).toString();
        for (int i = 0; i < 30; ++i) {
            if (i == 0)
                perfControl("enable");
            const double cpu = threadCpuMs();
            watch.start();
            QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QApplication::sendEvent(field, &key);
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QApplication::sendEvent(field, &up);
            if (i == 0)
                firstKeyEvent = threadCpuMs() - cpu;
            runFor(100);
            keyCpu.push_back(threadCpuMs() - cpu);
            if (i == 0)
                perfControl("disable");
            keyStretch = std::max(keyStretch, watch.longest());
        }
        reached = field->inputMethodQuery(Qt::ImSurroundingText).toString() != before;
        // From the last key.
        watch.settle(300, 30000);
        settle = watch.idleAfter();
        const double restFrom = std::max(0.0, 1000 - settle);
        runFor(int(restFrom));
        const double cpu = threadCpuMs();
        runFor(3000);
        rest = (threadCpuMs() - cpu) / 3;
    }
    const double firstKey = keyCpu.empty() ? 0 : keyCpu.front();
    const double laterMost = keyCpu.size() < 2 ? 0 : *std::max_element(keyCpu.begin() + 1, keyCpu.end());
    if (!watch.seen())
        state.SkipWithError("the event loop does not run on GLib: its waits are not seen");
    if (!reached)
        state.SkipWithError("the keys did not reach the field");
    state.SetLabel(std::string(placeName(place)) + shapeName(shape));
    std::sort(keyCpu.begin(), keyCpu.end());
    state.counters["open_cpu_ms"] = openCpu;
    state.counters["open_stretch_ms"] = openStretch;
    state.counters["first_key_cpu_ms"] = firstKey;
    state.counters["first_key_event_cpu_ms"] = firstKeyEvent;
    state.counters["later_key_cpu_max_ms"] = laterMost;
    state.counters["key_cpu_ms"] = keyCpu[keyCpu.size() / 2];
    state.counters["key_cpu_p99_ms"] = keyCpu[std::min(keyCpu.size() - 1, keyCpu.size() * 99 / 100)];
    state.counters["key_stretch_ms"] = keyStretch;
    state.counters["settle_ms"] = settle;
    state.counters["rest_ms_per_s"] = rest;
}
BENCHMARK(Window)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {2, 3, 0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(1));

// The food or training page opened (from the week page) on a day that holds the
// text (1 MB on one line, 100,000 lines): `open_stretch_ms`, the UI thread's
// longest busy stretch until the loop is idle; `open_cpu_ms`, its CPU then.
void PageOpen(benchmark::State &state)
{
    const int place = int(state.range(0));
    const int shape = int(state.range(1));
    const QString text = longText(shape);
    bench::BusyWatch watch;
    std::vector<double> stretch, cpu;
    for (auto _ : state) {
        Program program(place, text, false);
        const double from = threadCpuMs();
        watch.start();
        program.nav().go(place == trainingSheet ? Screen::training : Screen::food, QDate::currentDate());
        watch.settle(300, 60000);
        cpu.push_back(threadCpuMs() - from);
        stretch.push_back(watch.longest());
    }
    std::sort(stretch.begin(), stretch.end());
    std::sort(cpu.begin(), cpu.end());
    if (!watch.seen())
        state.SkipWithError("the event loop does not run on GLib: its waits are not seen");
    state.SetLabel(std::string(place == trainingSheet ? "training page" : "food page") + shapeName(shape));
    // Medians of the runs.
    state.counters["open_stretch_ms"] = stretch[stretch.size() / 2];
    state.counters["open_cpu_ms"] = cpu[cpu.size() / 2];
}
BENCHMARK(PageOpen)
    ->ArgsProduct({{foodSheet, trainingSheet}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::runs(3));

// 100,000 lines pasted into an empty sheet (food, training, or the large editor
// over the food sheet) and saved with Ctrl+Enter, as a person saves a long day:
// `save_stretch_ms`, the UI thread's longest busy stretch from Ctrl+Enter until
// the store has written every line and the loop is idle; `save_all_ms`, the
// time to that end.
void SheetSave(benchmark::State &state)
{
    const int place = int(state.range(0));
    const QString text = longText(1);
    const qsizetype lines = text.trimmed().count(u'\n') + 1;
    bench::BusyWatch watch;
    double stretch = 0, all = 0;
    bool written = true;
    for (auto _ : state) {
        Program program(place, QString(), false);
        program.before(place);
        QWidget *field = program.open(place);
        runFor(500);
        QApplication::clipboard()->setText(text);
        QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
        QApplication::sendEvent(field, &paste);
        watch.start();
        watch.settle(300, 60000);
        const quint64 before = program.store().rowsWritten();
        watch.start();
        QKeyEvent save(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
        QApplication::sendEvent(field, &save);
        watch.settle(300, 60000, [&] { return program.store().rowsWritten() - before < quint64(lines); });
        stretch = watch.longest();
        all = watch.idleAfter();
        written = program.store().rowsWritten() - before >= quint64(lines);
    }
    if (!watch.seen())
        state.SkipWithError("the event loop does not run on GLib: its waits are not seen");
    if (!written)
        state.SkipWithError("the save did not write the lines");
    state.SetLabel(placeName(place));
    state.counters["save_stretch_ms"] = stretch;
    state.counters["save_all_ms"] = all;
}
BENCHMARK(SheetSave)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(bench::runs(1));

// A sheet's draft of 1 MB (arg 0: on one line, 1: in 100,000 lines) on its way
// to the drafts file, on the UI thread: `key_*`, the key that keeps it;
// `pause_*`, the end of the pause that sends it to the file (p50 and p99 in ms).
void DraftWrite(benchmark::State &state)
{
    QTemporaryDir home;
    ManualClock clock;
    const std::unique_ptr<Settings> settings = Settings::at(home.filePath("settings.json"));
    settings->save();
    QuickDrafts drafts(*settings, QStringLiteral("food"), clock);
    const QString text = longText(int(state.range(0)));
    std::vector<double> key, pause;
    int n = 0;
    for (auto _ : state) {
        const QString typed = text + QString::number(n++);
        double from = threadCpuMs();
        drafts.typed(QDate(2026, 3, 31), typed);
        key.push_back(threadCpuMs() - from);
        from = threadCpuMs();
        clock.advance(Store::kSaveMs);
        pause.push_back(threadCpuMs() - from);
        drafts.flush();
    }
    std::sort(key.begin(), key.end());
    std::sort(pause.begin(), pause.end());
    state.counters["key_p50_ms"] = key[key.size() / 2];
    state.counters["key_p99_ms"] = key[std::min(key.size() - 1, key.size() * 99 / 100)];
    state.counters["pause_p50_ms"] = pause[pause.size() / 2];
    state.counters["pause_p99_ms"] = pause[std::min(pause.size() - 1, pause.size() * 99 / 100)];
}
BENCHMARK(DraftWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(bench::runs(20));

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv, true);
}
