#pragma once

// The set bubble that ticking taps, its burst and hop, and the done stamp.
// Animations paint through the card's effects layer so that a bubble may grow,
// rise and throw its rays past its own box.

#include "kit/motion/motion.h"
#include "kit/controls/clickable.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace ovrin {

class Timer;
class SetBubble;

// A layer over a card that paints the bubbles while they move; it takes no input.
class EffectsLayer : public QWidget
{
public:
    explicit EffectsLayer(QWidget *card);
    void add(SetBubble *bubble);
    void remove(SetBubble *bubble);

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    std::vector<QPointer<SetBubble>> moving;
};

// The burst of eight rays around a box at popper value t (nothing outside 0 < t < 1).
void paintBurst(QPainter &p, const QRectF &box, double t);
// The stamp's look at controller value t: opacity, scale and turn in degrees.
struct StampPose
{
    double opacity;
    double scale;
    double degrees;
};
StampPose stampPose(double t);
double slap(double t); // the pop's scale over the popper's value

class SetBubble : public Clickable
{
public:
    struct Look
    {
        QString text;
        bool done = false;
        double tilt = -6;
        int size = 48;
        int popWave = 0;
        int popDelayMs = 0;
        int hopTick = 0;
        int hopDelayMs = 0;
    };
    SetBubble(const Look &look, std::function<void()> onTap, EffectsLayer *effects, QWidget *parent = nullptr);
    ~SetBubble() override;
    // New values from the card; a new wave or tick starts the pop or hop.
    void setLook(const Look &look);
    const Look &look() const { return current; }
    bool popping() const { return popper.isRunning(); }
    bool hopping() const { return hopper.isRunning(); }
    bool moving() const { return popping() || hopping(); }
    // Paints the bubble as it moves, in the layer's coordinates.
    void paintMoving(QPainter &p, const QPointF &origin);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    // Squeezes while held; the hover alone changes nothing.
    void stateChanged() override;

private:
    QSizeF pillSize() const;
    QRectF pillRect() const;
    void paintPill(QPainter &p, const QRectF &pill, double scale, double lift);
    void after(int ms, std::function<void()> run);
    void startMotion(Motion &m, int ms);

    Look current;
    QPointer<EffectsLayer> effects;
    Motion popper;
    Motion hopper;
    Animated<double> squeeze;
    Animated<double> turn;
    std::vector<std::unique_ptr<Timer>> timers;
};

// The yellow stamp dropped onto a finished exercise; at rest unless animate.
class DoneStamp : public QWidget
{
public:
    static constexpr int side = 72;
    DoneStamp(bool animate, int delayMs, QWidget *parent = nullptr);
    ~DoneStamp() override;
    double value() const { return motion.isRunning() ? motion.value() : shown; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Motion motion;
    double shown = 1;
    std::unique_ptr<Timer> timer;
    std::unique_ptr<Timer> thud;
};

} // namespace ovrin
