/*
 * Keeps the selected rows as two item ids and turns them into an index range only when asked,
 * through the state's indexOf. select maps clamped indexes to ids, rebuilds, and gives the keys to
 * the rows. restore only sets the ids, so the caller must rebuild.
 */
#include "planner/outline/outline_selection.h"

#include "planner/outline/outline_state.h"

#include <algorithm>

namespace ovrin {

OutlineSelection::OutlineSelection(OutlineState &state, OutlinePort &port) : state(state), port(port) {}

void OutlineSelection::select(int anchor, int end)
{
    const QList<Item> &list = state.items();
    // On an empty day nothing is selected and nothing is rebuilt.
    if (list.isEmpty())
        return;
    const int last = static_cast<int>(list.size()) - 1;
    // Example: with 5 items, select(-2, 9) anchors on item 0 and ends on item 4.
    anchorId = list[std::clamp(anchor, 0, last)].id;
    endId = list[std::clamp(end, 0, last)].id;
    port.rebuild();
    port.focusRows();
    // Any text selection collapses to its extent, so only whole rows show as selected.
    state.dropTextSelection();
}

void OutlineSelection::unselect()
{
    state.gestures().hideMenu();
    anchorId.reset();
    endId.reset();
    port.rebuild();
}

std::optional<std::pair<int, int>> OutlineSelection::range() const
{
    if (!anchorId || !endId)
        return std::nullopt;
    const auto a = state.indexOf(*anchorId);
    const auto b = state.indexOf(*endId);
    if (!a || !b)
        return std::nullopt;
    // The range is ordered, so an end above the anchor still works: anchor at 6 and end at 2 gives
    // (2, 6).
    return std::make_pair(std::min(*a, *b), std::max(*a, *b));
}

void OutlineSelection::setEnd(int itemId)
{
    // If the id is not in the day, range answers none.
    endId = itemId;
    port.rebuild();
}

void OutlineSelection::restore(std::optional<int> anchor, std::optional<int> end)
{
    anchorId = anchor;
    endId = end;
}

} // namespace ovrin
