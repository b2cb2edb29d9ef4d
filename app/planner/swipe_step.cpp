/*
 * Turns a horizontal fling over a wrapped page into a page step. SwipeStep watches mouse events
 * for the whole application through an event filter and keeps only those aimed at itself or a
 * widget inside it. It never consumes them, so the content still gets its clicks. A left press
 * decides whether tracking starts, moves feed the VelocityTracker and mark a drag once the travel
 * passes slop, and a left release ends the gesture. On release, flingStep turns the fitted speed
 * into a step, and onStep is called when that step is not zero. The wrapper also passes its
 * child's size hints through and keeps the child filling it.
 */
#include "planner/swipe_step.h"

#include "core/haptics.h"
#include "planner/month/month_model.h"

#include <QApplication>
#include <QMouseEvent>
#include <cmath>

namespace ovrin {

void VelocityTracker::add(double x, qint64 ms)
{
    // A gap longer than pauseMs means the pointer rested, so every earlier sample is dropped. For
    // example, with samples at 0 and 10 ms, a new one at 60 ms leaves a gap of 50 > 40, and only
    // the new one remains.
    if (!samples.empty() && ms - samples.back().ms > pauseMs)
        samples.clear();
    samples.push_back({x, ms});
    // Samples older than windowMs before the newest one go, but two always stay so that a slope
    // can still be fitted. For example, with samples at 0, 50 and 120 ms, the one at 0 goes (120 >
    // 100) and the loop stops at 50 (70 ms).
    while (samples.size() > 2 && ms - samples.front().ms > windowMs)
        samples.pop_front();
}

double VelocityTracker::velocity() const
{
    if (samples.size() < 2)
        return 0;
    // Least-squares slope of x over time.
    const double t0 = double(samples.back().ms);
    // Times are taken relative to the newest sample and in seconds, which keeps the sums small and
    // gives the slope in pixels per second.
    double st = 0, sx = 0, stt = 0, stx = 0;
    for (const Sample &s : samples) {
        const double t = (double(s.ms) - t0) / 1000.0;
        st += t;
        sx += s.x;
        stt += t * t;
        stx += t * s.x;
    }
    const double n = double(samples.size());
    // Worked example: x = 0 at 0 ms and x = 25 at 100 ms give t = -0.1 and 0, so st = -0.1, sx =
    // 25, stt = 0.01 and stx = 0. The denominator is 2·0.01 - 0.01 = 0.01 and the numerator is 0 -
    // (-2.5), which gives 250 px/s. The denominator is zero when all samples share one time.
    const double denominator = n * stt - st * st;
    if (std::abs(denominator) < 1e-12)
        return 0;
    // Rounded to a millionth, so that an even drag of 250 px/s is not read as 249.999….
    return std::round((n * stx - st * sx) / denominator * 1e6) / 1e6;
}

SwipeStep::SwipeStep(std::function<void(int)> step, QWidget *child, bool enabled, bool canPop, QWidget *parent)
    : QWidget(parent), onStep(std::move(step)), content(child), poppable(canPop)
{
    if (content) {
        // Reparenting makes the content a child whose geometry resizeEvent controls. Copying its
        // size policy lets layouts treat the wrapper as they would treat the content.
        content->setParent(this);
        setSizePolicy(content->sizePolicy());
    }
    // Mouse events go to the deepest widget under the pointer, so the drag is
    // watched on their way there without taking them from the content.
    if (enabled)
        qApp->installEventFilter(this);
}

SwipeStep::~SwipeStep()
{
    // The filter sits on the application object, so the wrapper has to take it off itself when it
    // goes.
    qApp->removeEventFilter(this);
}

bool SwipeStep::eventFilter(QObject *watched, QEvent *e)
{
    const QEvent::Type type = e->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    // Events for widgets outside this wrapper are ignored, so two wrappers never read each other's
    // drags.
    if (!w || (w != this && !isAncestorOf(w)))
        return false;
    auto *m = static_cast<QMouseEvent *>(e);
    if (type == lastType && m->timestamp() == lastStamp)
        return false;
    lastType = type;
    lastStamp = m->timestamp();
    const QPointF global = m->globalPosition();
    const qint64 ms = qint64(m->timestamp());
    if (type == QEvent::MouseButtonPress) {
        if (m->button() != Qt::LeftButton)
            return false;
        // The press is measured from the window's left edge, because edge() reserves a 24 px strip
        // there when the page can be popped and 0 otherwise.
        const QWidget *top = window();
        const double windowX = top ? top->mapFromGlobal(global).x() : global.x();
        tracking = edgeAllows(windowX, edge());
        dragging = false;
        startX = global.x();
        startY = global.y();
        // Each press starts a fresh fit; only a press that starts tracking records its first
        // sample.
        tracker.clear();
        if (tracking)
            tracker.add(global.x(), ms);
    } else if (tracking && type == QEvent::MouseMove) {
        tracker.add(global.x(), ms);
        // Only horizontal travel counts. For example, a press at x = 100 becomes a drag once the
        // pointer passes x = 118, for a travel of more than 18.
        if (!dragging && std::abs(global.x() - startX) > slop)
            dragging = true;
    } else if (tracking && type == QEvent::MouseButtonRelease && m->button() == Qt::LeftButton) {
        end(global.x(), ms);
    }
    // All mouse events go on to their targets unchanged.
    return false;
}

void SwipeStep::end(double x, qint64 ms)
{
    // The release point is the last sample, so the fitted speed includes the final motion.
    tracker.add(x, ms);
    const bool wasDragging = dragging;
    tracking = dragging = false;
    // A press that never passed slop was a click, and it is left to the content.
    if (!wasDragging)
        return;
    const int step = flingStep(tracker.velocity());
    tracker.clear();
    if (step == 0)
        return;
    Haptics::select();
    onStep(step);
}

void SwipeStep::resizeEvent(QResizeEvent *)
{
    if (content)
        content->setGeometry(rect());
}

bool SwipeStep::event(QEvent *e)
{
    // The child's size changes reach the wrapper as a LayoutRequest. Calling updateGeometry passes
    // them on, so the parent layout asks again for the forwarded hints.
    if (e->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(e);
}

QSize SwipeStep::sizeHint() const
{
    return content ? content->sizeHint() : QSize();
}

QSize SwipeStep::minimumSizeHint() const
{
    return content ? content->minimumSizeHint() : QSize();
}

bool SwipeStep::hasHeightForWidth() const
{
    return content && content->hasHeightForWidth();
}

int SwipeStep::heightForWidth(int width) const
{
    return content ? content->heightForWidth(width) : 0;
}

} // namespace ovrin
