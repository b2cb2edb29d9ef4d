#pragma once

#include "core/clock.h"

#include <QPoint>
#include <memory>
#include <optional>

class QMouseEvent;
class QTouchEvent;

namespace ovrin {

class Outline;
class OutlineState;

// The outline's pointer side: mouse drags over the rows' fields, and the one
// touch being followed, which turns into a long press, a swipe, a tap, or a
// scroll left to the page. It finds the rows under the pointer and tells the state.
class OutlinePointer
{
public:
    static constexpr double touchSlop = 18;

    OutlinePointer(Outline &view, OutlineState &state, Clock &clock);

    // The item row under a global point: rows are matched by their bottom
    // edge only, so a point above the first row is row 0 and one on the ghost
    // row or below is the last row; none on an empty day.
    std::optional<int> rowAt(const QPoint &global) const;
    // A mouse event on one of the rows' fields.
    void mouse(QMouseEvent *e);
    void touch(QTouchEvent *e);

private:
    void longPressed();
    void tapAt(const QPoint &global);

    Outline &view;
    OutlineState &state;
    // The touch being followed: still undecided, a long press, a swipe, or
    // none (a scroll, or a second finger).
    enum class TouchMode { none, pending, longPress, swipe };
    TouchMode touchMode = TouchMode::none;
    int touchId = -1;
    QPoint touchStart;
    QPoint touchLast;
    std::unique_ptr<Timer> pressTimer;
};

} // namespace ovrin
