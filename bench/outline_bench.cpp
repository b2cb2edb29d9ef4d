// The day outline: one keystroke into a row of a 250-row day in a week of such
// days (the field, the state, Store.typed, the row's layout and paint), and the
// first frame of opening such a day. p99 is reported as a counter.
#include "bench_support.h"
#include "core/json.h"
#include "journal/store/store.h"
#include "kit/theme.h"
#include "planner/outline/outline.h"
#include "smoke.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

using namespace ovrin;

namespace {

const QDate kMonday(2026, 3, 2);
constexpr int kRows = 250;

void fillWeek(Store &store)
{
    const WeekId id = WeekId::of(kMonday);
    for (Day &d : store.week(id).days) {
        d.items.clear();
        for (int i = 0; i < kRows; ++i)
            d.items.append(Item(QStringLiteral("to-do number %1 of the day, with a few words").arg(i),
                                {.done = i % 3 == 0, .note = i % 7 == 0, .depth = i % 4 == 0 ? 0 : 1}));
    }
}

void Keystroke(benchmark::State &state)
{
    ManualClock clock(QDateTime(kMonday.addDays(2), QTime(10, 0)));
    Store store(QString(), QString(), {}, clock);
    fillWeek(store);
    const QDate day = kMonday.addDays(2);
    Outline outline(store, 26, day);
    outline.resize(800, 1000);
    outline.show();
    // Every batch of rows built, as after the day has been open a moment: the
    // batches come a frame apart on the store's clock, which moves only when told.
    for (int i = 0; i < 1000 && outline.state().builtLimit() < kRows; ++i) {
        QApplication::processEvents();
        clock.advance(theme::frameMs);
    }
    QApplication::processEvents();
    const int target = store.day(day).items[120].id;
    OutlineRow *row = outline.state().row(target);
    if (!row) {
        state.SkipWithError("the row typed into was never built");
        return;
    }
    // Far below the first screen the row has a field only once it takes the
    // focus, as when a person scrolls down to it and clicks it.
    outline.state().focus(target, 10);
    for (int i = 0; i < 10 && !outline.fieldOf(target); ++i) {
        QApplication::processEvents();
        clock.advance(theme::frameMs);
    }
    RowField *field = outline.fieldOf(target);
    if (!field) {
        state.SkipWithError("the row typed into has no field");
        return;
    }
    row->setSelection(10, 10);
    QImage canvas(field->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    bool insert = true;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        bench::typeKey(field, insert);
        // The changed row alone is laid out and painted.
        canvas.fill(Qt::transparent);
        field->render(&canvas);
        ms.push_back(t.nsecsElapsed() / 1e6);
        insert = !insert;
    }
    // The keys really reached the row: one more types into its item.
    if (!bench::keyReaches(field, [&store, day] { return store.day(day).items[120].text; }))
        state.SkipWithError("the keystrokes did not reach the row");
    bench::reportPercentiles(state, ms);
    state.counters["saves_during_typing"] = store.db().dirty().size();
}
BENCHMARK(Keystroke)->Unit(benchmark::kMicrosecond)->Iterations(bench::runs(4000));

// Opening a day: the state, the first batch of rows, their layout and the
// first paint of the visible part.
void OpenDay(benchmark::State &state)
{
    ManualClock clock(QDateTime(kMonday.addDays(2), QTime(10, 0)));
    Store store(QString(), QString(), {}, clock);
    fillWeek(store);
    QImage canvas(800, 1000, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    int rows = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        Outline outline(store, 26, kMonday.addDays(2));
        outline.resize(800, outline.heightForWidth(800));
        canvas.fill(Qt::white);
        outline.render(&canvas);
        ms.push_back(t.nsecsElapsed() / 1e6);
        rows = int(outline.fields().size());
    }
    bench::reportPercentiles(state, ms);
    state.counters["rows_first_frame"] = rows;
}
BENCHMARK(OpenDay)->Unit(benchmark::kMillisecond)->Iterations(bench::runs(200));

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv, true);
}
