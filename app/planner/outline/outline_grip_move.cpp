/*
 * Holds what the grip does to the rows: pressing turns the caret row into a one-row selection and
 * remembers the caret, and a drag reorders the Items list in place while it runs. moveStart
 * captures the block (the selection plus the deeper rows hanging below it) with the starting ids,
 * depths and heights; each moveUpdate asks moveStep for an order and depths from the total offset
 * and rewrites the list when they differ. moveEnd compares the result with the starting rows and,
 * if anything changed, records the start as one undo entry, then gives the caret back. Once the
 * day or the row order changes under the move, it stops writing.
 */
#include "planner/outline/outline_grip_move.h"

#include "planner/outline/outline_state.h"

#include <QHash>
#include <algorithm>

namespace ovrin {

OutlineGripMove::OutlineGripMove(OutlineState &state, OutlinePort &port) : state(state), port(port) {}

std::optional<std::pair<int, int>> OutlineGripMove::gripBlock() const
{
    // A selection wins over the caret row.
    if (const auto r = state.selection().range())
        return r;
    if (const auto c = state.caretRow())
        return std::make_pair(*c, *c);
    return std::nullopt;
}

void OutlineGripMove::gripDown()
{
    gripIsDown = true;
    gripCaret();
}

void OutlineGripMove::gripUp()
{
    gripIsDown = false;
    // After a move, moveEnd gives the caret back itself.
    if (!move)
        backToCaret();
}

void OutlineGripMove::gripCaret()
{
    // With a selection already there, no caret is remembered, so backToCaret later does nothing.
    if (state.selection().range())
        return;
    const auto a = state.caretRow();
    if (!a)
        return;
    const int id = state.items()[*a].id;
    const TextValue &v = state.row(id)->value();
    // The offset is the field's extent when its value is valid, else the end of the text: "abc"
    // gives 3.
    rememberedCaret = std::make_pair(v.valid() ? v.extent : static_cast<int>(v.text.size()), id);
    state.selection().select(*a, *a);
}

void OutlineGripMove::backToCaret()
{
    if (!rememberedCaret)
        return;
    const auto [offset, id] = *rememberedCaret;
    rememberedCaret.reset();
    state.selection().unselect();
    state.focus(id, offset);
}

void OutlineGripMove::moveStart(const QList<double> &heights, bool compact)
{
    const auto r = state.selection().range();
    // A second start while a move runs is ignored.
    if (!r || move)
        return;
    const QList<Item> &list = state.items();
    const int count = static_cast<int>(list.size());
    // The block ends before the first row no deeper than its shallowest row: selection 2..3 at
    // depths 1 and 2, then row 4 at 2 and row 5 at 1, gives start 2 and end 5, exclusive.
    int shallowest = list[r->first].depth;
    for (int i = r->first; i <= r->second; ++i)
        shallowest = std::min(shallowest, list[i].depth);
    // The block takes every row that hangs below the selection.
    int end = r->second + 1;
    while (end < count && list[end].depth > shallowest)
        ++end;

    MoveState m;
    m.start.start = r->first;
    m.start.end = end;
    for (int i = 0; i < count; ++i) {
        m.start.depths.append(list[i].depth);
        // Rows without a given height count as 0 high.
        m.start.heights.append(i < heights.size() ? heights[i] : 0.0);
        m.ids.append(list[i].id);
    }
    m.records = list;
    m.day = &state.day();
    // written starts as the current ids, so moveStale accepts the untouched list.
    m.written = m.ids;
    m.compact = compact;
    // The menu is hidden during the move and shown again after it if it was up.
    m.menuWasShown = state.gestures().menuShown();
    state.gestures().hideMenu();
    move = std::move(m);
    moveDx = moveDy = lift = 0;
    port.rebuild();
    port.haptic();
}

// The move writes into the Day it started on; a reload or any other hand
// that replaced the rows means its Item values are no longer the day's.
bool OutlineGripMove::moveStale() const
{
    if (&state.day() != move->day)
        return true;
    const QList<Item> &list = state.items();
    if (list.size() != move->written.size())
        return true;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].id != move->written[i])
            return true;
    return false;
}

void OutlineGripMove::moveUpdate(double dx, double dy)
{
    // Once stale, every later update of this move is ignored.
    if (!move || move->stale)
        return;
    if (moveStale()) {
        move->stale = true;
        return;
    }
    // Offsets add up from the move's start, and moveStep always gets the totals.
    moveDx += dx;
    moveDy += dy;
    const MoveStep step = moveStep(move->start, moveDx, moveDy, move->compact);
    QList<Item> &list = state.items();
    bool changedNow = false;
    // step.order maps each new position to a starting index; any id or depth that differs from the
    // list means a rewrite.
    for (qsizetype k = 0; k < list.size(); ++k)
        if (list[k].id != move->ids[step.order[k]] || list[k].depth != step.depths[k])
            changedNow = true;
    if (changedNow) {
        // Items are taken by id from the current list, so text typed since the start is carried
        // along with the moved row.
        QHash<int, qsizetype> at;
        for (qsizetype k = 0; k < list.size(); ++k)
            at.insert(list[k].id, k);
        QList<Item> next;
        next.reserve(list.size());
        for (qsizetype k = 0; k < list.size(); ++k) {
            Item item = list[at.value(move->ids[step.order[k]])];
            item.depth = step.depths[k];
            next.append(std::move(item));
        }
        list = std::move(next);
        // written follows the move's own changes, so moveStale does not flag them.
        move->written.clear();
        for (const Item &item : list)
            move->written.append(item.id);
    }
    lift = step.lift;
    port.rebuild();
    if (changedNow)
        port.haptic();
}

std::optional<std::pair<int, int>> OutlineGripMove::moveBlock() const
{
    if (!move || move->stale)
        return std::nullopt;
    // The block is found again by the ids of its first and last starting rows; end is exclusive,
    // hence the minus one.
    const auto first = state.indexOf(move->ids[move->start.start]);
    const auto last = state.indexOf(move->ids[move->start.end - 1]);
    if (!first || !last)
        return std::nullopt;
    return std::make_pair(*first, *last);
}

void OutlineGripMove::moveEnd()
{
    if (!move)
        return;
    // Staleness is checked once more, so rows replaced since the last update are not recorded.
    const bool stale = move->stale || moveStale();
    const MoveState m = std::move(*move);
    move.reset();
    lift = 0;
    moveDx = moveDy = 0;
    port.rebuild();
    // A drag that leaves ids, depths, done, note and text as they started records no undo entry.
    if (!stale && !std::equal(state.items().cbegin(), state.items().cend(), m.records.cbegin(), m.records.cend(),
                              [](const Item &a, const Item &b) {
                                  return a.id == b.id && a.depth == b.depth && a.done == b.done && a.note == b.note &&
                                         a.text == b.text;
                              })) {
        const OutlineSelection &selection = state.selection();
        // The starting rows go in as the snapshot and are settled at once, so the whole move is
        // one undo step.
        state.history().remember(OutlineSnapshot{m.records, selection.anchor(), selection.end()});
        state.history().settle();
        state.history().setArmed(true);
        state.changed();
    }
    if (m.menuWasShown)
        state.afterFrame([this] { state.gestures().showMenu(); });
    // The grip is released and the caret restored if gripCaret remembered one.
    gripIsDown = false;
    backToCaret();
}

} // namespace ovrin
