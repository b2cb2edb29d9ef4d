// Pointer gestures of the outline: row selection by mouse drag and long
// press, the row menu, swipes, the grip's drag-move, and the carry-over.
#include "planner/outline/outline_state.h"

#include "journal/store.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace ovrin {

namespace {

QList<ItemRecord> records(const QList<Item> &items)
{
    QList<ItemRecord> out;
    out.reserve(items.size());
    for (const Item &item : items)
        out.append(ItemRecord{item.depth, item.done, item.id, item.note, item.text, item.uid});
    return out;
}

// Uids arrive with the next save; they do not make a day another day.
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

} // namespace

void OutlineState::pointerDown(std::optional<int> row, bool mouse, bool primaryOnly)
{
    if (gripIsDown || !mouse || !primaryOnly)
        dragStart.reset();
    else
        dragStart = row;
}

void OutlineState::dragTo(std::optional<int> current)
{
    if (!dragStart || !current || *dragStart >= items().size())
        return;
    // Inside one row the drag stays the field's own text selection.
    if (*dragStart == *current && !range())
        return;
    if (!selecting) {
        selecting = true;
        port.rebuild();
    }
    const QList<Item> &list = items();
    const int end = std::clamp(*current, 0, static_cast<int>(list.size()) - 1);
    if (anchorId != list[*dragStart].id || endId != list[end].id)
        select(*dragStart, end);
    dropTextSelection();
    if (range() && !rowsHaveFocus)
        port.focusRows();
}

void OutlineState::endDrag()
{
    dragStart.reset();
    gripIsDown = false;
    if (!selecting)
        return;
    selecting = false;
    port.rebuild();
    if (!range())
        return;
    frames.afterFrame([this, alive = std::weak_ptr<bool>(alive)] {
        if (!alive.expired() && range() && port.onScreen())
            port.focusRows();
    });
}

void OutlineState::longPress(std::optional<int> row)
{
    if (gripIsDown || !row || *row < 0 || *row >= items().size())
        return;
    hideMenu();
    port.haptic();
    dragStart = row;
    selecting = true;
    select(*row, *row);
}

void OutlineState::longPressEnd()
{
    endDrag();
    frames.afterFrame([this, alive = std::weak_ptr<bool>(alive)] {
        if (!alive.expired())
            showMenu();
    });
}

void OutlineState::swipeStart(std::optional<int> row, bool onRow)
{
    if (gripIsDown || !row || !onRow || *row < 0 || *row >= items().size())
        return;
    hideMenu();
    swipeId = items()[*row].id;
    swipeDistance = 0;
    port.rebuild();
}

void OutlineState::swipeUpdate(double dx)
{
    if (!swipeId)
        return;
    const auto b = indexOf(*swipeId);
    if (!b)
        return;
    const bool wasPast = std::abs(swipeDistance) >= swipeThreshold;
    swipeDistance += dx;
    const bool isPast = std::abs(swipeDistance) >= swipeThreshold;
    if (wasPast != isPast && swipeCan(*b, swipeDistance))
        port.haptic();
    port.rebuild();
}

void OutlineState::swipeEnd()
{
    if (!swipeId)
        return;
    const auto b = indexOf(*swipeId);
    const double x = swipeDistance;
    swipeId.reset();
    swipeDistance = 0;
    port.rebuild();
    // A swipe the depth rules refuse records no empty undo entry.
    if (!b || std::abs(x) < swipeThreshold || !swipeCan(*b, x))
        return;
    edit([i = *b, x](Day &d) {
        if (x > 0)
            d.indent(i);
        else
            d.outdent(i);
    });
}

std::optional<int> OutlineState::swipeRow() const
{
    return swipeId ? indexOf(*swipeId) : std::nullopt;
}

bool OutlineState::swipeCan(int i, double x) const
{
    const QList<Item> &list = items();
    if (i < 0 || i >= list.size())
        return false;
    if (x > 0)
        return i > 0 && list[i - 1].depth >= list[i].depth;
    return list[i].depth > 0;
}

double OutlineState::swipeShift(int index) const
{
    if (swipeDistance == 0)
        return 0;
    if (swipeCan(index, swipeDistance))
        return std::clamp(swipeDistance, -swipeTravel, swipeTravel);
    return std::clamp(swipeDistance / 4, -swipeResisted, swipeResisted);
}

void OutlineState::showMenu()
{
    const auto r = range();
    if (!r || !port.onScreen())
        return;
    menuOpen = port.showMenu(r->first, r->second);
}

void OutlineState::hideMenu()
{
    if (!menuOpen)
        return;
    menuOpen = false;
    port.hideMenu();
}

void OutlineState::menuCopy()
{
    copySelection();
    unselect();
}

void OutlineState::menuDelete()
{
    if (const auto r = range())
        deleteRows(r->first, r->second, false);
}

std::optional<std::pair<int, int>> OutlineState::gripBlock() const
{
    if (const auto r = range())
        return r;
    if (const auto c = caretRow())
        return std::make_pair(*c, *c);
    return std::nullopt;
}

void OutlineState::gripDown()
{
    gripIsDown = true;
    gripCaret();
}

void OutlineState::gripUp()
{
    gripIsDown = false;
    if (!move)
        backToCaret();
}

void OutlineState::gripCaret()
{
    if (range())
        return;
    const auto a = caretRow();
    if (!a)
        return;
    const int id = items()[*a].id;
    const TextValue &v = registry.at(id)->value();
    rememberedCaret = std::make_pair(v.valid() ? v.extent : static_cast<int>(v.text.size()), id);
    select(*a, *a);
}

void OutlineState::backToCaret()
{
    if (!rememberedCaret)
        return;
    const auto [offset, id] = *rememberedCaret;
    rememberedCaret.reset();
    unselect();
    focus(id, offset);
}

void OutlineState::moveStart(const QList<double> &heights, bool compact)
{
    const auto r = range();
    if (!r || move)
        return;
    const QList<Item> &list = items();
    const int count = static_cast<int>(list.size());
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
        m.start.heights.append(i < heights.size() ? heights[i] : 0.0);
        m.ids.append(list[i].id);
    }
    m.records = records(list);
    m.day = &day();
    m.written = m.ids;
    m.compact = compact;
    m.menuWasShown = menuOpen;
    hideMenu();
    move = std::move(m);
    moving = true;
    moveDx = moveDy = lift = 0;
    port.rebuild();
    port.haptic();
}

// The move writes into the Day it started on; a reload or any other hand
// that replaced the rows means its Item values are no longer the day's.
bool OutlineState::moveStale() const
{
    if (&day() != move->day)
        return true;
    const QList<Item> &list = items();
    if (list.size() != move->written.size())
        return true;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].id != move->written[i])
            return true;
    return false;
}

void OutlineState::moveUpdate(double dx, double dy)
{
    if (!move || move->stale)
        return;
    if (moveStale()) {
        move->stale = true;
        return;
    }
    moveDx += dx;
    moveDy += dy;
    const MoveStep step = moveStep(move->start, moveDx, moveDy, move->compact);
    QList<Item> &list = items();
    bool changedNow = false;
    for (qsizetype k = 0; k < list.size(); ++k)
        if (list[k].id != move->ids[step.order[k]] || list[k].depth != step.depths[k])
            changedNow = true;
    if (changedNow) {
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
        move->written.clear();
        for (const Item &item : list)
            move->written.append(item.id);
    }
    lift = step.lift;
    port.rebuild();
    if (changedNow)
        port.haptic();
}

std::optional<std::pair<int, int>> OutlineState::moveBlock() const
{
    if (!move || move->stale)
        return std::nullopt;
    const auto first = indexOf(move->ids[move->start.start]);
    const auto last = indexOf(move->ids[move->start.end - 1]);
    if (!first || !last)
        return std::nullopt;
    return std::make_pair(*first, *last);
}

void OutlineState::moveEnd()
{
    if (!move)
        return;
    const bool stale = move->stale || moveStale();
    const MoveState m = std::move(*move);
    move.reset();
    moving = false;
    lift = 0;
    moveDx = moveDy = 0;
    port.rebuild();
    if (!stale && !sameRows(items(), m.records)) {
        remember(OutlineSnapshot{m.records, anchorId, endId, std::nullopt});
        armed = true;
        changed();
    }
    if (m.menuWasShown)
        frames.afterFrame([this, alive = std::weak_ptr<bool>(alive)] {
            if (!alive.expired())
                showMenu();
        });
    gripIsDown = false;
    backToCaret();
}

std::optional<CarryOver> OutlineState::carryOffer() const
{
    if (!items().isEmpty())
        return std::nullopt;
    const QDate today = midnight(QDateTime::fromMSecsSinceEpoch(store.clock().nowMs()));
    if (shown < today)
        return std::nullopt;
    return carryOverFrom(store, shown);
}

bool OutlineState::carry(const CarryOver &offer, bool moveRows)
{
    if (!port.onScreen() || !items().isEmpty() || offer.copies.isEmpty())
        return false;
    const bool pushed = edit(
        [&offer](Day &d) {
            // Fresh ids: an offer may be older than the rows it was made from.
            for (const Item &c : offer.copies)
                d.items.append(Item(c.text, ItemArgs{.note = c.note, .depth = c.depth}));
        },
        OutlineRow::ghostId, 0);
    if (!moveRows)
        return true;
    const QList<ItemRecord> before = records(store.day(offer.from).items);
    takeCarried(store, offer);
    const QList<ItemRecord> after = records(store.day(offer.from).items);
    // Undo puts the rows back on the day before too, or they would be lost from both days.
    if (pushed && !undoStack.empty())
        undoStack.back().source = SourceChange{offer.from, before, after};
    return true;
}

void OutlineState::stepSource(const SourceChange &change, bool redo)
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
