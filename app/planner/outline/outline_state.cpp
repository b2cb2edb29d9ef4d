#include "planner/outline/outline_state.h"

#include "journal/store/store.h"

#include <QSet>
#include <algorithm>
#include <utility>

namespace ovrin {

OutlineState::OutlineState(Store &store, const QDate &date, OutlinePort &port, FrameScheduler &frames,
                           Clipboard &clipboard)
    : store(store), shown(date), port(port), frames(frames), undo(*this, store, port), selected(*this, port),
      editor(*this, store, port, clipboard), keyboard(*this), pointer(*this, port), mover(*this, port)
{
}

OutlineState::~OutlineState()
{
    // A long paste still being read is the person's: it reaches the day.
    editor.landPastesNow();
    *alive = false;
}

Day &OutlineState::day() const
{
    return store.day(shown);
}

const Clock &OutlineState::clock() const
{
    return store.clock();
}

QList<Item> &OutlineState::items() const
{
    return day().items;
}

void OutlineState::setDate(const QDate &date)
{
    if (!sameDate(date, shown)) {
        editor.landPastesNow();
        undo.clear();
    }
    shown = date;
}

std::optional<int> OutlineState::indexOf(int itemId) const
{
    const QList<Item> &list = items();
    for (int i = 0; i < list.size(); ++i)
        if (list[i].id == itemId)
            return i;
    return std::nullopt;
}

OutlineRow *OutlineState::row(int itemId) const
{
    if (itemId == OutlineRow::ghostId)
        return &const_cast<OutlineState *>(this)->ghost();
    const auto it = registry.find(itemId);
    return it == registry.end() ? nullptr : it->second.get();
}

OutlineRow &OutlineState::ghost()
{
    if (!ghostRow)
        ghostRow = newGhost();
    return *ghostRow;
}

namespace {

bool sameBuiltText(const QString &a, const QString &b)
{
    // A row's text and its item's mostly share their data.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// Whether the built row still shows the item as it stands.
bool stillBuilt(const BuiltRow &b, const Item &item)
{
    const OutlineRow &r = *b.row;
    return r.id() == item.id && b.depth == item.depth && b.note == item.note && b.done == (item.done && !item.note) &&
           (r.composing() || sameBuiltText(r.text(), item.text));
}

} // namespace

const std::vector<BuiltRow> &OutlineState::build()
{
    const QList<Item> &list = items();
    const int count = static_cast<int>(list.size());
    // Rows whose items are still there are marked as this build meets them;
    // the others go at its end.
    ++builds;
    visited = 0;
    if (limit >= count)
        limit = everyRow;

    const auto chosen = selected.range();
    // A swiped row carries its subtree; a moved block is drawn at its lift.
    std::optional<std::pair<int, int>> swiped;
    if (const auto b = pointer.swipeRow()) {
        int k = *b + 1;
        while (k < count && list[k].depth > list[*b].depth)
            ++k;
        swiped = std::make_pair(*b, k - 1);
    }
    const double shiftBy = swiped ? pointer.swipeShift(swiped->first) : 0;
    const auto lifted = mover.moveBlock();
    const bool marks = chosen || swiped || lifted;

    // The last build's item rows that still stand where they stood, from the
    // top and, when it showed every item, from the bottom.
    std::vector<BuiltRow> &rows = shownRows;
    const bool hadGhost = !rows.empty() && rows.back().ghost;
    const size_t before = rows.size() - (hadGhost ? 1 : 0);
    int shownCount = std::min(limit, count);
    size_t head = 0;
    size_t tail = 0;
    if (!marks && !shownMarks) {
        const size_t most = std::min(before, size_t(shownCount));
        while (head < most && stillBuilt(rows[head], list[qsizetype(head)]))
            ++head;
        if (hadGhost && shownCount == count)
            while (tail < most - head && stillBuilt(rows[before - 1 - tail], list[qsizetype(count - 1 - tail)]))
                ++tail;
    }
    shownMarks = marks;

    // The part between is built again; the rows' table and list grow once,
    // not at every doubling while a long day is made (each time moving every
    // row built so far into fresh memory). A part shortened for other work
    // leaves the table's growth, a few milliseconds, to the next.
    const int partLimitMs = std::exchange(nextBuildMs, partMs);
    if (registry.bucket_count() < size_t(shownCount) && partLimitMs == partMs)
        registry.reserve(size_t(count));
    if (shownCount > doublingFrom && rows.capacity() < size_t(count) + 1)
        rows.reserve(size_t(count) + 1);
    std::vector<BuiltRow> middle;
    int made = 0;
    const qint64 startedMs = clock().nowMs();
    const auto partOver = [&] {
        return made == mostMade || (made % clockEvery == 0 && made > 0 && clock().nowMs() - startedMs >= partLimitMs);
    };
    int end = shownCount - int(tail);
    for (int i = int(head); i < end; ++i) {
        const Item &item = list[i];
        const auto found = registry.find(item.id);
        if (found == registry.end() && partOver()) {
            // The rest follow in the next frames, from here on.
            shownCount = limit = end = i;
            tail = 0;
            break;
        }
        ++visited;
        OutlineRow &r = found == registry.end() ? (++made, rowFor(item)) : *found->second;
        r.builtIn = builds;
        // Undo, redo and the assistant change texts in place: show them without moving the focus.
        if (!r.composing() && r.text() != item.text) {
            const int at = std::clamp(r.value().base, 0, static_cast<int>(item.text.size()));
            r.setValue(TextValue::caret(item.text, at));
        }
        BuiltRow b;
        b.row = &r;
        b.index = i;
        b.depth = item.depth;
        b.note = item.note;
        b.done = item.done && !item.note;
        if (chosen && i >= chosen->first && i <= chosen->second) {
            b.selected = true;
            b.roundTop = i == chosen->first;
            b.roundBottom = i == chosen->second;
        }
        if (swiped && i >= swiped->first && i <= swiped->second)
            b.shift = shiftBy;
        if (lifted && i >= lifted->first && i <= lifted->second)
            b.lift = mover.moveLift();
        middle.push_back(b);
    }

    // The rows of the old part that this build did not meet: gone with their
    // items, or standing past what is built now.
    std::vector<OutlineRow *> left;
    for (size_t i = head; i < before - tail; ++i)
        if (rows[i].row != &removedRow && rows[i].row->builtIn != builds)
            left.push_back(rows[i].row);

    const size_t gone = before - head - tail;
    if (hadGhost)
        rows.pop_back();
    rows.erase(rows.begin() + qsizetype(head), rows.end() - qsizetype(tail));
    rows.insert(rows.begin() + qsizetype(head), middle.begin(), middle.end());
    // The rows after the change move only when it changed their number.
    const size_t moved = gone == middle.size() ? head + middle.size() : rows.size();
    for (size_t i = head; i < moved; ++i) {
        rows[i].index = int(i);
        rows[i].row->builtIndex = int(i);
    }
    if (limit < count && !growing) {
        growing = true;
        nextPart([this] {
            growing = false;
            // The day may have shrunk to fit meanwhile: everyRow doubled would overflow.
            if (!port.onScreen() || limit >= everyRow)
                return;
            limit = std::min(everyRow, limit + (limit < doublingFrom ? batch : limit));
            port.rebuild();
        });
    }
    if (limit >= count) {
        BuiltRow b;
        b.row = &ghost();
        b.index = count;
        b.ghost = true;
        b.hint = count == 0;
        b.row->builtIndex = int(rows.size());
        rows.push_back(b);
    }
    // The ghost row below the items changes with the rows just above it.
    const bool hasGhost = limit >= count;
    if (gone == 0 && middle.empty() && (hadGhost == hasGhost && (tail > 0 || head == before)))
        change = BuildChange{rows.size(), 0, 0};
    else if (tail > 0)
        change = BuildChange{head, gone, middle.size()};
    else
        change = BuildChange{head, gone + (hadGhost ? 1 : 0), middle.size() + (hasGhost ? 1 : 0)};

    const auto drop = [this](std::unordered_map<int, std::unique_ptr<OutlineRow>>::iterator it) {
        if (caretHolder == it->second.get())
            caretHolder = nullptr;
        it->second->builtIndex = -1;
        disposeLater(std::move(it->second));
        return registry.erase(it);
    };
    if (!left.empty()) {
        QSet<int> later;
        for (int i = shownCount; i < count; ++i)
            later.insert(list[i].id);
        for (OutlineRow *r : left) {
            r->builtIndex = -1;
            if (!later.contains(r->id()))
                if (const auto it = registry.find(r->id()); it != registry.end() && it->second.get() == r)
                    drop(it);
        }
    }
    // Every item built: a row held for none of them goes (its item left while not built).
    if (shownCount == count && registry.size() > size_t(count)) {
        for (auto it = registry.begin(); it != registry.end();) {
            const int at = it->second->builtIndex;
            const bool shownNow = at >= 0 && size_t(at) < rows.size() && rows[size_t(at)].row == it->second.get();
            it = shownNow ? std::next(it) : drop(it);
        }
    }
    return rows;
}

OutlineRow &OutlineState::rowFor(const Item &item)
{
    auto made = std::make_unique<OutlineRow>(item.id);
    OutlineRow &r = *made;
    r.isAwake = openAwake.remove(item.id);
    r.setText(item.text);
    listen(r, item.id);
    r.keys = [this, &r, id = item.id](const KeyPress &press) { return keyboard.itemKey(id, r, press); };
    registry[item.id] = std::move(made);
    return r;
}

std::unique_ptr<OutlineRow> OutlineState::newGhost()
{
    auto made = std::make_unique<OutlineRow>(OutlineRow::ghostId);
    OutlineRow &r = *made;
    r.isAwake = true;
    r.listener = [this, &r] { ghostTyped(r); };
    r.keys = [this](const KeyPress &press) { return keyboard.ghostKey(press); };
    return made;
}

void OutlineState::listen(OutlineRow &row, int itemId)
{
    row.listener = [this, &row, itemId] { rowTyped(row, itemId); };
}

void OutlineState::ghostTyped(OutlineRow &row)
{
    if (row.composing() || &row != ghostRow.get() || row.text().isEmpty())
        return;
    Item item(row.text());
    const int id = item.id;
    undo.typed(id);
    items().append(item);
    row.itemId = id;
    registry[id] = std::move(ghostRow);
    listen(row, id);
    row.keys = [this, &row, id](const KeyPress &press) { return keyboard.itemKey(id, row, press); };
    ghostRow = newGhost();
    changed();
}

void OutlineState::rowTyped(OutlineRow &row, int itemId)
{
    if (row.composing())
        return;
    const auto index = indexOf(itemId);
    if (!index)
        return;
    Item &item = items()[*index];
    if (item.text == row.text())
        return;
    undo.typed(itemId);
    const bool wasCounted = Day::counted(item);
    QString s = row.text();
    bool converted = false;
    if (!item.note && s.startsWith(QLatin1String("- "))) {
        s.remove(0, 2);
        item.note = true;
        converted = true;
    } else if (item.note && (s.startsWith(QLatin1String("[] ")) || s.startsWith(QLatin1String("[ ] ")))) {
        s.remove(0, s.indexOf(u']') + 2);
        item.note = false;
        converted = true;
    }
    item.text = s;
    if (!converted) {
        // Most keys leave the row a to-do with text: the day's tally stands.
        store.typed(WeekId::of(shown), Day::counted(item) == wasCounted);
        return;
    }
    row.setValue(TextValue::caret(s, 0));
    changed();
}

void OutlineState::changed()
{
    store.changed(WeekId::of(shown));
    port.rebuild();
}

void OutlineState::rowFocusChanged(OutlineRow &row, bool focused)
{
    if (row.hasFocus == focused)
        return;
    row.hasFocus = focused;
    if (focused)
        caretHolder = &row;
    else if (caretHolder == &row)
        caretHolder = nullptr;
    // The grip follows the focused row.
    if (&row != ghostRow.get())
        port.focusMoved();
}

void OutlineState::rowsFocusChanged(bool focused)
{
    rowsHaveFocus = focused;
    if (!focused && selected.range() && !pointer.selectingRows())
        selected.unselect();
}

void OutlineState::focus(int itemId, std::optional<int> offset)
{
    if (OutlineRow *r = row(itemId))
        wake(*r);
    else
        openAwake.insert(itemId);
    const auto give = [this, itemId, offset] {
        OutlineRow *r = row(itemId);
        if (!port.onScreen())
            return;
        if (!r) {
            // A row of a long day still being built (the last of a long paste): it comes in a later frame.
            if (limit < items().size() && indexOf(itemId))
                nextPart([this, itemId, offset] { focus(itemId, offset); });
            return;
        }
        if (!r->awake()) {
            wake(*r);
            focus(itemId, offset);
            return;
        }
        port.focusRow(*r);
        const int n = static_cast<int>(r->text().size());
        const int at = offset ? std::clamp(*offset, 0, n) : n;
        r->setSelection(at, at);
    };
    afterFrame(give, true);
}

void OutlineState::afterFrame(std::function<void()> work, bool movesFocus)
{
    auto guarded = [alive = std::weak_ptr<bool>(alive), work = std::move(work)] {
        if (!alive.expired())
            work();
    };
    if (movesFocus)
        frames.focusAfterFrame(std::move(guarded));
    else
        frames.afterFrame(std::move(guarded));
}

void OutlineState::nextPart(std::function<void()> work)
{
    frames.nextPart([alive = std::weak_ptr<bool>(alive), work = std::move(work)] {
        if (!alive.expired())
            work();
    });
}

void OutlineState::wake(OutlineRow &row)
{
    if (row.isAwake || !port.onScreen())
        return;
    row.isAwake = true;
    port.rebuild();
}

void OutlineState::wakeSoon(int itemId)
{
    if (OutlineRow *r = row(itemId))
        r->isAwake = true;
    else
        openAwake.insert(itemId);
}

void OutlineState::dropTextSelection()
{
    auto collapse = [](OutlineRow &r) {
        const TextValue &v = r.value();
        if (v.valid() && !v.collapsed() && !r.composing())
            r.setSelection(v.extent, v.extent);
    };
    for (auto &[id, r] : registry)
        collapse(*r);
    collapse(ghost());
}

std::optional<int> OutlineState::focusedId()
{
    if (!caretHolder || !caretHolder->focused())
        return std::nullopt;
    if (caretHolder == ghostRow.get())
        return OutlineRow::ghostId;
    const auto it = registry.find(caretHolder->id());
    if (it == registry.end() || it->second.get() != caretHolder)
        return std::nullopt;
    return caretHolder->id();
}

std::optional<int> OutlineState::caretRow() const
{
    const std::optional<int> id = const_cast<OutlineState *>(this)->focusedId();
    if (!id || *id == OutlineRow::ghostId)
        return std::nullopt;
    return indexOf(*id);
}

void OutlineState::remove(int index)
{
    QList<Item> &list = items();
    if (index < 0 || index >= list.size())
        return;
    const auto it = registry.find(list[index].id);
    list.removeAt(index);
    if (it != registry.end()) {
        if (caretHolder == it->second.get())
            caretHolder = nullptr;
        // The last build no longer points at it: the row goes after this frame.
        if (const int at = it->second->builtIndex;
            at >= 0 && size_t(at) < shownRows.size() && shownRows[size_t(at)].row == it->second.get())
            shownRows[size_t(at)].row = &removedRow;
        disposeLater(std::move(it->second));
        registry.erase(it);
    }
}

void OutlineState::disposeLater(std::unique_ptr<OutlineRow> row)
{
    // Its field may still be on screen in this frame.
    row->listener = nullptr;
    row->keys = nullptr;
    frames.afterFrame([dying = std::shared_ptr<OutlineRow>(std::move(row))] {});
}

KeyResult OutlineState::key(OutlineRow &row, const KeyPress &press)
{
    if (auto handler = row.keys)
        return handler(press);
    return KeyResult::ignored;
}

} // namespace ovrin
