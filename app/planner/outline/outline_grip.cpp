/*
 * Draws the grip's six-dot icon, pops it in with an elastic scale, and turns mouse or touch on it
 * into OutlineGripMove calls. press reports gripDown at once; drag waits until the pointer has
 * gone beyond two thirds of the slop, then starts the move with the rows' heights and feeds it
 * movement deltas; release ends the move, or reports gripUp if none began. Mouse and touch share
 * press, drag and release, and a touch uses only its first point.
 */
#include "planner/outline/outline_grip.h"

#include "kit/theme.h"
#include "planner/outline/outline_grip_move.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>
#include <cmath>

namespace ovrin {

namespace {

// An overshooting curve, so the icon springs slightly past full size before settling.
QEasingCurve elasticOut()
{
    QEasingCurve c(QEasingCurve::OutElastic);
    c.setAmplitude(1);
    c.setPeriod(0.55);
    return c;
}

} // namespace

OutlineGrip::OutlineGrip(OutlineGripMove &rows, std::function<QList<double>()> heights, std::function<bool()> compact,
                         QWidget *parent)
    : QWidget(parent), rows(rows), heights(std::move(heights)), compact(std::move(compact)),
      pop(1, popMs, elasticOut())
{
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::ClickFocus);
    // Each animation tick repaints, so the changing scale shows.
    pop.setOnTick([this] { update(); });
}

double OutlineGrip::iconSize() const
{
    return compact() ? 22 : 26;
}

void OutlineGrip::appear()
{
    // With reduced motion the icon appears at full size at once.
    if (reducedMotion()) {
        pop.jump(1);
        return;
    }
    // The pop restarts from zero each time the grip is shown anew.
    pop.jump(0);
    pop.set(1);
}

void OutlineGrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double g = iconSize();
    const QPointF c = QRectF(rect()).center();
    p.translate(c);
    // Scaling after the translate makes the icon grow from its centre.
    p.scale(pop.value(), pop.value());
    // Two columns of three dots.
    const double r = g * 0.085;
    const double dx = g * 0.15;
    const double dy = g * 0.23;
    p.setPen(Qt::NoPen);
    p.setBrush(palette::violet);
    for (int col : {-1, 1})
        for (int row = -1; row <= 1; ++row)
            p.drawEllipse(QPointF(col * dx, row * dy), r, r);
}

void OutlineGrip::press(const QPointF &global)
{
    down = true;
    accepted = false;
    pressed = last = global;
    rows.gripDown();
}

void OutlineGrip::drag(const QPointF &global, double slop)
{
    if (!down)
        return;
    if (!accepted) {
        const QPointF d = global - pressed;
        // The move starts past two thirds of the slop: 12 for a touch, about 0.67 for a mouse.
        if (std::hypot(d.x(), d.y()) <= slop * 2 / 3)
            return;
        accepted = true;
        setCursor(Qt::ClosedHandCursor);
        rows.moveStart(heights(), compact());
        // The first update carries the whole offset from the press, so no travel made before the
        // threshold is lost.
        rows.moveUpdate(d.x(), d.y());
        last = global;
        return;
    }
    const QPointF d = global - last;
    last = global;
    rows.moveUpdate(d.x(), d.y());
}

void OutlineGrip::release()
{
    if (!down)
        return;
    down = false;
    setCursor(Qt::OpenHandCursor);
    // A press that never moved far enough gives the caret back through gripUp instead of ending a
    // move.
    if (accepted)
        rows.moveEnd();
    else
        rows.gripUp();
    accepted = false;
}

void OutlineGrip::mousePressEvent(QMouseEvent *e)
{
    // Other buttons are left to the parent.
    if (e->button() != Qt::LeftButton)
        return;
    press(e->globalPosition());
    e->accept();
}

void OutlineGrip::mouseMoveEvent(QMouseEvent *e)
{
    drag(e->globalPosition(), mouseSlop);
}

void OutlineGrip::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        release();
}

bool OutlineGrip::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto *t = static_cast<QTouchEvent *>(e);
        // A touch event without points is consumed and changes nothing.
        if (t->points().isEmpty())
            return true;
        const QPointF at = t->points().first().globalPosition();
        if (e->type() == QEvent::TouchBegin)
            press(at);
        else if (e->type() == QEvent::TouchUpdate)
            drag(at, touchSlop);
        else
            release();
        e->accept();
        return true;
    }
    default:
        return QWidget::event(e);
    }
}

} // namespace ovrin
