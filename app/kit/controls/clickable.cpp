#include "kit/controls/clickable.h"

#include "kit/control_keys.h"
#include "kit/palette.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace ovrin {

namespace {
constexpr const char *keyGroupProperty = "ovrinKeyGroup";
constexpr double ringWidth = 2.5, rimWidth = 1.5;
} // namespace

Clickable::Clickable(std::function<void()> onTap, QWidget *parent) : QWidget(parent), tap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void Clickable::setTappable(bool on)
{
    canTap = on;
    setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
    if (on)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

Clickable *Clickable::focused() { return dynamic_cast<Clickable *>(QApplication::focusWidget()); }

void Clickable::markKeyGroup(QWidget *holder) { holder->setProperty(keyGroupProperty, true); }

QRectF Clickable::focusFrame() const { return QRectF(rect()); }

bool Clickable::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        update();
        break;
    case QEvent::Paint: {
        // The subclass paints first; the mark goes over whatever it drew, so
        // no control has to remember to draw it. The widget is still being
        // painted here, so the painter may open on it.
        const bool done = QWidget::event(e);
        if (hasFocus())
            paintFocusMark();
        return done;
    }
    default:
        break;
    }
    return QWidget::event(e);
}

void paintFocusMark(QPainter &p, const QRectF &frame, double r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    const QRectF outer = frame.adjusted(ringWidth / 2, ringWidth / 2, -ringWidth / 2, -ringWidth / 2);
    p.setPen(QPen(palette::focusRing, ringWidth));
    p.drawRoundedRect(outer, r, r);
    const double in = ringWidth / 2 + rimWidth / 2;
    p.setPen(QPen(palette::focusRim, rimWidth));
    p.drawRoundedRect(outer.adjusted(in, in, -in, -in), std::max(0.0, r - in), std::max(0.0, r - in));
    p.restore();
}

void Clickable::paintFocusMark()
{
    QPainter p(this);
    ovrin::paintFocusMark(p, focusFrame(), focusRadius());
}

bool Clickable::moveInGroup(int key)
{
    QWidget *group = parentWidget();
    while (group && !group->property(keyGroupProperty).toBool())
        group = group->parentWidget();
    if (!group)
        return false;
    std::vector<Clickable *> members;
    for (auto *c : group->findChildren<Clickable *>())
        if (c->isVisibleTo(group) && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus))
            members.push_back(c);
    // Reading order: by line, then along it.
    const auto at = [group](QWidget *w) { return w->mapTo(group, QPoint(0, 0)); };
    std::stable_sort(members.begin(), members.end(), [&](QWidget *a, QWidget *b) {
        const QPoint pa = at(a), pb = at(b);
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    const auto here = std::find(members.begin(), members.end(), this);
    if (here == members.end())
        return false;
    const bool back = key == Qt::Key_Left || key == Qt::Key_Up;
    if (back ? here == members.begin() : here + 1 == members.end())
        return true; // the ends hold, as a tab bar's do
    focusInView(*(back ? here - 1 : here + 1), back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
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
    // Ctrl+Space is the keyboard's Ctrl+click (a tap may read the modifiers);
    // Ctrl+Return stays with the owner (a sheet's save).
    const bool ctrlSpace = e->key() == Qt::Key_Space && e->modifiers() == Qt::ControlModifier;
    if (canTap && activates && (plain || ctrlSpace) && !e->isAutoRepeat() && (focusPolicy() & Qt::TabFocus)) {
        activate();
        return;
    }
    const bool arrow = e->key() == Qt::Key_Left || e->key() == Qt::Key_Right || e->key() == Qt::Key_Up
                       || e->key() == Qt::Key_Down;
    if (arrow && plain && moveInGroup(e->key()))
        return;
    QWidget::keyPressEvent(e);
}

} // namespace ovrin
