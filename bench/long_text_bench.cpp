// Long texts: opening a field that holds 1 MB of text (on one line, or as
// 100,000 lines) and one keystroke into it, for the note sheet's field, the
// week note and a day outline row. Each iteration builds, lays out and paints
// the field anew (open), or types one key and paints the field (key); p99 is
// reported as a counter.
#include "bench_support.h"
#include "journal/store.h"
#include "kit/sheets/note_sheet.h"
#include "kit/sheets/quick_box.h"
#include "kit/text/highlight.h"
#include "kit/text/note_area.h"
#include "planner/outline/outline.h"
#include "planner/outline/outline_field.h"
#include "planner/week/week_note.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTextEdit>
#include <memory>

using namespace ovrin;

namespace {

const QDate kMonday(2026, 3, 2);
constexpr int kBytes = 1'000'000;

// 1 MB of words, on one line (0) or as lines of ten characters (1).
QString longText(int shape)
{
    const QString unit = shape == 0 ? QStringLiteral("oats milk ") : QStringLiteral("oats milk\n");
    QString text;
    text.reserve(kBytes);
    while (text.size() < kBytes)
        text += unit;
    text.truncate(kBytes);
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

// The field of each kind, made on a window and shown.
struct Field
{
    virtual ~Field() = default;
    virtual QWidget *keys() = 0;
    virtual QString text() = 0;
    // How many chunks of its text the field has laid out.
    virtual int layouts() { return 0; }
};

struct SheetField : Field
{
    explicit SheetField(const QString &text) : controller({}, text)
    {
        window.resize(800, 700);
        window.show();
        TextNote::Parts parts;
        parts.controller = &controller;
        parts.canSave = [] { return true; };
        parts.saveLabel = QStringLiteral("Save");
        note = new TextNote(parts);
        auto *box = new QuickBox(QuickTab::text, false, [](QuickTab) {}, note, [] { return new QWidget; });
        sheet = new NoteSheet(&window, box, true, [] {});
        sheet->show();
        QApplication::processEvents();
        paint(&window);
    }
    QWidget *keys() override { return note->area()->field(); }
    QString text() override { return controller.text(); }
    int layouts() override { return note->area()->layouts(); }
    QWidget window;
    HighlightController controller;
    TextNote *note;
    NoteSheet *sheet;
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
        paint(note.get());
    }
    QWidget *keys() override { return note->field(); }
    QString text() override { return store.week(WeekId::of(kMonday)).text; }
    int layouts() override { return note->layouts(); }
    Store &store;
    std::unique_ptr<WeekNoteView> note;
};

struct RowFieldOf : Field
{
    RowFieldOf(Store &s, const QString &text) : store(s)
    {
        Day &d = store.day(kMonday);
        d.items.clear();
        d.items.append(Item(text, {}));
        outline = std::make_unique<Outline>(store, 26, kMonday);
        outline->resize(800, 1000);
        outline->show();
        QApplication::processEvents();
        const int id = store.day(kMonday).items[0].id;
        OutlineRow *row = outline->state().row(id);
        outline->state().wake(*row);
        field = outline->fieldOf(id);
        field->setFocus();
        row->setSelection(10, 10);
        paint(outline.get());
    }
    QWidget *keys() override { return field; }
    QString text() override { return store.day(kMonday).items[0].text; }
    Store &store;
    std::unique_ptr<Outline> outline;
    RowField *field = nullptr;
};

std::unique_ptr<Field> make(int kind, Store &store, const QString &text)
{
    switch (kind) {
    case 0: return std::make_unique<SheetField>(text);
    case 1: return std::make_unique<WeekNoteField>(store, text);
    default: return std::make_unique<RowFieldOf>(store, text);
    }
}

const char *kindName(int kind)
{
    static const char *names[] = {"sheet", "week_note", "outline_row"};
    return names[kind];
}

// Args: field kind (0 sheet, 1 week note, 2 outline row), text shape (0 one line, 1 lines).
void Open(benchmark::State &state)
{
    ManualClock clock(QDateTime(kMonday, QTime(10, 0)));
    Store store(QString(), QString(), {}, clock);
    const QString text = longText(int(state.range(1)));
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto field = make(int(state.range(0)), store, text);
        ms.push_back(t.nsecsElapsed() / 1e6);
        state.PauseTiming();
        field.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel(std::string(kindName(int(state.range(0)))) + (state.range(1) ? " 100000 lines" : " one line"));
    bench::reportPercentiles(state, ms);
}
BENCHMARK(Open)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(3);

void Key(benchmark::State &state)
{
    ManualClock clock(QDateTime(kMonday, QTime(10, 0)));
    Store store(QString(), QString(), {}, clock);
    auto field = make(int(state.range(0)), store, longText(int(state.range(1))));
    QWidget *keys = field->keys();
    keys->setFocus();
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
    if (!bench::keyReaches(keys, [&field] { return field->text(); }))
        state.SkipWithError("the keystrokes did not reach the field");
    state.SetLabel(std::string(kindName(int(state.range(0)))) + (state.range(1) ? " 100000 lines" : " one line"));
    bench::reportPercentiles(state, ms);
    state.counters["chunks_per_key"] = double(field->layouts() - laidBefore) / double(ms.size());
}
BENCHMARK(Key)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv, true);
}
