/*
 * Turns key presses into outline actions in three places: an item row's text field, the ghost row
 * after the items, and a block of selected rows. Each handler reads items and caret through the
 * shared OutlineState and sends edits, selection, focus and undo there. Answering ignored hands
 * the key to the row's own field, which is how typing keeps its own undo, backspace and arrows.
 */
#include "planner/outline/outline_keys.h"

#include "planner/outline/outline_state.h"

#include <algorithm>

namespace ovrin {

using Key = KeyPress::Key;

namespace {

// A key whose outline action did nothing goes on to the text field.
KeyResult handledIf(bool acted)
{
    return acted ? KeyResult::handled : KeyResult::ignored;
}

} // namespace

OutlineKeys::OutlineKeys(OutlineState &state) : state(state) {}

KeyResult OutlineKeys::itemKey(int itemId, OutlineRow &row, const KeyPress &press)
{
    // Key releases and input-method composition stay with the field, as do rows whose item is no
    // longer listed.
    if (press.release || row.composing())
        return KeyResult::ignored;
    const auto index = state.indexOf(itemId);
    if (!index)
        return KeyResult::ignored;
    const int i = *index;
    const QList<Item> &list = state.items();
    const int count = static_cast<int>(list.size());
    const Item &item = list[i];
    const TextValue &v = row.value();
    const int length = static_cast<int>(v.text.size());
    // The caret offset handed to enter, moves and focus; 0 when the field has no valid value.
    const int o = v.valid() ? v.base : 0;
    const bool atStart = v.collapsed() && v.base == 0;

    switch (press.key) {
    case Key::z:
        // Handled only if the outline owns undo here and had a step to take; otherwise the field
        // undoes its own typing.
        if (press.mod)
            return handledIf(state.history().takesUndo(row, press.shift) && state.history().unundo(press.shift));
        break;
    case Key::enter:
        // Ctrl+Enter toggles done on to-dos; on a note it does nothing yet stays handled, so the
        // field never sees it.
        if (press.mod) {
            if (!item.note)
                state.edits().edit([i](Day &d) { d.items[i].done = !d.items[i].done; });
            return KeyResult::handled;
        }
        state.edits().enter(i, o);
        return KeyResult::handled;
    case Key::tab:
        if (press.shift)
            state.edits().edit([i](Day &d) { d.outdent(i); });
        else
            state.edits().edit([i](Day &d) { d.indent(i); });
        return KeyResult::handled;
    case Key::backspace:
        // At a collapsed caret at offset 0, backspace goes to the field unless the outline acted
        // on the rows.
        if (atStart)
            return handledIf(state.edits().backspace(i));
        break;
    case Key::a:
        // Ctrl+A selects all rows only once the whole text is selected, so the first press takes
        // the text and the second the rows; in an empty row start, end and length are all 0, so
        // one press does.
        if (press.mod && v.valid() && v.start() == 0 && v.end() == length) {
            state.selection().select(0, count - 1);
            return KeyResult::handled;
        }
        break;
    case Key::v:
        if (press.mod) {
            state.edits().paste(&row, i);
            return KeyResult::handled;
        }
        break;
    case Key::up:
    case Key::down: {
        const bool up = press.key == Key::up;
        // Ctrl+Shift+Up/Down moves the item one place.
        if (press.mod && press.shift) {
            state.edits().edit([i, up](Day &d) { d.move(i, up ? -1 : 1); }, itemId, o);
            return KeyResult::handled;
        }
        if (press.shift) {
            // Shift+Up with the head at the text's start, or Shift+Down with it at the end,
            // becomes a row selection of this row and its neighbour, clamped to the list; other
            // shift-arrows stay with the field.
            if (up && v.valid() && v.extent == 0) {
                state.selection().select(i, std::max(i - 1, 0));
                return KeyResult::handled;
            }
            if (!up && v.valid() && v.extent == length) {
                state.selection().select(i, std::min(i + 1, count - 1));
                return KeyResult::handled;
            }
            break;
        }
        // Plain arrows always leave the row: Up on the first row is handled but does nothing, and
        // Down on the last reaches the ghost row.
        if (up) {
            if (i > 0)
                state.focus(list[i - 1].id, o);
        } else {
            state.focus(i == count - 1 ? OutlineRow::ghostId : list[i + 1].id, o);
        }
        return KeyResult::handled;
    }
    default:
        break;
    }
    return KeyResult::ignored;
}

KeyResult OutlineKeys::ghostKey(const KeyPress &press)
{
    OutlineRow &g = state.ghost();
    const QList<Item> &list = state.items();
    if (press.release || g.composing())
        return KeyResult::ignored;
    const int count = static_cast<int>(list.size());
    const bool empty = g.text().isEmpty();
    // A day without items pastes list text as rows too; its field alone
    // would take every line into one to-do.
    if (press.key == Key::v && press.mod && empty) {
        state.edits().paste(&g, count);
        return KeyResult::handled;
    }
    // Every other key needs rows to act on; with none, the field takes it.
    if (list.isEmpty())
        return KeyResult::ignored;
    switch (press.key) {
    case Key::a:
        if (press.mod && empty) {
            state.selection().select(0, count - 1);
            return KeyResult::handled;
        }
        break;
    case Key::z:
        if (press.mod)
            return handledIf(state.history().takesUndo(g, press.shift) && state.history().unundo(press.shift));
        break;
    case Key::up:
        // Shift+Up from an empty ghost row selects the last row; any other Up focuses that row.
        if (press.shift && !press.mod && empty) {
            state.selection().select(count - 1, count - 1);
            return KeyResult::handled;
        }
        state.focus(list.back().id);
        return KeyResult::handled;
    case Key::backspace:
        if (empty) {
            state.focus(list.back().id);
            return KeyResult::handled;
        }
        break;
    default:
        break;
    }
    return KeyResult::ignored;
}

KeyResult OutlineKeys::rowsKey(const KeyPress &press)
{
    const auto r = state.selection().range();
    // first and last are inclusive indexes of the selected block.
    if (press.release || !state.rowsFocused() || !r)
        return KeyResult::ignored;
    const auto [first, last] = *r;
    const QList<Item> &list = state.items();
    const int count = static_cast<int>(list.size());
    switch (press.key) {
    case Key::z:
        if (!press.mod)
            break;
        // No field sits behind a selection, so undo is handled whether or not a step existed.
        state.history().unundo(press.shift);
        return KeyResult::handled;
    case Key::a:
        if (!press.mod)
            break;
        state.selection().select(0, count - 1);
        return KeyResult::handled;
    case Key::c:
    case Key::x:
        if (!press.mod)
            break;
        state.edits().copySelection();
        if (press.key == Key::x)
            state.edits().deleteRows(first, last);
        return KeyResult::handled;
    case Key::v:
        if (!press.mod)
            break;
        // Paste replaces the selection: rows 2 to 4 give a count of 3.
        state.edits().paste(nullptr, first, last - first + 1);
        return KeyResult::handled;
    case Key::backspace:
    case Key::del:
        state.edits().deleteRows(first, last);
        return KeyResult::handled;
    case Key::tab: {
        // Shift+Tab lifts the block only if every row is deeper than 0, so depths 1, 2, 0 stay
        // put; Tab needs the row above at least as deep as the first, so above 0 and first 1 does
        // nothing.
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
        state.edits().edit([=](Day &d) {
            for (int i = first; i <= last; ++i)
                d.items[i].depth += shift;
        });
        return KeyResult::handled;
    }
    case Key::enter:
        if (press.mod) {
            // Ctrl+Enter marks every selected to-do done unless all already are, in which case it
            // clears them; notes neither count nor change.
            bool allDone = true;
            for (int i = first; i <= last; ++i)
                if (!list[i].note && !list[i].done)
                    allDone = false;
            state.edits().edit([=](Day &d) {
                for (int i = first; i <= last; ++i)
                    if (!d.items[i].note)
                        d.items[i].done = !allDone;
            });
            return KeyResult::handled;
        }
        [[fallthrough]];
    case Key::escape: {
        // Focus lands on the selection's moving end while that row is still listed, else on its
        // last row.
        const auto end = state.selection().end();
        const auto at = end ? state.indexOf(*end) : std::nullopt;
        const int id = list[at ? *at : last].id;
        state.selection().unselect();
        state.focus(id);
        return KeyResult::handled;
    }
    case Key::up:
    case Key::down: {
        const bool up = press.key == Key::up;
        if (press.shift) {
            const auto at = state.indexOf(*state.selection().end());
            const int moved = up ? *at - 1 : *at + 1;
            if (moved >= 0 && moved < count)
                state.selection().setEnd(list[moved].id);
            return KeyResult::handled;
        }
        const int id = list[up ? first : last].id;
        state.selection().unselect();
        if (up)
            state.focus(id, 0);
        else
            state.focus(id);
        return KeyResult::handled;
    }
    default:
        break;
    }
    return KeyResult::ignored;
}

} // namespace ovrin
