#pragma once

#include "journal/model.h"
#include "journal/stats.h"
#include "planner/outline/outline_move.h"
#include "planner/outline/outline_ports.h"
#include "planner/outline/outline_row.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ovrin {

class Clock;
class Store;

// One item's values as the outline history keeps them.
struct ItemRecord
{
    int depth = 0;
    bool done = false;
    int id = 0;
    bool note = false;
    QString text;
    std::optional<QString> uid;
    bool operator==(const ItemRecord &) const = default;
};

// Another day's rows before and after an edit that reached into it (a carry
// that moved rows off the day before).
struct SourceChange
{
    QDate date;
    QList<ItemRecord> before;
    QList<ItemRecord> after;
};

struct OutlineSnapshot
{
    QList<ItemRecord> items;
    std::optional<int> selFrom;
    std::optional<int> selTo;
    std::optional<SourceChange> source;
};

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
// ghost row below the last item, the row selection, the history and every
// edit. It never caches the Day: items are found by id at every use, and an
// operation whose item is gone does nothing. Structural changes go through
// edit(), which records one undo entry and tells the Store; keystrokes reach
// the Store as Store.typed.
class OutlineState
{
public:
    static constexpr int historyLimit = 100;
    static constexpr int firstBatch = 40;
    static constexpr int batch = 60;
    static constexpr int everyRow = 1 << 30;

    OutlineState(Store &store, const QDate &date, OutlinePort &port, FrameScheduler &frames, Clipboard &clipboard);
    ~OutlineState();
    OutlineState(const OutlineState &) = delete;
    OutlineState &operator=(const OutlineState &) = delete;

    Day &day() const;
    QList<Item> &items() const;
    const QDate &date() const { return shown; }
    const Clock &clock() const;
    // Another date drops the history; rows of items not in that day go at the next build.
    void setDate(const QDate &date);

    // The rows to show now, creating rows for items that have none and dropping
    // rows whose items are gone; schedules the next batch while rows are missing.
    std::vector<BuiltRow> build();
    int builtLimit() const { return limit; }

    OutlineRow *row(int itemId) const; // ghostId: the ghost row
    OutlineRow &ghost();

    // Focus reports from the screen.
    void rowFocusChanged(OutlineRow &row, bool focused);
    void rowsFocusChanged(bool focused);
    bool rowsFocused() const { return rowsHaveFocus; }

    void focus(int itemId, std::optional<int> offset = {});
    void wake(OutlineRow &row);

    void select(int anchor, int end);
    void unselect();
    std::optional<std::pair<int, int>> range() const;
    std::optional<int> caretRow() const;
    std::optional<int> selectionAnchor() const { return anchorId; }
    std::optional<int> selectionEnd() const { return endId; }

    // One structural edit; answers whether an undo entry was recorded.
    bool edit(const std::function<void(Day &)> &change, std::optional<int> focusId = {},
              std::optional<int> offset = {});
    void deleteRows(int first, int last, bool focus = true);

    OutlineSnapshot snapshot() const;
    bool unundo(bool redo);
    int undoDepth() const { return static_cast<int>(undoStack.size()); }
    int redoDepth() const { return static_cast<int>(redoStack.size()); }
    bool undoArmed() const { return armed; }
    // Pastes the clipboard's text into `target` (null: rows are selected) at
    // `index`, replacing `replace` rows.
    void paste(OutlineRow *target, int index, int replace = 0);
    // The selected rows as list text on the clipboard.
    void copySelection();

    // Key handlers: a row's field, and the rows while they are selected.
    KeyResult key(OutlineRow &row, const KeyPress &press);
    KeyResult rowsKey(const KeyPress &press);
    // Splits the row at offset, or outdents it when it is empty and indented.
    void enter(int index, int offset);

    // Toggles a to-do's done from its check box.
    void toggleDone(int itemId);

    // Pointer gestures. Rows are given by index as the screen found them
    // under the pointer (none: the day has no items).
    static constexpr int longPressMs = 400;
    static constexpr double swipeThreshold = 40;
    static constexpr double swipeTravel = 60;
    static constexpr double swipeResisted = 12;

    // A pointer went down on the rows: only the primary mouse button alone,
    // away from the grip, may start a row selection.
    void pointerDown(std::optional<int> row, bool mouse, bool primaryOnly);
    void dragTo(std::optional<int> row);
    void endDrag();
    bool selectingRows() const { return selecting; }

    void longPress(std::optional<int> row);
    void longPressEnd();

    // A swipe that begins below the rows (on the ghost row) is no swipe.
    void swipeStart(std::optional<int> row, bool onRow);
    void swipeUpdate(double dx);
    void swipeEnd();
    std::optional<int> swipeRow() const;
    double swipeShift(int index) const;
    bool swipeCan(int index, double distance) const;

    void showMenu();
    void hideMenu();
    bool menuShown() const { return menuOpen; }
    void menuCopy();
    void menuDelete();

    // The grip: pressed, released without a move, and the move itself.
    // `heights` are the rows' heights in the current order.
    void gripDown();
    void gripUp();
    bool gripHeld() const { return gripIsDown; }
    void moveStart(const QList<double> &heights, bool compact);
    void moveUpdate(double dx, double dy);
    void moveEnd();
    bool movingRows() const { return move.has_value(); }
    double moveLift() const { return lift; }
    // The block being moved, as current indexes; none outside a move.
    std::optional<std::pair<int, int>> moveBlock() const;
    // The rows the grip stands beside: the selection, else the caret row.
    std::optional<std::pair<int, int>> gripBlock() const;

    // The carry-over offer for this day: none unless the day is empty, not
    // in the past, and the day before has open to-dos.
    std::optional<CarryOver> carryOffer() const;
    // Appends the offer's copies (and for a move takes them off the day
    // before) as one undo entry; nothing when the day got rows meanwhile.
    bool carry(const CarryOver &offer, bool move);

private:
    std::optional<int> indexOf(int itemId) const;
    OutlineRow &rowFor(const Item &item);
    std::unique_ptr<OutlineRow> newGhost();
    void listen(OutlineRow &row, int itemId);
    void ghostTyped(OutlineRow &row);
    void rowTyped(OutlineRow &row, int itemId);
    void changed();
    void remove(int index);
    void disposeLater(std::unique_ptr<OutlineRow> row);
    void dropTextSelection();
    bool remember(std::optional<OutlineSnapshot> entry = {});
    void replaceLastEntry(bool pushed, OutlineSnapshot entry);
    void applyPaste(std::optional<int> targetId, const QList<int> &replaced, int replace, const QString &text);

    void gripCaret();
    void backToCaret();
    bool moveStale() const;
    void stepSource(const SourceChange &change, bool redo);

    KeyResult itemKey(int itemId, OutlineRow &row, const KeyPress &press);
    KeyResult ghostKey(const KeyPress &press);
    bool backspace(int index);

    Store &store;
    QDate shown;
    OutlinePort &port;
    FrameScheduler &frames;
    Clipboard &clipboard;

    std::map<int, std::unique_ptr<OutlineRow>> registry;
    std::unique_ptr<OutlineRow> ghostRow;
    std::optional<int> anchorId;
    std::optional<int> endId;
    bool selecting = false;  // a pointer gesture is selecting rows
    bool moving = false;     // a drag-move is in progress: the history is frozen
    std::optional<int> dragStart;
    std::optional<int> swipeId;
    double swipeDistance = 0;
    bool menuOpen = false;
    bool gripIsDown = false;
    std::optional<std::pair<int, int>> rememberedCaret; // (offset, item id)

    struct MoveState
    {
        MoveStart start;
        QList<ItemRecord> records; // the starting arrangement, for the undo entry
        QList<int> ids;            // the items by starting index
        const Day *day = nullptr;  // the Day the move writes into
        QList<int> written;        // the ids in the order the move last left them
        bool compact = false;
        bool menuWasShown = false;
        bool stale = false;        // the day changed under the move
    };
    std::optional<MoveState> move;
    double moveDx = 0;
    double moveDy = 0;
    double lift = 0;
    int limit = firstBatch;
    bool growing = false;
    std::vector<OutlineSnapshot> undoStack;
    std::vector<OutlineSnapshot> redoStack;
    bool armed = false;
    QSet<int> openAwake;
    bool rowsHaveFocus = false;
    // Guards deferred work against a state that is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace ovrin
