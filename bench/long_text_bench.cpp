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
#include "bench_support.h"
#include "journal/store.h"
#include "kit/motion/motion.h"
#include "kit/sheets/note_sheet.h"
#include "kit/sheets/quick_box.h"
#include "kit/text/highlight.h"
#include "kit/text/idle_slices.h"
#include "kit/text/note_area.h"
#include "pages/food/food_model.h"
#include "planner/outline/outline.h"
#include "planner/outline/outline_field.h"
#include "planner/week/week_note.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>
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
    Store &store;
    std::unique_ptr<Outline> outline;
    RowField *field = nullptr;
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
        s.watch.settle(300, 30000, idleWork);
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
BENCHMARK(Open)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(2);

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
        s.watch.settle(100, 30000, idleWork);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        s.watch.start();
        press(field->keys(), Qt::Key_V, Qt::ControlModifier);
        ms.push_back(t.nsecsElapsed() / 1e6);
        s.watch.settle(300, 30000, idleWork);
        stretch.push_back(s.watch.longest());
        idle.push_back(s.watch.idleAfter());
        state.PauseTiming();
        if (field->text().isEmpty() && s.store.day(kMonday).items.size() < 2)
            state.SkipWithError("the paste did not reach the field");
        t.restart();
        s.store.save();
        saved.push_back(t.nsecsElapsed() / 1e6);
        field.reset();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quit.push_back(t.nsecsElapsed() / 1e6);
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
BENCHMARK(Paste)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(2);

// One key into the field at its start, laid out and painted: p50 and p99 of the
// keys; the stretch and idle figures are those after the last key.
void Key(benchmark::State &state)
{
    Setup s;
    auto field = make(int(state.range(0)), s.store, longText(int(state.range(1))), state.range(1) == 1);
    QWidget *keys = field->keys();
    s.watch.settle(300, 30000, idleWork);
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
    s.watch.settle(300, 30000, idleWork);
    std::vector<double> stretch{s.watch.longest()}, idle{s.watch.idleAfter()};
    if (!bench::keyReaches(keys, [&field] { return field->text(); }))
        state.SkipWithError("the keystrokes did not reach the field");
    state.SetLabel(label(state));
    bench::reportPercentiles(state, ms);
    report(state, s.watch, stretch, idle);
    state.counters["chunks_per_key"] = double(field->layouts() - laidBefore) / double(ms.size());
}
BENCHMARK(Key)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(20);

// The UI thread's CPU per second while the field holds the focus and nothing
// happens but its caret's blink, once its idle layout is done, in ms.
void Idle(benchmark::State &state)
{
    Setup s;
    auto field = make(int(state.range(0)), s.store, longText(0), false);
    s.watch.settle(300, 30000, idleWork);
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
BENCHMARK(Idle)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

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
        s.watch.settle(100, 30000, idleWork);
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
        s.watch.settle(100, 30000, idleWork);
        grown = bench::heapMb() - before;
        if (field->text().size() < 100 * piece.size())
            state.SkipWithError("the pastes did not reach the field");
        field.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel(kindName(int(state.range(0))));
    bench::reportPercentiles(state, ms);
    state.counters["heap_MB"] = grown;
}
BENCHMARK(UndoMemory)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv, true);
}
