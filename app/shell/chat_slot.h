#pragma once

#include "kit/motion/motion.h"
#include "kit/motion/still_layer.h"
#include "shell/chat_blur.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace ovrin {

class ChatPanelView;
class Sticker;

// The chat panel's open value: 0 closed, 1 open, carried past 1 by the spring.
// Opening springs (mass 1, stiffness 320, damping 24) from the current value
// and velocity; closing eases in to 0 over 170 ms. Reduced motion jumps.
class ChatMotion
{
public:
    static constexpr int closeMs = 170;

    explicit ChatMotion(std::function<void()> onTick = {});
    void setOnTick(std::function<void()> f) { tick = std::move(f); }

    void open();
    void close();
    double value() const;
    double velocity() const; // per second
    bool moving() const { return ticker.isRunning(); }

private:
    enum class Kind { rest, spring, ease };
    double at(double seconds) const;
    double elapsed() const;
    void begin(Kind kind, double seconds);

    Motion ticker;
    std::function<void()> tick;
    Kind kind = Kind::rest;
    double restValue = 0;
    double from = 0;      // value at the start of the motion
    double fromSpeed = 0; // velocity at the start (spring)
    double length = 0;    // seconds
};

// The floating frame of the chat panel: an ink card with a soft shadow,
// anchored 20 below the caption bar, 20 from the right and 26 from the
// bottom, 400 wide. While
// it moves it paints a snapshot faded, shrunk and blurred; at rest the live
// panel shows. Input reaches the panel only while it is open. The panel is
// made when it first opens: closed, nobody reaches it, and the start-up does
// not pay for it.
class ChatSlot : public QWidget
{
public:
    static constexpr int panelWidth = 400;

    ChatSlot(std::function<ChatPanelView *()> makePanel, QWidget *parent);

    void setOpen(bool open);
    bool isOpen() const { return openFlag; }
    const ChatMotion &motion() const { return move; }
    // Null until the panel first opens.
    ChatPanelView *panel() const { return view; }
    // Whether the snapshot is painted in place of the live panel.
    bool paintingSnapshot() const { return !snapshot.isNull(); }

    // Lays itself out over the parent's rect.
    void place();
    QRect cardRect() const; // in own coordinates
    // The strip above the card, up to the shell's top, that the slot covers too.
    QRect coverAbove() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void stepped();
    void makeCard();
    void paintShadow(QPainter &p);
    // The window's own pixels where the slot stands; none where they cannot be read.
    QImage windowPixels() const;

    std::function<ChatPanelView *()> makePanel;
    QPointer<ChatPanelView> view;
    Sticker *card = nullptr;
    ChatMotion move;
    bool openFlag = false;
    QImage snapshot;
    // The snapshot's blurs, made as the motion first needs them.
    BlurLadder blurred;
    // Blurred once per size of the card: the parent's other resizes keep it.
    QImage shadow;
    QSize shadowFor;
    // What lies beneath, drawn once a motion: its frames paint the panel alone.
    StillLayer beneath;
    // What lay beneath as an opening started, read from the window's pixels
    // rather than drawn again; the opening's frames copy it.
    QImage under;
    QElapsedTimer closedAt;
    bool starting = false; // a motion's start ticks at once, before its first frame
};

} // namespace ovrin
