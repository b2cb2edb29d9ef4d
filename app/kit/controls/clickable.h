#pragma once

#include <QWidget>
#include <functional>

namespace ovrin {

// The base of every control a user presses. It keeps whether the pointer is
// over it and whether a left press is held on it, and taps when that press
// is let go inside, or on Space, Return or Enter while it has the focus and
// takes it by Tab (a control the keyboard cannot reach leaves keys alone).
// Subclasses paint from hovered() and pressed() and hear of each change
// through stateChanged().
class Clickable : public QWidget
{
public:
    explicit Clickable(std::function<void()> onTap = {}, QWidget *parent = nullptr);

    void setOnTap(std::function<void()> f) { tap = std::move(f); }
    // A control that takes no tap shows no hand and leaves presses and keys
    // to its parent.
    void setTappable(bool on);
    // Presses of the other buttons on the control stop here too, rather than
    // reaching the parent; they still never tap.
    void setKeepsOtherButtons(bool on) { keepOthers = on; }
    bool hovered() const { return hover; }
    bool pressed() const { return down; }

protected:
    // Whether a press at `pos` lands on the control; the whole widget unless
    // the control's face is smaller. A press elsewhere goes to the parent.
    virtual bool hits(const QPointF &pos) const;
    // Whether the pointer at `pos` is still on the control, so that letting go
    // there taps; the whole widget unless the control's face is smaller.
    virtual bool inside(const QPointF &pos) const;
    // After hovered() or pressed() changed; repaints unless overridden.
    virtual void stateChanged();
    // The tap itself: runs the function given. The control may be gone
    // afterwards, so nothing touches it after a call.
    virtual void activate();

    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    void setState(bool hovered, bool pressed);

    std::function<void()> tap;
    bool hover = false;
    bool down = false;
    bool keepOthers = false;
    bool canTap = true;
};

} // namespace ovrin
