#pragma once

// The set bubbles that ticking taps, with their burst and hop, the weight
// chips between them, and the done stamp. The bubbles of a card are painted
// by one widget rather than made one widget each: a day of thousands of sets
// costs what is on screen, and the card holds a bounded number of children.
// Animations paint through the card's effects layer so that a bubble may
// grow, rise and throw its rays past its own box.

#include "journal/grammar/training.h"
#include "kit/motion/motion.h"
#include "pages/training/exercise_rules.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace ovrin {

class Timer;
class SetBubbles;

// A layer over a card that paints the bubbles while they move; it takes no input.
class EffectsLayer : public QWidget
{
public:
    explicit EffectsLayer(QWidget *card);
    void setBubbles(SetBubbles *bubbles);

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QPointer<SetBubbles> bubbles;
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

// A weight chip: the dark pill with its text, turned by tilt degrees.
QSize weightChipSize(const QString &text);
void paintWeightChip(QPainter &p, const QRectF &box, const QString &text, double tilt);

// The bubbles of one exercise, with a chip before every set whose weight
// differs from the set before. Tab and Shift+Tab walk the bubbles one by one
// and Space or Return ticks the one the keyboard stands on; a screen reader
// finds each set as a named check box.
class SetBubbles : public QWidget
{
public:
    // What bubble i shows and how it moves (the look of the card's values).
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
    // A press ticks its bubble through the card.
    SetBubbles(std::function<void(int)> onTap, EffectsLayer *effects, QWidget *parent = nullptr);
    ~SetBubbles() override;

    // New values from the card: one bubble per set, or a single one for a timed
    // exercise (`timed`). A new wave pops its sets, a new finish hops them all;
    // a changed done count turns the bubbles whose state changed.
    void setExercise(const Exercise &exercise, bool timed, const TickWave &wave, int size);
    // Room for one more box (the card's keys) after the last bubble, in the same
    // runs; trailingRect() is where it goes at the current width.
    void setTrailing(QSize size);
    QRect trailingRect() const;
    // The same for any width and trailing box, as a layout asks before it places.
    int heightFor(int width, QSize trailing) const;
    QRect trailingFor(int width, QSize trailing) const;
    void setSpacing(double spacing, double runSpacing);

    // In edit mode the list is the room of the card's fields instead: one slot
    // per number, sized as its field, in the order Enter walks them (per set
    // its weight, when shown, then its reps; then the extents). It paints
    // nothing there, and tells `shown` which part of it comes into view, so
    // that the card makes the fields there and no others.
    struct Slots
    {
        QSize kg;
        QSize reps;
        std::vector<QSize> extents;
        std::function<void(const QRect &)> shown;
    };
    void setSlots(std::optional<Slots> given);
    bool holdsSlots() const { return room.has_value(); }
    // The slot of set i's weight (kg) or reps, or of extent i (extent), in the widget.
    enum class Slot { kg, reps, extent };
    QRectF slotRect(Slot slot, int i) const;
    // Calls `each` for every slot that meets `area`.
    void forEachSlotIn(const QRectF &area, const std::function<void(Slot, int, const QRectF &)> &each) const;

    // The bubbles (none in edit mode).
    int count() const;
    Look look(int i) const;
    // The bubble's box in the widget, its tilt and drop included.
    QRectF bubbleRect(int i) const;
    bool popping(int i) const;
    bool hopping(int i) const;
    bool moving(int i) const { return popping(i) || hopping(i); }
    // The set the keyboard stands on.
    int keyAt() const { return at; }

    // Paints the bubbles that move, in the layer's coordinates (the widget's
    // shifted by origin), within `area` of the layer.
    void paintMoving(QPainter &p, const QPointF &origin, const QRectF &area);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void leaveEvent(QEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The bubbles and chips in order, as pieces of equal boxes: a chip, or a
    // run of bubbles between two chips. A long day is many sets of few
    // weights, so it is laid out a run at a time rather than a set at a time.
    struct Piece
    {
        float w, h;
        int set;   // the chip's set, or the run's first
        int count; // 0 for a chip
    };
    // Where a line of the layout starts: its piece and how far into it.
    struct Line
    {
        float top, height;
        int piece, offset;
    };
    struct Laid
    {
        int width = -1;
        QSize trailing;
        std::vector<Line> lines;
        QRectF trailingBox;
        double height = 0;
    };
    // One bubble or chip as laid out.
    struct Placed
    {
        QRectF box;
        int set;
        bool chip;
    };
    // A burst of motion over a range of sets, each starting after its own delay.
    struct Wave
    {
        enum Kind { pop, hop, turn } kind;
        qint64 startMs;
        int from, to;
        TickWave timing;
    };
    struct Flow
    {
        double height = 0;
        QRectF trailingBox;
    };

    std::shared_ptr<const std::vector<Piece>> pieces() const;
    // The sets shown: one bubble per set, or one for a timed exercise.
    int sets() const { return timedBubble ? 1 : int(ex.sets.size()); }
    // The box of the piece that holds set i's bubble (or its reps slot), or of the one
    // before it (its chip, or its weight slot).
    QRectF pieceRect(int i, bool before) const;
    void tellShown(const QRect &area);
    // The lines at `width`, kept in `into` when given.
    Flow flow(int width, QSize trailing, Laid *into) const;
    Flow flowAt(int width, QSize trailing) const;
    // The lines at the widget's width.
    std::shared_ptr<const Laid> laid() const;
    void forgetLayout();
    QSizeF pillSize(int i) const;
    QString textOf(int i) const;
    bool doneAt(int i) const { return timedBubble ? ex.done() > 0 : i < ex.done(); }
    double tiltOf(int i) const;
    QString nameOf(int i) const;
    // Calls `each` for every bubble and chip of the lines that meet `area`, in order.
    void forEachIn(const QRectF &area, const std::function<void(const Placed &)> &each) const;
    int bubbleAt(const QPointF &pos) const;
    // The progress of set i's motion of this kind at nowMs, or none while it stands.
    std::optional<double> progress(Wave::Kind kind, int i, qint64 nowMs) const;
    std::optional<qint64> nextStart(int i, qint64 nowMs) const;
    double turnOf(int i, qint64 nowMs) const;
    void paintBubble(QPainter &p, const QRectF &box, int i, double scale, double lift, qint64 nowMs) const;
    void tap(int i);
    void press(int i);
    void moveCursor(int to);
    // Keeps frames coming while a set in view moves, and wakes for the next that will.
    void animate();
    void schedule(bool moving, std::optional<qint64> next, qint64 nowMs);
    void frame();
    QRectF inView() const;
    void addWave(Wave w);

    std::function<void(int)> onTap;
    QPointer<EffectsLayer> effects;
    Exercise ex;
    bool timedBubble = false;
    int size = 48;
    TickWave shownWave;
    bool fresh = true;
    double spacing = 8;
    double runSpacing = 8;
    QSize trailing;
    std::optional<Slots> room;
    QRect toTell;
    mutable std::shared_ptr<const std::vector<Piece>> measured;
    mutable std::vector<std::tuple<int, QSize, Flow>> flows;
    mutable std::shared_ptr<const Laid> shown;
    std::vector<Wave> waves;
    quint64 wavesAdded = 0;
    int pressedAt = -1;
    bool overBubble = false;
    int squeezedAt = -1;
    Animated<double> squeeze;
    int at = 0;
    Motion ticker;
    std::unique_ptr<Timer> wake;
    std::optional<qint64> wakeAt;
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
