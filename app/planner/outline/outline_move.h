#pragma once

#include <QList>

namespace ovrin {

// A drag-move as it began: every row's depth and height in the starting
// order, and the block being moved as starting indexes [start, end).
struct MoveStart
{
    QList<int> depths;
    QList<double> heights;
    int start = 0;
    int end = 0;
};

// Where the rows stand after the pointer travelled (dx, dy) from the start:
// `order` holds starting indexes in their new order, `depths` the depth at
// each new position, `lift` the block's vertical offset from its slot, and
// `changed` whether order or depths differ from the start.
struct MoveStep
{
    QList<int> order;
    QList<int> depths;
    double lift = 0;
    bool changed = false;
    bool operator==(const MoveStep &) const = default;
};

// Pixels of horizontal travel per depth level.
double moveLevelWidth(bool compact);

MoveStep moveStep(const MoveStart &start, double dx, double dy, bool compact);

} // namespace ovrin
