#pragma once

#include "journal/rows/model.h"
#include "planner/outline/outline_edits.h"
#include "planner/outline/outline_gestures.h"
#include "planner/outline/outline_grip_move.h"
#include "planner/outline/outline_history.h"
#include "planner/outline/outline_keys.h"
#include "planner/outline/outline_ports.h"
#include "planner/outline/outline_row.h"
#include "planner/outline/outline_selection.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <functional>
#include <limits>
#include <memory>
#include <unordered_map>
#include <optional>
#include <vector>

namespace ovrin {

class Clock;
class Store;

// One row as the screen shows it after a build.
struct BuiltRow
{
    OutlineRow *row = nullptr;
    int index = -1;            // the item's position; the item count for the ghost row
    bool ghost = false;
    int depth = 0;
    bool note = false;
    bool done = false;
    bool selected = false;
    bool roundTop = false;     // first row of a selected block
    bool roundBottom = false;  // last row of a selected block
    bool hint = false;         // the ghost row shows its hint (the day has no items)
    double shift = 0;          // drawn this far right: a swipe in progress
    double lift = 0;           // drawn this far down: the block of a drag-move
};

// The day outline's editing state, free of widgets: the rows by item id, the
// ghost row below the last item, their focus, and the parts that act on them
// (history, selection, edits, keys, gestures, the grip's move). It never
// caches the Day: items are found by id at every use, and an operation whose
// item is gone does nothing. Structural changes go through edits().edit(),
// which records one undo entry and tells the Store; keystrokes reach the
// Store as Store.typed.
class OutlineState
{
public:
    static constexpr int firstBatch = 40;
    static constexpr int batch = 60;
    // From this many rows on, each frame builds as many more as there are:
    // a row without a field costs little, and a day of 100,000 rows is then
    // built in a few frames rather than in thousands.
    static constexpr int doublingFrom = 1000;
    // The most rows one build makes: a paste of 100,000 lines, or a day that
    // long, is made over frames that each cost a few milliseconds.
    static constexpr int mostMade = 6000;
    // A part of long work (a build making rows, a paste being read) ends
    // after about this long on the clock, however few rows it did: on a
    // loaded machine a count alone let one part hold the frame for 60-80 ms.
    // Not much less: each part also lays out and paints the page, and the
    // more parts, the longer the build runs into the first save.
    static constexpr int partMs = 12;
    // A build in the part a long paste lands in makes rows for only this
    // long: that part also takes the undo step, tells the page (which counts
    // the day again), places the rows and paints them.
    static constexpr int landingPartMs = 3;
    // How many rows or lines go between two reads of the clock.
    static constexpr int clockEvery = 64;
    static constexpr int everyRow = 1 << 30;

    OutlineState(Store &store, const QDate &date, OutlinePort &port, FrameScheduler &frames, Clipboard &clipboard);
    ~OutlineState();
    OutlineState(const OutlineState &) = delete;
    OutlineState &operator=(const OutlineState &) = delete;

    OutlineHistory &history() { return undo; }
    OutlineSelection &selection() { return selected; }
    OutlineEdits &edits() { return editor; }
    OutlineKeys &keys() { return keyboard; }
    OutlineGestures &gestures() { return pointer; }
    OutlineGripMove &gripMove() { return mover; }

    Day &day() const;
    QList<Item> &items() const;
    const QDate &date() const { return shown; }
    const Clock &clock() const;
    // Another date drops the history; rows of items not in that day go at the next build.
    void setDate(const QDate &date);
    std::optional<int> indexOf(int itemId) const;

    // The rows to show now, creating rows for items that have none and dropping
    // rows whose items are gone; schedules the next batch while rows are missing.
    // Only the part that changed since the last build is built again: rows
    // before and after it are compared, not looked up, made or copied.
    const std::vector<BuiltRow> &build();
    const std::vector<BuiltRow> &builtRows() const { return shownRows; }
    int builtLimit() const { return limit; }
    // What the last build changed: from `from` on, `removed` rows of the build
    // before gave way to `added` rows. None of them when it changed nothing.
    struct BuildChange
    {
        size_t from = 0;
        size_t removed = 0;
        size_t added = 0;
        bool any() const { return removed > 0 || added > 0; }
    };
    const BuildChange &lastChange() const { return change; }
    // The rows the last build looked up or made, for tests of its cost.
    size_t rowsVisited() const { return visited; }
    // The next build shares its part with other long work: it makes rows for
    // landingPartMs at most, the rest following in later parts.
    void shortenNextBuild() { nextBuildMs = landingPartMs; }

    OutlineRow *row(int itemId) const; // ghostId: the ghost row
    OutlineRow &ghost();
    // Takes the item at `index` off the day; its row goes after this frame.
    void remove(int index);
    // The rows changed: tells the Store and rebuilds.
    void changed();

    // Focus reports from the screen.
    void rowFocusChanged(OutlineRow &row, bool focused);
    void rowsFocusChanged(bool focused);
    bool rowsFocused() const { return rowsHaveFocus; }
    // The row whose field has the focus: the first by id, else the ghost row.
    std::optional<int> focusedId();
    // The index of the item row whose field has the focus.
    std::optional<int> caretRow() const;

    void focus(int itemId, std::optional<int> offset = {});
    void wake(OutlineRow &row);
    // The row of the item is awake from the next build on; nothing is built now.
    void wakeSoon(int itemId);
    // Collapses every field's text selection (rows are being selected).
    void dropTextSelection();

    // A row's field got a key: the row's own handler answers.
    KeyResult key(OutlineRow &row, const KeyPress &press);

    // Runs work after the next frame unless this state is gone by then;
    // `movesFocus` when it gives a row the keyboard focus.
    void afterFrame(std::function<void()> work, bool movesFocus = false);
    // The same for the next part of a long task (FrameScheduler::nextPart).
    void nextPart(std::function<void()> work);
    // Expires when this state goes: guards work that answers later.
    std::weak_ptr<bool> lifetime() const { return alive; }

private:
    OutlineRow &rowFor(const Item &item);
    std::unique_ptr<OutlineRow> newGhost();
    void listen(OutlineRow &row, int itemId);
    void ghostTyped(OutlineRow &row);
    void rowTyped(OutlineRow &row, int itemId);
    void disposeLater(std::unique_ptr<OutlineRow> row);

    Store &store;
    QDate shown;
    OutlinePort &port;
    FrameScheduler &frames;

    std::unordered_map<int, std::unique_ptr<OutlineRow>> registry;
    quint64 builds = 0;
    // The last build: its rows (the ghost row last when every item was built),
    // whether any was marked (selected, swiped, lifted), and what it changed.
    std::vector<BuiltRow> shownRows;
    // Stands in the last build for a row taken off since: no item has its id.
    OutlineRow removedRow{std::numeric_limits<int>::min()};
    bool shownMarks = false;
    BuildChange change;
    size_t visited = 0;
    int nextBuildMs = partMs;
    // The row whose field has the focus, as the screen last reported it.
    OutlineRow *caretHolder = nullptr;
    std::unique_ptr<OutlineRow> ghostRow;
    int limit = firstBatch;
    bool growing = false;
    QSet<int> openAwake;
    bool rowsHaveFocus = false;
    OutlineHistory undo;
    OutlineSelection selected;
    OutlineEdits editor;
    OutlineKeys keyboard;
    OutlineGestures pointer;
    OutlineGripMove mover;
    // Guards deferred work against a state that is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace ovrin
