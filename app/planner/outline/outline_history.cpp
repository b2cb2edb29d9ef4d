#include "planner/outline/outline_history.h"

#include "journal/store.h"
#include "planner/outline/outline_state.h"

#include <QHash>

namespace ovrin {

QList<ItemRecord> itemRecords(const QList<Item> &items)
{
    QList<ItemRecord> out;
    out.reserve(items.size());
    for (const Item &item : items)
        out.append(ItemRecord{item.depth, item.done, item.id, item.note, item.text, item.uid});
    return out;
}

bool sameRows(const QList<Item> &items, const QList<ItemRecord> &want)
{
    if (items.size() != want.size())
        return false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Item &a = items[i];
        const ItemRecord &b = want[i];
        if (a.id != b.id || a.depth != b.depth || a.done != b.done || a.note != b.note || a.text != b.text)
            return false;
    }
    return true;
}

OutlineHistory::OutlineHistory(OutlineState &state, Store &store, OutlinePort &port)
    : state(state), store(store), port(port)
{
}

OutlineSnapshot OutlineHistory::snapshot() const
{
    OutlineSnapshot s;
    s.items = itemRecords(state.items());
    s.selFrom = state.selection().anchor();
    s.selTo = state.selection().end();
    return s;
}

bool OutlineHistory::remember(std::optional<OutlineSnapshot> entry)
{
    if (!entry && state.gripMove().movingRows())
        return false;
    undoStack.push_back(entry ? std::move(*entry) : snapshot());
    if (undoStack.size() > historyLimit)
        undoStack.erase(undoStack.begin());
    redoStack.clear();
    return true;
}

void OutlineHistory::replaceLastEntry(bool pushed, OutlineSnapshot entry)
{
    if (pushed && !undoStack.empty())
        undoStack.back() = std::move(entry);
}

void OutlineHistory::attachSource(bool pushed, SourceChange change)
{
    if (pushed && !undoStack.empty())
        undoStack.back().source = std::move(change);
}

void OutlineHistory::clear()
{
    undoStack.clear();
    redoStack.clear();
}

bool OutlineHistory::unundo(bool redo)
{
    auto &source = redo ? redoStack : undoStack;
    auto &target = redo ? undoStack : redoStack;
    if (source.empty() || state.gripMove().movingRows())
        return false;
    state.gestures().hideMenu();
    target.push_back(snapshot());
    OutlineSnapshot entry = std::move(source.back());
    source.pop_back();
    target.back().source = entry.source;
    if (entry.source)
        stepSource(*entry.source, redo);

    const std::optional<int> hadFocus = state.focusedId();

    QList<Item> &list = state.items();
    list.clear();
    list.reserve(entry.items.size());
    for (const ItemRecord &r : entry.items)
        list.append(Item(r.text, ItemArgs{r.id, r.uid, r.done, r.note, r.depth}));
    state.selection().restore(entry.selFrom, entry.selTo);
    state.changed();
    armed = true;

    if (state.selection().range()) {
        port.focusRows();
        return true;
    }
    if (!hadFocus || *hadFocus == OutlineRow::ghostId || !state.indexOf(*hadFocus))
        state.focus(OutlineRow::ghostId);
    else
        state.focus(*hadFocus);
    return true;
}

void OutlineHistory::stepSource(const SourceChange &change, bool redo)
{
    Day &source = store.day(change.date);
    const QList<ItemRecord> &expect = redo ? change.before : change.after;
    const QList<ItemRecord> &want = redo ? change.after : change.before;
    // Only a day left as the carry left it: later edits there are not overwritten.
    if (!sameRows(source.items, expect))
        return;
    QHash<int, std::optional<QString>> uids;
    for (const Item &item : source.items)
        uids.insert(item.id, item.uid);
    QList<Item> rows;
    rows.reserve(want.size());
    for (const ItemRecord &r : want)
        rows.append(Item(r.text, ItemArgs{r.id, uids.contains(r.id) ? uids.value(r.id) : r.uid, r.done, r.note, r.depth}));
    source.items = std::move(rows);
    store.changed(WeekId::of(change.date));
}

} // namespace ovrin
