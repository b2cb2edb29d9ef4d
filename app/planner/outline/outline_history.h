#pragma once

#include "journal/model.h"

#include <QDate>
#include <QList>
#include <optional>
#include <vector>

namespace ovrin {

class OutlinePort;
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

QList<ItemRecord> itemRecords(const QList<Item> &items);
// Whether the items stand as recorded; uids arrive with the next save and do
// not make a day another day.
bool sameRows(const QList<Item> &items, const QList<ItemRecord> &want);

// The outline's undo and redo stacks of whole-day snapshots, for the date
// shown. While a drag-move runs the history is frozen: nothing is recorded
// and undo waits until the move ends.
class OutlineHistory
{
public:
    static constexpr int historyLimit = 100;

    OutlineHistory(OutlineState &state, Store &store, OutlinePort &port);

    OutlineSnapshot snapshot() const;
    // Records `entry` (else the rows as they stand) as the next undo step and
    // drops the redo steps; answers whether anything was recorded.
    bool remember(std::optional<OutlineSnapshot> entry = {});
    // Edits that take their snapshot before the selection is cleared swap it in
    // for the one the edit recorded, so that undo brings the selection back.
    void replaceLastEntry(bool pushed, OutlineSnapshot entry);
    // The last step also reached into another day.
    void attachSource(bool pushed, SourceChange change);
    // One step back (or forward for redo); answers whether there was one.
    bool unundo(bool redo);
    void clear();

    int undoDepth() const { return static_cast<int>(undoStack.size()); }
    int redoDepth() const { return static_cast<int>(redoStack.size()); }
    // Undo keys act only after an edit of the rows, not after typing.
    bool undoArmed() const { return armed; }
    void setArmed(bool on) { armed = on; }

private:
    void stepSource(const SourceChange &change, bool redo);

    OutlineState &state;
    Store &store;
    OutlinePort &port;
    std::vector<OutlineSnapshot> undoStack;
    std::vector<OutlineSnapshot> redoStack;
    bool armed = false;
};

} // namespace ovrin
