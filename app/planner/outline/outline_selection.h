#pragma once

#include <optional>
#include <utility>

namespace ovrin {

class OutlinePort;
class OutlineState;

// The selected rows, kept as the item ids of the anchor and the moving end so
// that the selection follows its items through edits; gone when either is.
class OutlineSelection
{
public:
    OutlineSelection(OutlineState &state, OutlinePort &port);

    // Selects the rows from index `anchor` to `end` (clamped) and gives the keys to the rows.
    void select(int anchor, int end);
    void unselect();
    // The selected rows as [first, last] indexes.
    std::optional<std::pair<int, int>> range() const;
    std::optional<int> anchor() const { return anchorId; }
    std::optional<int> end() const { return endId; }
    // Moves the end to another item, keeping the anchor.
    void setEnd(int itemId);
    // Puts back a selection an undo step kept; the caller rebuilds.
    void restore(std::optional<int> anchor, std::optional<int> end);

private:
    OutlineState &state;
    OutlinePort &port;
    std::optional<int> anchorId;
    std::optional<int> endId;
};

} // namespace ovrin
