/*
 * Runs every live Motion from one shared timer on a clock that tests can swap, and supplies the
 * easing curves and colour blending that animations use. Motion::start registers with the
 * singleton driver. Each tick reads the clock, advances every registered motion and calls its
 * onTick. finish() and the destructor unregister it, and the timer stops once none remain. The
 * reduced-motion flag makes a start jump straight to its end.
 */
#include "kit/motion/motion.h"

#include "core/clock.h"
#include "kit/theme.h"

#include <array>
#include <cmath>
#include <vector>

namespace ovrin {

namespace {
// start() reads this on each call, so changing it affects only motions started afterwards.
bool reduced = false;
} // namespace

bool reducedMotion() { return reduced; }
void setReducedMotion(bool on) { reduced = on; }

double Roll::transform(double t) const
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    const double x = t * k;
    // At x = 0 this gives 1 - 1 * (1 + 0) = 0, so the curve starts at rest.
    double y = 1 - std::exp(-4 * x) * (std::cos(10.05 * x) + 0.3980099502487562 * std::sin(10.05 * x));
    // Past this point only the distance from 1 is scaled: y = 1.1 with damping 0.5 becomes 1.05.
    if (x > 0.194)
        y = (y - 1) * damping + 1;
    return y;
}

namespace {
// QEasingCurve takes a plain function, so each distinct Roll gets a slot.
constexpr int rollSlots = 8;
std::array<Roll, rollSlots> rolls;
int rollsUsed = 0;

template <int I> qreal rollAt(qreal t) { return rolls[I].transform(t); }

template <int... I> constexpr std::array<QEasingCurve::EasingFunction, rollSlots> rollFunctions(std::integer_sequence<int, I...>)
{
    return {&rollAt<I>...};
}
constexpr auto rollFns = rollFunctions(std::make_integer_sequence<int, rollSlots>());
} // namespace

QEasingCurve Roll::curve() const
{
    int slot = -1;
    // A pair that already has a slot reuses it, so repeated calls take no new slots.
    for (int i = 0; i < rollsUsed; ++i)
        if (rolls[i].k == k && rolls[i].damping == damping)
            slot = i;
    if (slot < 0) {
        // Once all eight slots are taken, a new pair overwrites the last one, and curves already
        // given that slot follow the new pair.
        slot = rollsUsed < rollSlots ? rollsUsed++ : rollSlots - 1;
        rolls[slot] = *this;
    }
    QEasingCurve c;
    c.setCustomType(rollFns[slot]);
    return c;
}

QEasingCurve cubicCurve(double x1, double y1, double x2, double y2)
{
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}

QEasingCurve easeOutBack()
{
    // The standard ease-out-back: overshoot 1.70158.
    QEasingCurve c(QEasingCurve::OutBack);
    c.setOvershoot(1.70158);
    return c;
}

QColor lerpColor(const QColor &a, const QColor &b, double t)
{
    const QColor x = a.toRgb(), y = b.toRgb();
    auto mix = [t](double p, double q) { return p + (q - p) * t; };
    return QColor::fromRgbF(float(mix(x.redF(), y.redF())), float(mix(x.greenF(), y.greenF())),
                            float(mix(x.blueF(), y.blueF())), float(mix(x.alphaF(), y.alphaF())));
}

AnimationDriver::AnimationDriver() : current(&Clock::system()) {}

AnimationDriver &AnimationDriver::instance()
{
    static AnimationDriver driver;
    return driver;
}

void AnimationDriver::setClock(Clock *clock)
{
    // The old clock's timer is discarded; if motions are still running, add(nullptr) makes one
    // from the new clock and starts it.
    timer.reset();
    current = clock ? clock : &Clock::system();
    if (!motions.empty())
        add(nullptr);
}

bool AnimationDriver::ticking() const { return timer && timer->isActive(); }

void AnimationDriver::add(Motion *m)
{
    if (m)
        motions.insert(m);
    if (!timer) {
        timer = current->timer([this] { tick(); });
        timer->setRepeating(true);
    }
    if (!timer->isActive())
        timer->start(theme::frameMs);
}

void AnimationDriver::remove(Motion *m)
{
    motions.erase(m);
    if (motions.empty() && timer)
        timer->stop();
}

void AnimationDriver::tick()
{
    const qint64 now = current->nowMs();
    ++ticked;
    // A tick callback may start, finish or destroy other motions.
    const std::vector<Motion *> snapshot(motions.begin(), motions.end());
    for (Motion *m : snapshot)
        if (motions.count(m))
            m->advance(now);
    if (motions.empty() && timer)
        timer->stop();
}

Motion::Motion(std::function<void()> f) : onTick(std::move(f)) {}

Motion::~Motion()
{
    if (runningFlag)
        AnimationDriver::instance().remove(this);
}

void Motion::start(int durationMs, const QEasingCurve &c)
{
    // Finishing straight away calls onTick only if the motion was already running.
    if (durationMs <= 0 || reducedMotion()) {
        finish();
        return;
    }
    curve = c;
    duration = durationMs;
    auto &driver = AnimationDriver::instance();
    startMs = driver.clock().nowMs();
    current = curve.valueForProgress(0);
    // Restarting a running motion only resets its start time and curve; it is already registered
    // with the driver.
    if (!runningFlag) {
        runningFlag = true;
        driver.add(this);
    }
    if (onTick)
        onTick();
}

void Motion::finish()
{
    const bool was = runningFlag;
    current = 1;
    if (runningFlag) {
        runningFlag = false;
        AnimationDriver::instance().remove(this);
    }
    if (onTick && was)
        onTick();
}

void Motion::advance(qint64 nowMs)
{
    // Example: startMs 1000, duration 200, now 1150 gives p = 0.75. A clock earlier than startMs
    // gives a negative p, which is clamped to 0 below.
    const double p = double(nowMs - startMs) / duration;
    if (p >= 1) {
        finish();
        return;
    }
    current = curve.valueForProgress(std::max(0.0, p));
    if (onTick)
        onTick();
}

} // namespace ovrin
