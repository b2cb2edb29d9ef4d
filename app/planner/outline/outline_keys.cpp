// What the outline does with keys: in an item row, in the ghost row and on
// selected rows. An ignored key goes on to the row's text field.
#include "planner/outline/outline_state.h"

#include <algorithm>

namespace ovrin {

using Key = KeyPress::Key;

namespace {

KeyResult handledIf(bool acted)
{
    return acted ? KeyResult::handled : KeyResult::ignored;
}

} // namespace

KeyResult OutlineState::key(OutlineRow &row, const KeyPress &press)
{
    if (auto handler = row.keys)
        return handler(press);
    return KeyResult::ignored;
}

KeyResult OutlineState::itemKey(int itemId, OutlineRow &row, const KeyPress &press)
{
    if (press.release || row.composing())
        return KeyResult::ignored;
    const auto index = indexOf(itemId);
    if (!index)
        return KeyResult::ignored;
    const int i = *index;
    const QList<Item> &list = items();
    const int count = static_cast<int>(list.size());
    const Item &item = list[i];
    const TextValue &v = row.value();
    const int length = static_cast<int>(v.text.size());
    const int o = v.valid() ? v.base : 0;
    const bool atStart = v.collapsed() && v.base == 0;

    switch (press.key) {
    case Key::z:
        if (press.mod)
            return handledIf(armed && unundo(press.shift));
        break;
    case Key::enter:
        if (press.mod) {
            if (!item.note)
                edit([i](Day &d) { d.items[i].done = !d.items[i].done; });
            return KeyResult::handled;
        }
        enter(i, o);
        return KeyResult::handled;
    case Key::tab:
        if (press.shift)
            edit([i](Day &d) { d.outdent(i); });
        else
            edit([i](Day &d) { d.indent(i); });
        return KeyResult::handled;
    case Key::backspace:
        if (atStart)
            return handledIf(backspace(i));
        break;
    case Key::a:
        if (press.mod && v.valid() && v.start() == 0 && v.end() == length) {
            select(0, count - 1);
            return KeyResult::handled;
        }
        break;
    case Key::v:
        if (press.mod) {
            paste(&row, i);
            return KeyResult::handled;
        }
        break;
    case Key::up:
    case Key::down: {
        const bool up = press.key == Key::up;
        if (press.mod && press.shift) {
            edit([i, up](Day &d) { d.move(i, up ? -1 : 1); }, itemId, o);
            return KeyResult::handled;
        }
        if (press.shift) {
            if (up && v.valid() && v.extent == 0) {
                select(i, std::max(i - 1, 0));
                return KeyResult::handled;
            }
            if (!up && v.valid() && v.extent == length) {
                select(i, std::min(i + 1, count - 1));
                return KeyResult::handled;
            }
            break;
        }
        if (up) {
            if (i > 0)
                focus(list[i - 1].id, o);
        } else {
            focus(i == count - 1 ? OutlineRow::ghostId : list[i + 1].id, o);
        }
        return KeyResult::handled;
    }
    default:
        break;
    }
    return KeyResult::ignored;
}

KeyResult OutlineState::ghostKey(const KeyPress &press)
{
    OutlineRow &g = ghost();
    const QList<Item> &list = items();
    if (press.release || g.composing())
        return KeyResult::ignored;
    const int count = static_cast<int>(list.size());
    const bool empty = g.text().isEmpty();
    // A day without items pastes list text as rows too; its field alone
    // would take every line into one to-do.
    if (press.key == Key::v && press.mod && empty) {
        paste(&g, count);
        return KeyResult::handled;
    }
    if (list.isEmpty())
        return KeyResult::ignored;
    switch (press.key) {
    case Key::a:
        if (press.mod && empty) {
            select(0, count - 1);
            return KeyResult::handled;
        }
        break;
    case Key::z:
        if (press.mod)
            return handledIf(armed && unundo(press.shift));
        break;
    case Key::up:
        if (press.shift && !press.mod && empty) {
            select(count - 1, count - 1);
            return KeyResult::handled;
        }
        focus(list.back().id);
        return KeyResult::handled;
    case Key::backspace:
        if (empty) {
            focus(list.back().id);
            return KeyResult::handled;
        }
        break;
    default:
        break;
    }
    return KeyResult::ignored;
}

KeyResult OutlineState::rowsKey(const KeyPress &press)
{
    const auto r = range();
    if (press.release || !rowsHaveFocus || !r)
        return KeyResult::ignored;
    const auto [first, last] = *r;
    const QList<Item> &list = items();
    const int count = static_cast<int>(list.size());
    switch (press.key) {
    case Key::z:
        if (!press.mod)
            break;
        unundo(press.shift);
        return KeyResult::handled;
    case Key::a:
        if (!press.mod)
            break;
        select(0, count - 1);
        return KeyResult::handled;
    case Key::c:
    case Key::x:
        if (!press.mod)
            break;
        copySelection();
        if (press.key == Key::x)
            deleteRows(first, last);
        return KeyResult::handled;
    case Key::v:
        if (!press.mod)
            break;
        paste(nullptr, first, last - first + 1);
        return KeyResult::handled;
    case Key::backspace:
    case Key::del:
        deleteRows(first, last);
        return KeyResult::handled;
    case Key::tab: {
        int shift = 0;
        if (press.shift) {
            int least = list[first].depth;
            for (int i = first; i <= last; ++i)
                least = std::min(least, list[i].depth);
            shift = least > 0 ? -1 : 0;
        } else if (first > 0 && list[first - 1].depth >= list[first].depth) {
            shift = 1;
        }
        // Only the selected rows move: unselected children keep their depth.
        edit([=](Day &d) {
            for (int i = first; i <= last; ++i)
                d.items[i].depth += shift;
        });
        return KeyResult::handled;
    }
    case Key::enter:
        if (press.mod) {
            bool allDone = true;
            for (int i = first; i <= last; ++i)
                if (!list[i].note && !list[i].done)
                    allDone = false;
            edit([=](Day &d) {
                for (int i = first; i <= last; ++i)
                    if (!d.items[i].note)
                        d.items[i].done = !allDone;
            });
            return KeyResult::handled;
        }
        [[fallthrough]];
    case Key::escape: {
        const auto at = endId ? indexOf(*endId) : std::nullopt;
        const int id = list[at ? *at : last].id;
        unselect();
        focus(id);
        return KeyResult::handled;
    }
    case Key::up:
    case Key::down: {
        const bool up = press.key == Key::up;
        if (press.shift) {
            const auto at = indexOf(*endId);
            const int moved = up ? *at - 1 : *at + 1;
            if (moved >= 0 && moved < count) {
                endId = list[moved].id;
                port.rebuild();
            }
            return KeyResult::handled;
        }
        const int id = list[up ? first : last].id;
        unselect();
        if (up)
            focus(id, 0);
        else
            focus(id);
        return KeyResult::handled;
    }
    default:
        break;
    }
    return KeyResult::ignored;
}

void OutlineState::enter(int index, int offset)
{
    QList<Item> &list = items();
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
            if (OutlineRow *shown = this->row(rid))
                shown->setText(split.text);
            d.items.insert(index + 1, fresh);
        },
        freshId, 0);
}

bool OutlineState::backspace(int index)
{
    const QList<Item> &list = items();
    const Item &s = list[index];
    if (s.text.isEmpty()) {
        const int target = index >= 1 ? list[index - 1].id : OutlineRow::ghostId;
        edit([this, index](Day &) { remove(index); }, target);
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
            if (OutlineRow *shown = row(pid))
                shown->setText(p.text);
            remove(index);
        },
        pid, joint);
    return true;
}

} // namespace ovrin
