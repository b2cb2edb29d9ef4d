#pragma once

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>

namespace ovrin {

// The horizontal speed at the end of a drag, fitted over its last moves.
// Moves older than the window, or before a pause, do not count, so a drag
// that stopped before the release ends at rest.
class VelocityTracker
{
public:
    static constexpr qint64 windowMs = 100;
    static constexpr qint64 pauseMs = 40;
    void add(double x, qint64 ms);
    void clear() { samples.clear(); }
    // Logical pixels per second; 0 without two usable samples.
    double velocity() const;

private:
    struct Sample
    {
        double x;
        qint64 ms;
    };
    std::deque<Sample> samples;
};

// Wraps a page's content so that a horizontal fling steps to the previous
// page (towards the right) or the next (towards the left). The content keeps
// its own clicks; nothing moves while the drag goes on. When the page can be
// popped, a strip along the window's left edge is left to the back gesture.
class SwipeStep : public QWidget
{
public:
    static constexpr double slop = 18; // the travel that makes a press a drag
    static constexpr double backEdge = 24;

    SwipeStep(std::function<void(int)> onStep, QWidget *child, bool enabled, bool poppable = false,
              QWidget *parent = nullptr);
    ~SwipeStep() override;
    QWidget *child() const { return content; }
    double edge() const { return poppable ? backEdge : 0; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *) override;

private:
    void end(double x, qint64 ms);

    std::function<void(int)> onStep;
    QPointer<QWidget> content;
    bool poppable;
    // An event that a widget leaves unhandled reaches its parents too, with
    // its position rounded; only its first delivery counts.
    QEvent::Type lastType = QEvent::None;
    quint64 lastStamp = 0;
    bool tracking = false;
    bool dragging = false;
    double startX = 0;
    double startY = 0;
    VelocityTracker tracker;
};

} // namespace ovrin
