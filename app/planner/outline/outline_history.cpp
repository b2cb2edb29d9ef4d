// Undo, redo, paste and copy of the outline.
#include "planner/outline/outline_state.h"

#include "journal/markdown.h"

#include <algorithm>

namespace ovrin {

OutlineSnapshot OutlineState::snapshot() const
{
    OutlineSnapshot s;
    const QList<Item> &list = items();
    s.items.reserve(list.size());
    for (const Item &item : list)
        s.items.append(ItemRecord{item.depth, item.done, item.id, item.note, item.text, item.uid});
    s.selFrom = anchorId;
    s.selTo = endId;
    return s;
}

bool OutlineState::remember(std::optional<OutlineSnapshot> entry)
{
    if (!entry && moving)
        return false;
    undoStack.push_back(entry ? std::move(*entry) : snapshot());
    if (undoStack.size() > historyLimit)
        undoStack.erase(undoStack.begin());
    redoStack.clear();
    return true;
}

// Edits that take their snapshot before the selection is cleared swap it in
// for the one edit() recorded, so that undo brings the selection back.
void OutlineState::replaceLastEntry(bool pushed, OutlineSnapshot entry)
{
    if (pushed && !undoStack.empty())
        undoStack.back() = std::move(entry);
}

bool OutlineState::unundo(bool redo)
{
    auto &source = redo ? redoStack : undoStack;
    auto &target = redo ? undoStack : redoStack;
    if (source.empty() || moving)
        return false;
    hideMenu();
    target.push_back(snapshot());
    OutlineSnapshot entry = std::move(source.back());
    source.pop_back();
    target.back().source = entry.source;
    if (entry.source)
        stepSource(*entry.source, redo);

    std::optional<int> hadFocus;
    for (const auto &[id, r] : registry)
        if (r->focused() && !hadFocus)
            hadFocus = id;
    if (!hadFocus && ghost().focused())
        hadFocus = OutlineRow::ghostId;

    QList<Item> &list = items();
    list.clear();
    list.reserve(entry.items.size());
    for (const ItemRecord &r : entry.items)
        list.append(Item(r.text, ItemArgs{r.id, r.uid, r.done, r.note, r.depth}));
    anchorId = entry.selFrom;
    endId = entry.selTo;
    changed();
    armed = true;

    if (range()) {
        port.focusRows();
        return true;
    }
    if (!hadFocus || *hadFocus == OutlineRow::ghostId || !indexOf(*hadFocus))
        focus(OutlineRow::ghostId);
    else
        focus(*hadFocus);
    return true;
}

void OutlineState::paste(OutlineRow *target, int index, int replace)
{
    // The clipboard answers later: keep ids, not positions, and find them again then.
    std::optional<int> targetId;
    if (target)
        targetId = target->id();
    QList<int> replaced;
    const QList<Item> &list = items();
    for (int i = index; i < index + replace && i < list.size(); ++i)
        replaced.append(list[i].id);
    clipboard.read([this, alive = std::weak_ptr<bool>(alive), targetId, replaced,
                    replace](std::optional<QString> text) {
        if (alive.expired() || !text || text->isEmpty() || !port.onScreen())
            return;
        applyPaste(targetId ? *targetId : std::optional<int>(), replaced, replace, *text);
    });
}

void OutlineState::applyPaste(std::optional<int> targetId, const QList<int> &replaced, int replace,
                              const QString &text)
{
    QList<Item> &list = items();
    OutlineRow *target = nullptr;
    int index = 0;
    if (targetId) {
        if (*targetId == OutlineRow::ghostId) {
            target = &ghost();
            index = static_cast<int>(list.size());
        } else {
            const auto at = indexOf(*targetId);
            target = row(*targetId);
            if (!at || !target)
                return;
            index = *at;
        }
    } else {
        // The selected rows must all still be there, one after another.
        if (replaced.size() != replace || replaced.isEmpty())
            return;
        const auto first = indexOf(replaced.front());
        if (!first)
            return;
        for (int k = 0; k < replaced.size(); ++k)
            if (*first + k >= list.size() || list[*first + k].id != replaced[k])
                return;
        index = *first;
    }

    QString trimmed = text;
    while (!trimmed.isEmpty() && trimmed.back().isSpace())
        trimmed.chop(1);
    const bool oneLine = !trimmed.contains(u'\n') && !trimmed.contains(u'\r') && !text.endsWith(u'\n') &&
                         !text.endsWith(u'\r');
    if (target && oneLine) {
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

    QList<Item> pasted = parseItems(text);
    if (pasted.isEmpty())
        return;
    int n = replace;
    int shift = 0;
    if (!target || target == ghostRow.get()) {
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
    for (Item &item : pasted)
        item.depth += shift;

    OutlineSnapshot before = snapshot();
    unselect();
    const int lastId = pasted.back().id;
    const bool pushed = edit(
        [&](Day &d) {
            for (int i = index + n - 1; i >= index; --i)
                remove(i);
            for (int k = 0; k < pasted.size(); ++k)
                d.items.insert(index + k, pasted[k]);
        },
        lastId);
    replaceLastEntry(pushed, std::move(before));
}

void OutlineState::copySelection()
{
    const auto r = range();
    if (!r)
        return;
    clipboard.write(formatItems(items().mid(r->first, r->second - r->first + 1)));
}

} // namespace ovrin
