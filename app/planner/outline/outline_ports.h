#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace ovrin {

class OutlineRow;

// What the outline's state asks of the screen that shows it.
class OutlinePort
{
public:
    virtual ~OutlinePort() = default;
    // The state changed: build the rows again (cheap for rows whose inputs did not change).
    virtual void rebuild() = 0;
    virtual bool onScreen() const = 0;
    // Gives the keyboard focus to the row's field; the screen then reports it
    // through OutlineState::rowFocusChanged.
    virtual void focusRow(OutlineRow &row) = 0;
    // Gives the keyboard focus to the rows themselves (while rows are selected).
    virtual void focusRows() = 0;
    // A row's field took or lost the focus: what follows it (the grip) moves.
    virtual void focusMoved() { rebuild(); }
    // The row menu beside the selected rows [first, last]; answers whether it shows.
    virtual bool showMenu(int first, int last) = 0;
    virtual void hideMenu() = 0;
    // A light selection tick where the device has an actuator.
    virtual void haptic() = 0;
};

// Runs work after the next frame has been laid out and painted.
class FrameScheduler
{
public:
    virtual ~FrameScheduler() = default;
    virtual void afterFrame(std::function<void()> work) = 0;
    // The same for work that moves the keyboard focus: keys that come before
    // that frame (typed while the window was busy) must wait for it.
    virtual void focusAfterFrame(std::function<void()> work) { afterFrame(std::move(work)); }
    // The next part of a long task (building a long day, reading a long paste):
    // after the next frame, once the event loop has waited for input, so that
    // keys and paints get through between the parts.
    virtual void nextPart(std::function<void()> work) { afterFrame(std::move(work)); }
};

// The system clipboard's plain text. Reading may answer later; none when it holds no text.
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual void read(std::function<void(std::optional<QString>)> done) = 0;
    virtual void write(const QString &text) = 0;
};

} // namespace ovrin
