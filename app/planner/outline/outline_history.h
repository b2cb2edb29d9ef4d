#pragma once

#include "journal/rows/model.h"
#include "kit/text/field_history.h"

#include <QDate>
#include <QList>
#include <list>
#include <optional>
#include <vector>

namespace ovrin {

class OutlinePort;
class OutlineRow;
class OutlineState;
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

// The rows of a day as they stood, with the selection: the items share their
// texts with the day's, so taking one copies nothing until the day changes.
struct OutlineSnapshot
{
    QList<Item> items;
    std::optional<int> selFrom;
    std::optional<int> selTo;
};

// The part of a list of rows that one edit changed: after the row `after`
// (none: from the top), the rows whose ids are `present` stand where `rows`
// stood. Rows outside that part are not kept, so an undo step costs what the
// edit changed, not what the day holds. `presentRows` holds the present rows
// whole when the change may only be taken back from a list left as it was.
struct RowsChange
{
    std::optional<int> after;
    QList<ItemRecord> rows;
    QList<int> present;
    QList<ItemRecord> presentRows;
    bool exact = false;

    qsizetype kept() const { return rows.size() + present.size() + presentRows.size(); }
};

// What turned `before` into `now`; `exact` keeps the present rows whole.
RowsChange rowsChange(const QList<Item> &before, const QList<Item> &now, bool exact = false);
// Puts the change's rows back into `list` in place of its present ones and
// answers the change that takes that back; none, with `list` untouched, when
// the present rows are not where the change left them (or, for an exact
// change, not as it left them).
std::optional<RowsChange> takeBack(QList<Item> &list, const RowsChange &change);

QList<ItemRecord> itemRecords(const QList<Item> &items);

// The outline's undo and redo stacks, for the date shown. Each step keeps the
// rows one structural edit changed, and what a carry changed on the day it
// took rows from. While a drag-move runs the history is frozen: nothing is
// recorded and undo waits until the move ends. Typing is undone by the row's
// field; the two take turns as one editor's undo would: a step remembers the
// row typed in just before it, whose field undoes next, and a field with
// nothing left to undo hands the key to the outline. The text steps of a
// row an edit took away wait here until undo brings the row back.
class OutlineHistory
{
public:
    static constexpr int historyLimit = 100;

    OutlineHistory(OutlineState &state, Store &store, OutlinePort &port);

    OutlineSnapshot snapshot() const;
    // Records the rows as `entry` has them (else as they stand) as the next
    // undo step, to be compared with the rows once the edit is done, and drops
    // the redo steps; answers whether anything was recorded.
    bool remember(std::optional<OutlineSnapshot> entry = {});
    // The edit that remember() was called for is done: keep only what it changed.
    void settle();
    // Edits that take their snapshot before the selection is cleared swap its
    // selection in for the one the edit recorded, so that undo brings it back.
    void replaceLastEntry(bool pushed, const OutlineSnapshot &entry);
    // The last step also took rows off another day, which held `before` then.
    void attachSource(bool pushed, const QDate &date, const QList<Item> &before);
    // One step back (or forward for redo); answers whether there was one.
    bool unundo(bool redo);
    void clear();
    // Changes whenever a step is recorded, undone, redone or dropped.
    quint64 version() const { return changes; }
    // An edit that goes on landing in parts (a long paste) makes its last step
    // take what the rows went through since `before`, while that step is still
    // the last one (`version`); answers whether it did.
    bool growLastEntry(quint64 version, const QList<Item> &before);

    int undoDepth() const { return static_cast<int>(undoStack.size()) + (pending ? 1 : 0); }
    int redoDepth() const { return static_cast<int>(redoStack.size()); }
    // The rows both stacks keep, counted as records and ids.
    qsizetype kept() const;
    // Undo keys act only after an edit of the rows, not after typing.
    bool undoArmed() const { return armed; }
    void setArmed(bool on) { armed = on; }
    // Text was typed into the row of `itemId`: its field undoes it first.
    void typed(int itemId)
    {
        armed = false;
        ++changes;
        lastTyped = itemId;
        handOver.reset();
        redoHandOver.reset();
    }
    // Whether Ctrl+Z (`redo`: Ctrl+Shift+Z) in `row` is the outline's: after
    // an edit of the rows, or when the row's field has no step of its own.
    bool takesUndo(const OutlineRow &row, bool redo) const;
    // The text steps of a row whose item was taken away, and those of a row
    // coming back (none parked: a fresh history on `clock`).
    void park(int itemId, FieldHistory &&steps);
    FieldHistory textSteps(int itemId, const Clock &clock);

private:
    struct SourceStep
    {
        QDate date;
        RowsChange change;
    };
    struct Step
    {
        RowsChange change;
        std::optional<int> selFrom;
        std::optional<int> selTo;
        std::optional<SourceStep> source;
        std::optional<int> typedRow;
        // A step undone: the row whose typing was undone just before it,
        // whose field redoes next once the step is redone.
        std::optional<int> typedAfter;
    };
    std::optional<SourceStep> stepSource(const SourceStep &step);

    OutlineState &state;
    Store &store;
    OutlinePort &port;
    std::optional<OutlineSnapshot> pending;
    std::optional<int> pendingTyped;
    std::optional<int> lastTyped;
    // The row typed in before the step undone last: its field undoes next.
    std::optional<int> handOver;
    // The row typed in after the step redone last: its field redoes next.
    std::optional<int> redoHandOver;
    std::list<std::pair<int, FieldHistory>> parked;
    std::vector<Step> undoStack;
    std::vector<Step> redoStack;
    bool armed = false;
    quint64 changes = 0;
};

} // namespace ovrin
