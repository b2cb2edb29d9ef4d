#include "planner/outline/outline_edits.h"

#include "journal/grammar/markdown.h"
#include "journal/store/store.h"
#include "planner/outline/outline_state.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>

namespace ovrin {

OutlineEdits::OutlineEdits(OutlineState &state, Store &store, OutlinePort &port, Clipboard &clipboard)
    : state(state), store(store), port(port), clipboard(clipboard)
{
}

bool OutlineEdits::edit(const std::function<void(Day &)> &change, std::optional<int> focusId,
                        std::optional<int> offset)
{
    const bool pushed = state.history().remember();
    change(state.day());
    state.history().setArmed(true);
    state.day().normalize();
    state.history().settle();
    // The row the caret goes to is built awake: focusing it builds nothing more.
    if (focusId)
        state.wakeSoon(*focusId);
    state.changed();
    if (focusId)
        state.focus(*focusId, offset);
    return pushed;
}

void OutlineEdits::deleteRows(int first, int last, bool focusAfter)
{
    const QList<Item> &list = state.items();
    const int count = static_cast<int>(list.size());
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    if (first > last)
        return;
    OutlineSnapshot before = state.history().snapshot();
    state.selection().unselect();
    int target = OutlineRow::ghostId;
    int offset = 0;
    if (first >= 1) {
        target = list[first - 1].id;
        offset = static_cast<int>(list[first - 1].text.size());
    } else if (last + 1 < count) {
        target = list[last + 1].id;
    }
    const bool pushed = edit(
        [&](Day &) {
            for (int i = last; i >= first; --i)
                state.remove(i);
        },
        focusAfter ? std::optional<int>(target) : std::nullopt, offset);
    state.history().replaceLastEntry(pushed, before);
}

void OutlineEdits::enter(int index, int offset)
{
    QList<Item> &list = state.items();
    if (index < 0 || index >= list.size())
        return;
    const Item &r = list[index];
    const int rid = r.id;
    if (r.text.isEmpty() && r.depth >= 1) {
        edit([index](Day &d) { d.outdent(index); }, rid, 0);
        return;
    }
    const int length = static_cast<int>(r.text.size());
    const int c = std::clamp(offset, 0, length);
    Item fresh(r.text.mid(c), ItemArgs{.note = r.note});
    const bool firstChild = c == length && index + 1 < list.size() && list[index + 1].depth > r.depth;
    fresh.depth = r.depth + (firstChild ? 1 : 0);
    const int freshId = fresh.id;
    edit(
        [&](Day &d) {
            Item &split = d.items[index];
            split.text = split.text.left(c);
            if (OutlineRow *shown = state.row(rid))
                shown->setText(split.text);
            d.items.insert(index + 1, fresh);
        },
        freshId, 0);
}

bool OutlineEdits::backspace(int index)
{
    const QList<Item> &list = state.items();
    const Item &s = list[index];
    if (s.text.isEmpty()) {
        const int target = index >= 1 ? list[index - 1].id : OutlineRow::ghostId;
        edit([this, index](Day &) { state.remove(index); }, target);
        return true;
    }
    if (s.depth >= 1 && (index == 0 || list[index - 1].depth < s.depth)) {
        edit([index](Day &d) { d.outdent(index); }, s.id, 0);
        return true;
    }
    if (index == 0)
        return false;
    const int pid = list[index - 1].id;
    const int joint = static_cast<int>(list[index - 1].text.size());
    edit(
        [this, index, pid](Day &d) {
            Item &p = d.items[index - 1];
            p.text += d.items[index].text;
            if (OutlineRow *shown = state.row(pid))
                shown->setText(p.text);
            state.remove(index);
        },
        pid, joint);
    return true;
}

void OutlineEdits::toggleDone(int itemId)
{
    const auto index = state.indexOf(itemId);
    if (!index)
        return;
    edit([i = *index](Day &d) { d.items[i].done = !d.items[i].done; });
}

void OutlineEdits::paste(OutlineRow *target, int index, int replace, std::optional<QString> text)
{
    // The clipboard answers later: keep ids, not positions, and find them again then.
    std::optional<int> targetId;
    if (target)
        targetId = target->id();
    QList<int> replaced;
    const QList<Item> &list = state.items();
    for (int i = index; i < index + replace && i < list.size(); ++i)
        replaced.append(list[i].id);
    const auto pasted = [this, alive = state.lifetime(), targetId, replaced, replace](std::optional<QString> text) {
        if (alive.expired() || !text || text->isEmpty() || !port.onScreen())
            return;
        applyPaste(targetId ? *targetId : std::optional<int>(), replaced, replace, *text);
    };
    if (text)
        pasted(text);
    else
        clipboard.read(pasted);
}

void OutlineEdits::applyPaste(std::optional<int> targetId, const QList<int> &replaced, int replace,
                              const QString &text)
{
    // Looked at in place: a copy to trim would copy megabytes of a long paste.
    qsizetype kept = text.size();
    while (kept > 0 && text[kept - 1].isSpace())
        --kept;
    const QStringView trimmed = QStringView(text).first(kept);
    PendingPaste paste{targetId, replaced, replace, text};
    paste.oneLine = !trimmed.contains(u'\n') && !trimmed.contains(u'\r') && !text.endsWith(u'\n') &&
                    !text.endsWith(u'\r');
    // Text within a row changes no rows: it goes in at once.
    if (paste.oneLine) {
        land(paste, false);
        return;
    }
    pastes.push_back(std::move(paste));
    if (pastes.size() == 1)
        readPastes();
}

namespace {

// Where the next part of a pasted text ends: after about `lines` lines, before
// a line that begins with neither space nor tab nor anything trimmed. Such a
// line starts the nesting afresh, so the parts read as the whole text does.
// `counted` grows by the lines the part holds.
qsizetype pastePartEnd(const QString &text, qsizetype from, int lines, int &counted)
{
    const qsizetype size = text.size();
    int n = 0;
    while (from < size) {
        const qsizetype newline = text.indexOf(u'\n', from);
        if (newline < 0)
            break;
        from = newline + 1;
        if (++n >= lines && from < size && !text[from].isSpace() && text[from].unicode() != 0xFEFF) {
            counted += n;
            return from;
        }
    }
    counted += n;
    return size;
}

// Lines read between two looks at the clock.
constexpr int pasteLinesPerRead = 256;

// A part that read a paste for this long lands it in the next part.
constexpr qint64 landingAfterReadingMs = OutlineState::partMs / 4;

} // namespace

bool OutlineEdits::landingDue(const PendingPaste &paste) const
{
    if (paste.rows.isEmpty())
        return false;
    // Each later part waits for the Store to have saved the one before: rows
    // handed over while a save writes the last ones would start it again. All
    // read, or the Store failing, the rest lands at once.
    return !paste.started || savedUp || paste.read >= paste.text.size() || store.saveFailure();
}

void OutlineEdits::readPastes()
{
    if (pastes.empty())
        return;
    // Held out of the queue while a part works on it: a landing can take the
    // focus from the rows (the row pasted into goes), and that lands pastes.
    PendingPaste paste = std::move(pastes.front());
    pastes.pop_front();
    inHand = true;
    // A part either lands what the parts before read (landing is a part's
    // work of its own) or reads until its lines are read or its time is up,
    // whichever comes first; each read ends where the nesting starts afresh.
    const auto landRead = [this, &paste] {
        if (paste.started)
            landMore(paste, false, true);
        else
            land(paste, false);
    };
    if (landingDue(paste)) {
        landRead();
    } else {
        const Clock &clock = state.clock();
        const qint64 startedMs = clock.nowMs();
        int lines = 0;
        while (paste.read < paste.text.size() && lines < pasteLinesPerTurn) {
            const qsizetype end = pastePartEnd(paste.text, paste.read,
                                               std::min(pasteLinesPerRead, pasteLinesPerTurn - lines), lines);
            paste.rows.append(parseItems(paste.text.sliced(paste.read, end - paste.read)));
            paste.read = end;
            if (clock.nowMs() - startedMs >= OutlineState::partMs)
                break;
        }
        // A part that read for long leaves the landing to the next one.
        if (clock.nowMs() - startedMs < landingAfterReadingMs && landingDue(paste))
            landRead();
    }
    inHand = false;
    if (paste.read < paste.text.size() || !paste.rows.isEmpty())
        pastes.push_front(std::move(paste));
    if (!pastes.empty())
        state.nextPart([this] { readPastes(); });
}

void OutlineEdits::landPastesNow()
{
    landAll(true, true);
}

void OutlineEdits::finishPastes()
{
    landAll(false, false);
}

void OutlineEdits::landAll(bool quietly, bool moveCaret)
{
    // The paste a part is landing goes on in the parts after it, and those
    // queued behind it wait for it.
    if (inHand)
        return;
    while (!pastes.empty()) {
        PendingPaste paste = std::move(pastes.front());
        pastes.pop_front();
        paste.rows.append(parseItems(paste.text.sliced(paste.read)));
        paste.read = paste.text.size();
        if (paste.started)
            landMore(paste, quietly, moveCaret);
        else
            land(paste, quietly, moveCaret);
    }
}

void OutlineEdits::handOver(bool quietly)
{
    if (!quietly) {
        savedUp = false;
        store.whenSaved(WeekId::of(state.date()), &saves, [this] { savedUp = true; });
    }
    store.saveSoon();
}

void OutlineEdits::land(PendingPaste &paste, bool quietly, bool moveCaret)
{
    // A paste whose place is gone is dropped whole, the rest of it unread.
    const auto drop = [&paste] {
        paste.rows.clear();
        paste.read = paste.text.size();
    };
    QList<Item> &list = state.items();
    OutlineRow *target = nullptr;
    int index = 0;
    const int replace = paste.replace;
    if (const auto targetId = paste.targetId) {
        if (*targetId == OutlineRow::ghostId) {
            target = &state.ghost();
            index = static_cast<int>(list.size());
        } else {
            const auto at = state.indexOf(*targetId);
            target = state.row(*targetId);
            if (!at || !target)
                return drop();
            index = *at;
        }
    } else {
        // The selected rows must all still be there, one after another.
        const QList<int> &replaced = paste.replaced;
        if (replaced.size() != replace || replaced.isEmpty())
            return drop();
        const auto first = state.indexOf(replaced.front());
        if (!first)
            return drop();
        for (int k = 0; k < replaced.size(); ++k)
            if (*first + k >= list.size() || list[*first + k].id != replaced[k])
                return drop();
        index = *first;
    }

    const QString &text = paste.text;
    if (target && paste.oneLine) {
        // Through the field, whose undo then takes the paste back alone.
        if (RowPort *field = target->port()) {
            field->paste(text);
            return;
        }
        const TextValue &v = target->value();
        QString s = v.text;
        int caret = 0;
        if (v.valid()) {
            s.replace(v.start(), v.end() - v.start(), text);
            caret = v.start() + static_cast<int>(text.size());
        } else {
            s += text;
            caret = static_cast<int>(s.size());
        }
        target->setValue(TextValue::caret(s, caret));
        return;
    }

    QList<Item> pasted = paste.oneLine ? parseItems(text) : std::exchange(paste.rows, {});
    if (pasted.isEmpty())
        return;
    int n = replace;
    int shift = 0;
    if (!target || target == &state.ghost()) {
        n = target ? 0 : n;
        shift = n >= 1 ? list[index].depth : 0;
    } else {
        const Item &r = list[index];
        shift = r.depth;
        if (r.text.isEmpty()) {
            n = 1;
        } else {
            index += 1;
            n = 0;
        }
    }
    paste.started = true;
    paste.shift = shift;
    paste.landedIds.reserve(pasted.size());
    for (Item &item : pasted) {
        item.depth += shift;
        paste.landedIds.append(item.id);
    }

    const auto insert = [&](Day &d, bool removeRows) {
        if (removeRows) {
            for (int i = index + n - 1; i >= index; --i)
                state.remove(i);
        } else {
            d.items.remove(index, n);
        }
        // The pasted rows' list becomes the day's, the day's rows moved into
        // its room: a new list for a long paste would fault in megabytes of
        // fresh memory in the frame the paste lands in.
        const qsizetype count = pasted.size();
        pasted.reserve(count + d.items.size());
        for (qsizetype i = 0; i < d.items.size(); ++i)
            pasted.append(std::move(d.items[i]));
        std::rotate(pasted.begin(), pasted.begin() + count, pasted.begin() + count + index);
        d.items = std::move(pasted);
    };
    if (quietly) {
        // Nothing on screen is touched: the outline is going, or turning to another day.
        insert(state.day(), false);
        state.day().normalize();
        store.typed(WeekId::of(state.date()));
        handOver(true);
        return;
    }
    OutlineSnapshot before = state.history().snapshot();
    state.selection().unselect();
    state.shortenNextBuild();
    const int lastId = pasted.back().id;
    if (moveCaret) {
        paste.caretRows = {lastId};
        if (const auto caret = state.focusedId())
            paste.caretRows.append(*caret);
    }
    const bool pushed =
        edit([&](Day &d) { insert(d, true); }, moveCaret ? std::optional<int>(lastId) : std::nullopt);
    state.history().replaceLastEntry(pushed, before);
    paste.step = pushed ? std::optional<quint64>(state.history().version()) : std::nullopt;
    paste.before = std::move(before.items);
    handOver(false);
}

void OutlineEdits::landMore(PendingPaste &paste, bool quietly, bool moveCaret)
{
    QList<Item> more = std::exchange(paste.rows, {});
    if (more.isEmpty() || paste.landedIds.isEmpty())
        return;
    QList<Item> &list = state.items();
    // After the last row of the paste still on the day: the person may have
    // taken some of them off meanwhile. With none left, the rest goes too.
    std::optional<int> at = state.indexOf(paste.landedIds.back());
    if (!at) {
        QHash<int, int> where;
        where.reserve(list.size());
        for (int i = 0; i < list.size(); ++i)
            where.insert(list[i].id, i);
        for (qsizetype k = paste.landedIds.size() - 2; k >= 0 && !at; --k)
            if (const auto found = where.constFind(paste.landedIds[k]); found != where.cend())
                at = *found;
        if (!at)
            return;
    }
    const int lastBefore = list[*at].id;
    const int index = *at + 1;
    paste.landedIds.reserve(paste.landedIds.size() + more.size());
    for (Item &item : more) {
        item.depth += paste.shift;
        paste.landedIds.append(item.id);
    }
    const int lastId = more.back().id;
    const qsizetype count = more.size();
    const auto insert = [&](Day &d) {
        const qsizetype was = d.items.size();
        d.items.reserve(was + count);
        for (Item &item : more)
            d.items.append(std::move(item));
        std::rotate(d.items.begin() + index, d.items.begin() + was, d.items.end());
    };
    if (quietly) {
        insert(state.day());
        state.day().normalize();
        store.typed(WeekId::of(state.date()));
        handOver(true);
        return;
    }
    // The caret follows the paste's end unless the person put it elsewhere.
    const std::optional<int> caret = state.focusedId();
    const bool follow = moveCaret && (!caret || *caret == lastBefore || paste.caretRows.contains(*caret));
    if (follow)
        paste.caretRows.append(lastId);
    if (const auto r = state.selection().range(); r && r->second >= index)
        state.selection().unselect();
    state.shortenNextBuild();
    if (paste.step && *paste.step == state.history().version()) {
        // Nothing was done since the paste's own step: that step takes these rows too.
        insert(state.day());
        state.day().normalize();
        state.history().growLastEntry(*paste.step, paste.before);
        if (follow)
            state.wakeSoon(lastId);
        state.changed();
        if (follow)
            state.focus(lastId);
    } else {
        OutlineSnapshot before = state.history().snapshot();
        const bool pushed =
            edit([&](Day &d) { insert(d); }, follow ? std::optional<int>(lastId) : std::nullopt);
        paste.step = pushed ? std::optional<quint64>(state.history().version()) : std::nullopt;
        paste.before = std::move(before.items);
    }
    handOver(false);
}

void OutlineEdits::copySelection()
{
    const auto r = state.selection().range();
    if (!r)
        return;
    clipboard.write(formatItems(state.items().mid(r->first, r->second - r->first + 1)));
}

std::optional<CarryOver> OutlineEdits::carryOffer() const
{
    if (!state.items().isEmpty())
        return std::nullopt;
    const QDate today = midnight(QDateTime::fromMSecsSinceEpoch(store.clock().nowMs()));
    if (state.date() < today)
        return std::nullopt;
    return carryOverFrom(store, state.date());
}

bool OutlineEdits::carry(const CarryOver &offer, bool moveRows)
{
    if (!port.onScreen() || !state.items().isEmpty() || offer.copies.isEmpty())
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
    const QList<Item> before = store.day(offer.from).items;
    takeCarried(store, offer);
    // Undo puts the rows back on the day before too, or they would be lost from both days.
    state.history().attachSource(pushed, offer.from, before);
    return true;
}

} // namespace ovrin
