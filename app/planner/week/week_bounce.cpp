/*
 * Animates a fraction towards each target along an overshooting cubic curve. It jumps there
 * directly for the first target, or whenever motion is reduced.
 */
#include "planner/week/week_bounce.h"

#include <algorithm>

namespace ovrin {

Bounce::Bounce(std::function<void()> onTick) : shown(0, durationMs, cubicCurve(0.3, 1.4, 0.5, 1.0))
{
    shown.setOnTick(std::move(onTick));
}

void Bounce::set(double target)
{
    if (!started || reducedMotion()) {
        started = true;
        shown.jump(target);
        return;
    }
    shown.set(target);
}

double Bounce::value() const
{
    return std::clamp(shown.value(), 0.0, 1.0);
}

} // namespace ovrin
