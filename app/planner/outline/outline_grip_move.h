#pragma once

#include "planner/outline/outline_history.h"
#include "planner/outline/outline_move.h"

#include <QList>
#include <optional>
#include <utility>

namespace ovrin {

class OutlinePort;
class OutlineState;
struct Day;

// What the grip does to the rows: pressed, it turns the caret row into a
// selection (and gives the caret back when released without a move);
// dragged, it moves the selected block with its children as one undo step.
class OutlineGripMove
{
public:
    OutlineGripMove(OutlineState &state, OutlinePort &port);

    void gripDown();
    void gripUp();
    bool gripHeld() const { return gripIsDown; }
    // The pointer was let go away from the grip.
    void letGo() { gripIsDown = false; }

    // `heights` are the rows' heights in the current order.
    void moveStart(const QList<double> &heights, bool compact);
    void moveUpdate(double dx, double dy);
    void moveEnd();
    bool movingRows() const { return move.has_value(); }
    double moveLift() const { return lift; }
    // The block being moved, as current indexes; none outside a move.
    std::optional<std::pair<int, int>> moveBlock() const;
    // The rows the grip stands beside: the selection, else the caret row.
    std::optional<std::pair<int, int>> gripBlock() const;

private:
    void gripCaret();
    void backToCaret();
    bool moveStale() const;

    OutlineState &state;
    OutlinePort &port;
    bool gripIsDown = false;
    std::optional<std::pair<int, int>> rememberedCaret; // (offset, item id)

    struct MoveState
    {
        MoveStart start;
        QList<Item> records; // the starting arrangement, for the undo entry
        QList<int> ids;            // the items by starting index
        const Day *day = nullptr;  // the Day the move writes into
        QList<int> written;        // the ids in the order the move last left them
        bool compact = false;
        bool menuWasShown = false;
        bool stale = false;        // the day changed under the move
    };
    std::optional<MoveState> move;
    double moveDx = 0;
    double moveDy = 0;
    double lift = 0;
};

} // namespace ovrin
