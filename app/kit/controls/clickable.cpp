#include "kit/controls/clickable.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace ovrin {

Clickable::Clickable(std::function<void()> onTap, QWidget *parent) : QWidget(parent), tap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
}

void Clickable::setTappable(bool on)
{
    canTap = on;
    if (on)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

bool Clickable::hits(const QPointF &) const { return true; }

bool Clickable::inside(const QPointF &pos) const { return rect().contains(pos.toPoint()); }

void Clickable::stateChanged() { update(); }

void Clickable::activate()
{
    // A tap may rebuild what holds the control, and the control with it: the
    // function run is a copy, never the one the control holds.
    if (tap) {
        const auto run = tap;
        run();
    }
}

void Clickable::setState(bool hovered, bool pressed)
{
    if (hovered == hover && pressed == down)
        return;
    hover = hovered;
    down = pressed;
    stateChanged();
}

void Clickable::enterEvent(QEnterEvent *) { setState(true, down); }

void Clickable::leaveEvent(QEvent *) { setState(false, false); }

void Clickable::mousePressEvent(QMouseEvent *e)
{
    if (!canTap || !hits(e->position())) {
        e->ignore();
        return;
    }
    if (e->button() != Qt::LeftButton) {
        if (!keepOthers)
            e->ignore();
        return;
    }
    setState(hover, true);
}

void Clickable::mouseMoveEvent(QMouseEvent *e)
{
    // The pointer is grabbed while held, so leaving the control is seen here.
    if (down && !inside(e->position()))
        setState(rect().contains(e->position().toPoint()), false);
}

void Clickable::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const bool wasDown = down;
    setState(rect().contains(e->position().toPoint()), false);
    if (wasDown && inside(e->position()))
        activate();
}

void Clickable::keyPressEvent(QKeyEvent *e)
{
    // Only a control the keyboard can reach by Tab answers keys; one focused
    // by a click leaves them to the page.
    const bool activates = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (canTap && activates && plain && !e->isAutoRepeat() && (focusPolicy() & Qt::TabFocus)) {
        activate();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace ovrin
