#pragma once

// The sun and the cat that rise from the bottom of the window when the last
// open set of the day is ticked.

#include "kit/motion/motion.h"

#include <QWidget>
#include <memory>
#include <vector>

namespace ovrin {

class Timer;

class SunriseCat : public QWidget
{
public:
    static constexpr int delayMs = 700;
    static constexpr int runMs = 4200;
    // Shows the cat over context's window; nothing while motion is reduced.
    // The cat removes itself when it has sunk again.
    static SunriseCat *show(QWidget *context, bool compact);
    ~SunriseCat() override;

    // The rise of one picture at t (both sink again in the last 18 %).
    static double up(const QEasingCurve &curve, double t, double from, double to);
    double value() const { return motion.isRunning() ? motion.value() : (started ? 1 : 0); }
    // Paints both pictures at controller value t into a box w wide.
    static void paintScene(QPainter &p, double w, double h, double t);

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    SunriseCat(QWidget *window, bool compact);
    void place();
    Motion motion;
    bool started = false;
    double boxWidth;
    std::vector<std::unique_ptr<Timer>> timers;
};

} // namespace ovrin
