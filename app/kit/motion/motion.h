#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <memory>
#include <set>

namespace ovrin {

class Clock;
class Timer;

// When the platform asks for reduced motion every animation jumps to its end.
bool reducedMotion();
void setReducedMotion(bool on);

// A damped spring that overshoots once and settles; later swings are shrunk by
// `damping`. Exactly 0 at t = 0 and 1 at t = 1.
struct Roll
{
    double k = 1;
    double damping = 1;
    double transform(double t) const;
    // As a QEasingCurve; a handful of distinct (k, damping) pairs are supported.
    QEasingCurve curve() const;
};

// The app's curves.
QEasingCurve cubicCurve(double x1, double y1, double x2, double y2);
QEasingCurve easeOutBack();

class Motion;

// Ticks every running Motion from one timer; the timer stops when nothing moves.
class AnimationDriver
{
public:
    static AnimationDriver &instance();
    // Tests drive time with a ManualClock; nullptr restores the system clock.
    void setClock(Clock *clock);
    Clock &clock() const { return *current; }
    bool ticking() const;
    int running() const { return static_cast<int>(motions.size()); }
    void tick();
    // How many frames have been ticked so far.
    quint64 frames() const { return ticked; }

private:
    friend class Motion;
    AnimationDriver();
    void add(Motion *m);
    void remove(Motion *m);
    Clock *current;
    std::unique_ptr<Timer> timer;
    std::set<Motion *> motions;
    quint64 ticked = 0;
};

// Progress 0 … 1 along a curve over a fixed duration; calls onTick on every frame.
class Motion
{
public:
    explicit Motion(std::function<void()> onTick = {});
    ~Motion();
    Motion(const Motion &) = delete;
    Motion &operator=(const Motion &) = delete;

    void setOnTick(std::function<void()> f) { onTick = std::move(f); }
    void start(int durationMs, const QEasingCurve &curve = QEasingCurve(QEasingCurve::Linear));
    void finish();
    bool isRunning() const { return runningFlag; }
    // Curved progress; 1 when idle.
    double value() const { return current; }

private:
    friend class AnimationDriver;
    void advance(qint64 nowMs);
    std::function<void()> onTick;
    QEasingCurve curve;
    qint64 startMs = 0;
    int duration = 0;
    double current = 1;
    bool runningFlag = false;
};

template <typename T> T lerpValue(const T &a, const T &b, double t) { return a + (b - a) * t; }
QColor lerpColor(const QColor &a, const QColor &b, double t);
template <> inline QColor lerpValue(const QColor &a, const QColor &b, double t) { return lerpColor(a, b, t); }
template <> inline QMarginsF lerpValue(const QMarginsF &a, const QMarginsF &b, double t)
{
    return QMarginsF(a.left() + (b.left() - a.left()) * t, a.top() + (b.top() - a.top()) * t,
                     a.right() + (b.right() - a.right()) * t, a.bottom() + (b.bottom() - a.bottom()) * t);
}

// A value that slides from its current look to a new target over a fixed
// duration; setting the target it already has does nothing.
template <typename T> class Animated
{
public:
    Animated(T initial, int durationMs, QEasingCurve curve = QEasingCurve(QEasingCurve::Linear))
        : from(initial), to(initial), duration(durationMs), curve(std::move(curve))
    {
    }
    void setOnTick(std::function<void()> f) { motion.setOnTick(std::move(f)); }
    void set(const T &target)
    {
        if (target == to)
            return;
        from = value();
        to = target;
        motion.start(duration, curve);
    }
    void jump(const T &target)
    {
        from = to = target;
        motion.finish();
    }
    T value() const { return motion.isRunning() ? lerpValue(from, to, motion.value()) : to; }
    const T &target() const { return to; }
    bool isRunning() const { return motion.isRunning(); }

private:
    T from;
    T to;
    int duration;
    QEasingCurve curve;
    Motion motion;
};

} // namespace ovrin
