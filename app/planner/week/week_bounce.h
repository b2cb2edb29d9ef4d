#pragma once

#include "kit/motion/motion.h"

#include <functional>

namespace ovrin {

// A fraction 0 … 1 that springs to each new target with a small overshoot.
// The first target shows at once; later ones animate from what is shown.
class Bounce
{
public:
    static constexpr int durationMs = 350;
    explicit Bounce(std::function<void()> onTick = {});
    void setOnTick(std::function<void()> f) { shown.setOnTick(std::move(f)); }
    void set(double target);
    // The animated number, clamped to 0 … 1.
    double value() const;
    bool isRunning() const { return shown.isRunning(); }

private:
    Animated<double> shown;
    bool started = false;
};

} // namespace ovrin
