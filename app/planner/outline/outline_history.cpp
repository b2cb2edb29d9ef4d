/*
 * Keeps the outline's undo and redo as row diffs: each step stores only the run of rows between
 * the unchanged head and tail, the id of the row before that run, and the ids now in its place.
 * remember takes a pending snapshot before an edit; settle diffs it against the current rows and
 * pushes a Step, dropping the oldest past historyLimit. unundo applies the top step with takeBack,
 * which refuses when the current rows no longer match and otherwise returns the inverse for the
 * other stack, and it steps a change recorded on a source day too. handOver ids decide when a
 * row's own text steps undo first, and field histories of rows that leave the screen are parked by
 * item id.
 */
#include "planner/outline/outline_history.h"

#include "journal/store/store.h"
#include "planner/outline/outline_state.h"

#include <QHash>
#include <algorithm>

namespace ovrin {

namespace {

ItemRecord historyRecord(const Item &item)
{
    return ItemRecord{item.depth, item.done, item.id, item.note, item.text, item.uid};
}

bool sameText(const QString &a, const QString &b)
{
    // Rows an edit left alone still share their text with the snapshot.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool unchangedRow(const Item &a, const Item &b)
{
    // Unlike rowAsRecorded, uid counts here, so a diff keeps a row whose uid changed.
    return a.id == b.id && a.depth == b.depth && a.done == b.done && a.note == b.note && a.uid == b.uid
           && sameText(a.text, b.text);
}

bool rowAsRecorded(const Item &a, const ItemRecord &b)
{
    return a.id == b.id && a.depth == b.depth && a.done == b.done && a.note == b.note && sameText(a.text, b.text);
}

} // namespace

QList<ItemRecord> itemRecords(const QList<Item> &items)
{
    QList<ItemRecord> out;
    out.reserve(items.size());
    for (const Item &item : items)
        out.append(historyRecord(item));
    return out;
}

RowsChange rowsChange(const QList<Item> &before, const QList<Item> &now, bool exact)
{
    // Before A,B,C,D and now A,X,D give head 1 and tail 1, so rows holds B,C, present holds X, and
    // after is A.
    const qsizetype shorter = std::min(before.size(), now.size());
    qsizetype head = 0;
    while (head < shorter && unchangedRow(before[head], now[head]))
        ++head;
    qsizetype tail = 0;
    // The tail stops at shorter minus head, so head and tail never count the same row twice.
    while (tail < shorter - head && unchangedRow(before[before.size() - 1 - tail], now[now.size() - 1 - tail]))
        ++tail;
    RowsChange change;
    change.exact = exact;
    // No after means the changed run starts at the top.
    if (head > 0)
        change.after = before[head - 1].id;
    change.rows.reserve(before.size() - head - tail);
    for (qsizetype i = head; i < before.size() - tail; ++i)
        change.rows.append(historyRecord(before[i]));
    change.present.reserve(now.size() - head - tail);
    for (qsizetype i = head; i < now.size() - tail; ++i) {
        change.present.append(now[i].id);
        // An exact change also keeps the new rows' contents, so takeBack can check more than ids.
        if (exact)
            change.presentRows.append(historyRecord(now[i]));
    }
    return change;
}

std::optional<RowsChange> takeBack(QList<Item> &list, const RowsChange &change)
{
    // at is the index just past the row named by after, or 0.
    qsizetype at = 0;
    if (change.after) {
        const auto found =
            std::find_if(list.cbegin(), list.cend(), [&](const Item &i) { return i.id == *change.after; });
        if (found == list.cend())
            return std::nullopt;
        at = found - list.cbegin() + 1;
    }
    const qsizetype n = change.present.size();
    if (at + n > list.size())
        return std::nullopt;
    const bool exact = change.exact;
    for (qsizetype k = 0; k < n; ++k) {
        const Item &item = list[at + k];
        // Any row in the run that is not the recorded one makes the change unfit and leaves the
        // list untouched.
        if (item.id != change.present[k] || (exact && !rowAsRecorded(item, change.presentRows[k])))
            return std::nullopt;
    }
    RowsChange back;
    back.after = change.after;
    back.exact = exact;
    QHash<int, std::optional<QString>> uids;
    // The rows now in place become the inverse's rows, so the other stack can put them back.
    for (qsizetype k = 0; k < n; ++k) {
        const Item &item = list[at + k];
        back.rows.append(historyRecord(item));
        uids.insert(item.id, item.uid);
    }
    QList<Item> restored;
    restored.reserve(change.rows.size());
    for (const ItemRecord &r : change.rows) {
        back.present.append(r.id);
        // A row saved since keeps the database row it was given.
        const auto uid = uids.constFind(r.id);
        // A restored row keeps a uid its current version has, else the one recorded.
        const std::optional<QString> keep = uid != uids.cend() && *uid ? *uid : r.uid;
        restored.append(Item(r.text, ItemArgs{r.id, keep, r.done, r.note, r.depth}));
        if (exact)
            back.presentRows.append(historyRecord(restored.back()));
    }
    // A run of equal length is overwritten in place; otherwise the list is rebuilt around it.
    if (n == restored.size()) {
        for (qsizetype k = 0; k < n; ++k)
            list[at + k] = std::move(restored[k]);
    } else {
        QList<Item> next;
        next.reserve(list.size() - n + restored.size());
        next.append(list.mid(0, at));
        next.append(restored);
        next.append(list.mid(at + n));
        list = std::move(next);
    }
    return back;
}

OutlineHistory::OutlineHistory(OutlineState &state, Store &store, OutlinePort &port)
    : state(state), store(store), port(port)
{
}

OutlineSnapshot OutlineHistory::snapshot() const
{
    return OutlineSnapshot{state.items(), state.selection().anchor(), state.selection().end()};
}

bool OutlineHistory::remember(std::optional<OutlineSnapshot> entry)
{
    // Without an entry, nothing is remembered during a grip move; moveEnd passes its own snapshot.
    if (!entry && state.gripMove().movingRows())
        return false;
    // An earlier pending snapshot becomes its own step first.
    settle();
    pending = entry ? std::move(*entry) : snapshot();
    // Unless an undo or redo has armed the history, the last typed row goes with the step.
    pendingTyped = armed ? std::nullopt : lastTyped;
    handOver.reset();
    redoHandOver.reset();
    // A new edit ends the redo chain.
    redoStack.clear();
    return true;
}

void OutlineHistory::settle()
{
    if (!pending)
        return;
    OutlineSnapshot before = std::move(*pending);
    pending.reset();
    undoStack.push_back(
        Step{rowsChange(before.items, state.items()), before.selFrom, before.selTo, std::nullopt, pendingTyped});
    pendingTyped.reset();
    if (undoStack.size() > historyLimit)
        undoStack.erase(undoStack.begin());
    // changes counts history changes, so growLastEntry can tell whether its entry is still the
    // newest.
    ++changes;
}

bool OutlineHistory::growLastEntry(quint64 version, const QList<Item> &before)
{
    // The entry grows only if nothing was added, undone or left pending since the caller's
    // version.
    if (version != changes || pending || undoStack.empty())
        return false;
    // The diff is redone from the caller's rows, keeping the entry's selection and typing.
    undoStack.back().change = rowsChange(before, state.items());
    return true;
}

void OutlineHistory::replaceLastEntry(bool pushed, const OutlineSnapshot &entry)
{
    if (!pushed)
        return;
    // The rows are those the edit recorded; only the selection was cleared in between.
    if (pending) {
        pending->selFrom = entry.selFrom;
        pending->selTo = entry.selTo;
    } else if (!undoStack.empty()) {
        undoStack.back().selFrom = entry.selFrom;
        undoStack.back().selTo = entry.selTo;
    }
}

void OutlineHistory::attachSource(bool pushed, const QDate &date, const QList<Item> &before)
{
    settle();
    // The source day's change is an exact diff, so undo touches that day only while its rows
    // match.
    if (pushed && !undoStack.empty())
        undoStack.back().source = SourceStep{date, rowsChange(before, store.day(date).items, true)};
}

void OutlineHistory::clear()
{
    // Bumping changes makes any version held by a caller too old to grow an entry.
    ++changes;
    pending.reset();
    pendingTyped.reset();
    lastTyped.reset();
    handOver.reset();
    undoStack.clear();
    redoStack.clear();
    parked.clear();
}

bool OutlineHistory::takesUndo(const OutlineRow &row, bool redo) const
{
    // A row without a field (not shown on a screen) has no text steps to ask about.
    const bool ownSteps = row.port() && row.port()->hasTextSteps(redo);
    // After an undo or redo, the outline takes the key unless this row is the handover row and has
    // its own steps; otherwise only a shown row with no steps left hands it over.
    if (armed)
        return (redo ? redoHandOver : handOver) != row.id() || !ownSteps;
    return row.port() && !ownSteps;
}

void OutlineHistory::park(int itemId, FieldHistory &&steps)
{
    // The ghost row and empty histories are not parked.
    if (itemId == OutlineRow::ghostId || (steps.undoSteps() == 0 && steps.redoSteps() == 0))
        return;
    // A row keeps at most one parked history; a newer one replaces it.
    std::erase_if(parked, [itemId](const auto &p) { return p.first == itemId; });
    // No step older than the outline's own could bring the row back.
    if (parked.size() >= historyLimit)
        parked.erase(parked.begin());
    parked.emplace_back(itemId, std::move(steps));
}

FieldHistory OutlineHistory::textSteps(int itemId, const Clock &clock)
{
    const auto it = std::find_if(parked.begin(), parked.end(), [itemId](const auto &p) { return p.first == itemId; });
    // A row with nothing parked gets a fresh history on the given clock.
    if (it == parked.end())
        return FieldHistory(clock);
    FieldHistory steps = std::move(it->second);
    parked.erase(it);
    return steps;
}

qsizetype OutlineHistory::kept() const
{
    qsizetype n = 0;
    // Both stacks count, including the changes kept for source days.
    for (const auto *stack : {&undoStack, &redoStack})
        for (const Step &s : *stack)
            n += s.change.kept() + (s.source ? s.source->change.kept() : 0);
    return n;
}

bool OutlineHistory::unundo(bool redo)
{
    // A paste still landing is one step with the rows still to come: they
    // land first, so that undo takes it all back and redo brings it all.
    if (state.edits().pasteLanding())
        state.edits().finishPastes();
    settle();
    auto &from = redo ? redoStack : undoStack;
    auto &to = redo ? undoStack : redoStack;
    // Undo and redo are refused while a grip move runs.
    if (from.empty() || state.gripMove().movingRows())
        return false;
    state.gestures().hideMenu();
    // Focus and selection are read before the change and stored on the opposite step, so stepping
    // back restores them.
    const std::optional<int> hadFocus = state.focusedId();
    const std::optional<int> selFrom = state.selection().anchor();
    const std::optional<int> selTo = state.selection().end();

    QList<Item> &list = state.items();
    std::optional<RowsChange> back = takeBack(list, from.back().change);
    if (!back) {
        // Rows changed by a hand the history did not see: no step fits them any more.
        clear();
        return false;
    }
    Step entry = std::move(from.back());
    from.pop_back();
    ++changes;
    std::optional<SourceStep> sourceBack;
    if (entry.source)
        sourceBack = stepSource(*entry.source);
    // Undone from a row whose typing was undone before it: redone, that
    // typing is redone next.
    std::optional<int> typedAfter;
    // Only an undo made from a real row, with no selection, records that row for its typing to be
    // redone next.
    if (!redo && hadFocus && *hadFocus != OutlineRow::ghostId && !selFrom)
        typedAfter = hadFocus;
    to.push_back(Step{std::move(*back), selFrom, selTo, std::move(sourceBack), entry.typedRow, typedAfter});

    // The step's own selection comes back with its rows.
    state.selection().restore(entry.selFrom, entry.selTo);
    state.changed();
    armed = true;

    // Typing came just before the step undone: that row's field undoes next;
    // or just after the step redone: that row's field redoes next.
    handOver.reset();
    redoHandOver.reset();
    const std::optional<int> next = redo ? entry.typedAfter : entry.typedRow;
    // The handover needs no selection and a row that still exists.
    if (next && !state.selection().range() && state.indexOf(*next)) {
        (redo ? redoHandOver : handOver) = next;
        state.focus(*next);
        return true;
    }

    if (state.selection().range()) {
        port.focusRows();
        return true;
    }
    // Focus falls back to the ghost row when nothing real had it or that row is gone.
    if (!hadFocus || *hadFocus == OutlineRow::ghostId || !state.indexOf(*hadFocus))
        state.focus(OutlineRow::ghostId);
    else
        state.focus(*hadFocus);
    return true;
}

std::optional<OutlineHistory::SourceStep> OutlineHistory::stepSource(const SourceStep &step)
{
    // Only a day left as the carry left it: later edits there are not overwritten.
    std::optional<RowsChange> back = takeBack(store.day(step.date).items, step.change);
    if (!back)
        return std::nullopt;
    // The store is told the source day's week changed.
    store.changed(WeekId::of(step.date));
    return SourceStep{step.date, std::move(*back)};
}

} // namespace ovrin
