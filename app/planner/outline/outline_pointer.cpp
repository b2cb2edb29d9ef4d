/*
 * Turns mouse and touch events on the outline into calls on the state's gestures, passing the row
 * under the pointer each time. Mouse press, move and release map straight to pointerDown, dragTo
 * and endDrag. A single touch is followed by its id through touchMode: still pending, it becomes a
 * long press when pressTimer fires, or, once it moves past touchSlop, a horizontal swipe or a
 * vertical scroll left to the page. A touch that ends while still pending is a tap, which either
 * ticks a check mark or focuses the field under it.
 */
#include "planner/outline/outline_pointer.h"

#include "planner/outline/outline.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTouchEvent>
#include <cmath>

namespace ovrin {

OutlinePointer::OutlinePointer(Outline &view, OutlineState &state, Clock &clock)
    : view(view), state(state), pressTimer(clock.timer([this] { longPressed(); }))
{
}

std::optional<int> OutlinePointer::rowAt(const QPoint &global) const
{
    return view.itemAt(global);
}

void OutlinePointer::mouse(QMouseEvent *e)
{
    const QPoint at = e->globalPosition().toPoint();
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        // Counts as a mouse only when Qt did not synthesize the event from touch and the device is
        // either absent or a mouse. The last argument is true only when the left button alone is
        // held.
        const bool fromMouse = e->source() == Qt::MouseEventNotSynthesized &&
                               (!e->pointingDevice() || e->pointingDevice()->type() == QInputDevice::DeviceType::Mouse);
        state.gestures().pointerDown(rowAt(at), fromMouse, e->buttons() == Qt::LeftButton);
        break;
    }
    case QEvent::MouseMove:
        // Moves with no button held (hovering) are ignored.
        if (e->buttons() != Qt::NoButton)
            state.gestures().dragTo(rowAt(at));
        break;
    case QEvent::MouseButtonRelease:
        state.gestures().endDrag();
        break;
    default:
        break;
    }
}

void OutlinePointer::touch(QTouchEvent *e)
{
    const QList<QEventPoint> &points = e->points();
    const QEventPoint *point = nullptr;
    // Updates from any other finger are ignored.
    for (const QEventPoint &p : points)
        if (p.id() == touchId)
            point = &p;
    switch (e->type()) {
    case QEvent::TouchBegin:
        pressTimer->stop();
        // A second finger, or a grip already held, drops the whole gesture until the next
        // TouchBegin.
        if (points.size() != 1 || state.gripMove().gripHeld()) {
            touchMode = TouchMode::none;
            break;
        }
        touchMode = TouchMode::pending;
        touchId = points.first().id();
        touchStart = touchLast = points.first().globalPosition().toPoint();
        pressTimer->start(OutlineGestures::longPressMs);
        break;
    case QEvent::TouchUpdate: {
        if (!point)
            break;
        const QPoint at = point->globalPosition().toPoint();
        if (touchMode == TouchMode::pending) {
            const QPoint d = at - touchStart;
            // Example: a move of (12, 15) is about 19.2 pixels, past the slop of 18; since 12 < 15
            // it is a scroll. A move of (15, 9) is about 17.5 pixels, so the touch stays pending.
            if (std::hypot(d.x(), d.y()) > touchSlop) {
                pressTimer->stop();
                if (std::abs(d.x()) > std::abs(d.y())) {
                    touchMode = TouchMode::swipe;
                    const auto row = rowAt(touchStart);
                    bool onRow = false;
                    // onRow is true only when the start point lies above the bottom edge of the
                    // row's field.
                    if (row)
                        if (const RowField *f = view.fieldOf(state.items()[*row].id))
                            onRow = f->mapFromGlobal(touchStart).y() < f->height();
                    state.gestures().swipeStart(row, onRow);
                    // The first update passes the whole offset from the start; later ones pass
                    // only the step since touchLast. Example: a start at x=100 decided at 125
                    // gives 25, and a next point at 130 gives 5.
                    state.gestures().swipeUpdate(d.x());
                } else {
                    // A scroll: the page's, not the rows'.
                    touchMode = TouchMode::none;
                }
            }
        } else if (touchMode == TouchMode::longPress) {
            state.gestures().dragTo(rowAt(at));
        } else if (touchMode == TouchMode::swipe) {
            state.gestures().swipeUpdate(at.x() - touchLast.x());
        }
        // Kept for every update of the followed point, including pending ones, so the first swipe
        // step measures from the last point seen.
        touchLast = at;
        break;
    }
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        pressTimer->stop();
        const TouchMode was = std::exchange(touchMode, TouchMode::none);
        const bool ended = e->type() == QEvent::TouchEnd;
        // A long press that ends goes to longPressEnd; a cancelled one only ends the drag.
        if (was == TouchMode::longPress) {
            if (ended)
                state.gestures().longPressEnd();
            else
                state.gestures().endDrag();
        } else {
            // A touch still pending at TouchEnd neither waited out the timer nor passed the slop,
            // so it is a tap at its start point.
            if (was == TouchMode::swipe)
                state.gestures().swipeEnd();
            else if (was == TouchMode::pending && ended)
                tapAt(touchStart);
            state.gestures().endDrag();
        }
        break;
    }
    default:
        break;
    }
    // Accepted in every mode, so Qt keeps delivering this touch's updates.
    e->accept();
}

void OutlinePointer::longPressed()
{
    // A timer that fires after the touch was decided or ended does nothing.
    if (touchMode != TouchMode::pending)
        return;
    touchMode = TouchMode::longPress;
    state.gestures().longPress(rowAt(touchStart));
}

void OutlinePointer::tapAt(const QPoint &global)
{
    // The tap goes to the first field that has a row and holds the point.
    for (RowField *f : view.fields()) {
        const QPoint local = f->mapFromGlobal(global);
        if (!f->rect().contains(local) || !f->row())
            continue;
        const int id = f->row()->id();
        if (id != OutlineRow::ghostId && f->look().mark == RowLook::Mark::check && f->markRect().contains(local)) {
            state.edits().toggleDone(id);
            return;
        }
        // The ghost row gets no offset; an item row puts its caret at the tapped character.
        state.focus(id, id == OutlineRow::ghostId ? std::nullopt : std::optional<int>(f->offsetAt(local)));
        return;
    }
}

} // namespace ovrin
