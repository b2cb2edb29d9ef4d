/*
 * Turns pointer events on the outline's rows into row selection, swipes that indent or outdent,
 * and the row menu, working on the shared OutlineState and asking the OutlinePort to rebuild,
 * focus, buzz or show the menu. A mouse drag runs pointerDown, then dragTo calls, then endDrag; a
 * long press selects one row, and its end opens the menu a frame later. A swipe follows its row by
 * item id rather than index, so swipeUpdate and swipeEnd find the row even if rows shifted, and
 * only swipeEnd writes an edit. The selecting flag marks that a gesture owns the selection, and
 * each change of it causes a rebuild.
 */
#include "planner/outline/outline_gestures.h"

#include "planner/outline/outline_state.h"

#include <algorithm>
#include <cmath>

namespace ovrin {

OutlineGestures::OutlineGestures(OutlineState &state, OutlinePort &port) : state(state), port(port) {}

void OutlineGestures::pointerDown(std::optional<int> row, bool mouse, bool primaryOnly)
{
    // A held grip, a touch, or other buttons pressed with the primary one all clear dragStart, so
    // later dragTo calls do nothing.
    if (state.gripMove().gripHeld() || !mouse || !primaryOnly)
        dragStart.reset();
    else
        dragStart = row;
}

void OutlineGestures::dragTo(std::optional<int> current)
{
    OutlineSelection &selection = state.selection();
    // Rows may have been removed since the press, so dragStart is checked against the current
    // count before list[*dragStart] is read.
    if (!dragStart || !current || *dragStart >= state.items().size())
        return;
    // Inside one row the drag stays the field's own text selection.
    if (*dragStart == *current && !selection.range())
        return;
    // Only the first drag step that leaves the start row switches to row selection and rebuilds;
    // later steps skip the rebuild.
    if (!selecting) {
        selecting = true;
        port.rebuild();
    }
    const QList<Item> &list = state.items();
    // A pointer below the last row selects up to it: row 9 with 5 items gives end 4.
    const int end = std::clamp(*current, 0, static_cast<int>(list.size()) - 1);
    // Selecting drops the rows' text selections itself.
    if (selection.anchor() != list[*dragStart].id || selection.end() != list[end].id)
        selection.select(*dragStart, end);
    else
        state.dropTextSelection();
    // Focus moves to the rows only while a range exists and they do not hold it already.
    if (selection.range() && !state.rowsFocused())
        port.focusRows();
}

void OutlineGestures::endDrag()
{
    // The start row and the grip are released on every pointer up, even when no row selection ran.
    dragStart.reset();
    state.gripMove().letGo();
    if (!selecting)
        return;
    selecting = false;
    port.rebuild();
    if (!state.selection().range())
        return;
    // Deferred one frame and checked again, since by then the selection may be gone or the outline
    // off screen.
    state.afterFrame([this] {
        if (state.selection().range() && port.onScreen())
            port.focusRows();
    });
}

void OutlineGestures::longPress(std::optional<int> row)
{
    if (state.gripMove().gripHeld() || !row || *row < 0 || *row >= state.items().size())
        return;
    hideMenu();
    port.haptic();
    // A later dragTo extends from this row, and endDrag does the rebuild and focus as for a mouse
    // drag.
    dragStart = row;
    selecting = true;
    state.selection().select(*row, *row);
}

void OutlineGestures::longPressEnd()
{
    endDrag();
    // showMenu checks the selection and the screen itself when the frame comes.
    state.afterFrame([this] { showMenu(); });
}

void OutlineGestures::swipeStart(std::optional<int> row, bool onRow)
{
    // A swipe from the ghost row (onRow false) or with the grip held never starts.
    if (state.gripMove().gripHeld() || !row || !onRow || *row < 0 || *row >= state.items().size())
        return;
    hideMenu();
    swipeId = state.items()[*row].id;
    swipeDistance = 0;
    port.rebuild();
}

void OutlineGestures::swipeUpdate(double dx)
{
    if (!swipeId)
        return;
    const auto b = state.indexOf(*swipeId);
    if (!b)
        return;
    // The haptic fires on crossing the threshold either way: a distance of 35 plus 10 gives 45,
    // past 40, so it buzzes if the depth rules allow the move.
    const bool wasPast = std::abs(swipeDistance) >= swipeThreshold;
    swipeDistance += dx;
    const bool isPast = std::abs(swipeDistance) >= swipeThreshold;
    if (wasPast != isPast && swipeCan(*b, swipeDistance))
        port.haptic();
    port.rebuild();
}

void OutlineGestures::swipeEnd()
{
    if (!swipeId)
        return;
    const auto b = state.indexOf(*swipeId);
    const double x = swipeDistance;
    // State is cleared and rows rebuilt before the check, so the row snaps back whether or not the
    // edit applies.
    swipeId.reset();
    swipeDistance = 0;
    port.rebuild();
    // A swipe the depth rules refuse records no empty undo entry.
    if (!b || std::abs(x) < swipeThreshold || !swipeCan(*b, x))
        return;
    // Positive distance indents, negative outdents, at the index found when the swipe ended.
    state.edits().edit([i = *b, x](Day &d) {
        if (x > 0)
            d.indent(i);
        else
            d.outdent(i);
    });
}

std::optional<int> OutlineGestures::swipeRow() const
{
    return swipeId ? state.indexOf(*swipeId) : std::nullopt;
}

bool OutlineGestures::swipeCan(int i, double x) const
{
    const QList<Item> &list = state.items();
    if (i < 0 || i >= list.size())
        return false;
    if (x > 0)
        return i > 0 && list[i - 1].depth >= list[i].depth;
    return list[i].depth > 0;
}

double OutlineGestures::swipeShift(int index) const
{
    if (swipeDistance == 0)
        return 0;
    // An allowed swipe follows the finger up to 60 either way; a refused one moves a quarter as
    // far, capped at 12, so -100 gives -25 and then -12.
    if (swipeCan(index, swipeDistance))
        return std::clamp(swipeDistance, -swipeTravel, swipeTravel);
    return std::clamp(swipeDistance / 4, -swipeResisted, swipeResisted);
}

void OutlineGestures::showMenu()
{
    const auto r = state.selection().range();
    if (!r || !port.onScreen())
        return;
    // menuOpen takes the port's answer, so a menu it could not show is not marked open.
    menuOpen = port.showMenu(r->first, r->second);
}

void OutlineGestures::hideMenu()
{
    if (!menuOpen)
        return;
    menuOpen = false;
    port.hideMenu();
}

void OutlineGestures::menuCopy()
{
    state.edits().copySelection();
    // After copying, the selection is dropped.
    state.selection().unselect();
}

void OutlineGestures::menuDelete()
{
    if (const auto r = state.selection().range())
        state.edits().deleteRows(r->first, r->second, false);
}

} // namespace ovrin
