#pragma once

#include <QWidget>
#include <functional>

class QPainter;

namespace ovrin {

// The one focus mark of the kit, around `frame` with corners of `radius`: for
// widgets that are not a Clickable but hold a keyboard place of their own.
void paintFocusMark(QPainter &p, const QRectF &frame, double radius);

// The base of every control a user presses. It keeps whether the pointer is
// over it and whether a left press is held on it, and taps when that press
// is let go inside, or on Space, Return or Enter while it has the focus.
// Every control takes the focus by Tab (never by a click, which would pull it
// out of the field being typed in) and draws the one focus mark over its
// face while it has it. Inside a holder marked as a key group the arrow keys
// move the focus between the group's controls in reading order.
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
    // The control that holds the focus, which only the keyboard gives one:
    // what a sheet or dialog opened from it gives the focus back to. None
    // when the focus is elsewhere (a field, or nothing).
    static Clickable *focused();
    // Marks `holder` as a key group: the arrows move between the controls in it.
    static void markKeyGroup(QWidget *holder);

    bool tappable() const { return canTap; }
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
    // Where the focus mark goes, in widget coordinates, and its corner radius.
    virtual QRectF focusFrame() const;
    virtual double focusRadius() const { return 10; }

    bool event(QEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    void setState(bool hovered, bool pressed);
    bool moveInGroup(int key);
    void paintFocusMark();

    std::function<void()> tap;
    bool hover = false;
    bool down = false;
    bool keepOthers = false;
    bool canTap = true;
};

} // namespace ovrin
