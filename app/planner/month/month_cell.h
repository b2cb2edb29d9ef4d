#pragma once

// The day cell shared by the small month grid and the month page's wide
// grid: its box, top row, hover lift, and the staggered swap of its content
// when the layer changes. Cells are painted by their grid, not widgets of
// their own, so a month of cells costs one widget.

#include "kit/motion/motion.h"
#include "planner/month/month_model.h"

#include <QPainter>
#include <QRectF>
#include <functional>
#include <memory>
#include <vector>

namespace ovrin {

struct CellLook
{
    QDate date;
    bool outside = false;
    bool today = false;
    bool selected = false;
    bool small = true;
};

namespace cellSize {
inline constexpr double smallMin = 52;
inline constexpr double wideMin = 112;
inline constexpr double smallTop = 22;
inline constexpr double wideTop = 26;
inline constexpr double bodyGap = 6;
inline constexpr double hoverLift = 3;
inline constexpr double hoverTurn = -0.6; // degrees
inline constexpr int hoverMs = 150;
inline constexpr int swapMs = 520;
inline constexpr double outsideOpacity = 0.4;
} // namespace cellSize

double cellPadding(const CellLook &look);
// Paints the box and the top row's day number; returns the rect below the
// top row (inside the padding) and, through `topRow`, the top row itself.
QRectF paintCell(QPainter &p, const QRectF &rect, const CellLook &look, QRectF *topRow = nullptr);
// The hover transform about the cell's centre for hover progress h (0..1).
QTransform hoverTransform(const QRectF &rect, double h);

// The old and the new content's scale at swap time t (0..1) for a cell's delay.
struct SwapFrame
{
    double out = 0; // the leaving content
    double in = 1;  // the entering content
};
SwapFrame swapFrame(double t, double delay);

// Paints a piece of content scaled about the centre of rect with opacity
// equal to the scale clamped to 0..1; nothing at scale 0 or below.
void paintScaled(QPainter &p, const QRectF &rect, double scale, const std::function<void(QPainter &)> &paint);

// Paints a cell into a layer of its own and lays that down at `opacity`, so
// that a faded cell does not show its drop through its face. The painter
// keeps its transform; `rect` is in its coordinates.
void paintFaded(QPainter &p, const QRectF &rect, double opacity, const std::function<void(QPainter &)> &paint);

// The chip box: text in microStyle on its fill, for an 18-pixel-high slot.
QSizeF chipSize(const Chip &chip);
void paintChip(QPainter &p, const QRectF &slot, const Chip &chip);

// The shared state of a painted grid: hover progress per cell, the swap
// clock, and the pressed cell for tap recognition.
class CellStates
{
public:
    explicit CellStates(std::function<void()> repaint);
    void resize(int cells);
    void setHovered(int cell); // -1 for none
    int hovered() const { return hover; }
    double hoverOf(int cell) const;
    bool hoverRunning() const;
    void startSwap();
    bool swapping() const { return swap.isRunning(); }
    double swapT() const { return swap.value(); }

    // A tap is a press and release on one cell without the pointer moving
    // further than a drag would need.
    void press(int cell, const QPointF &at);
    void move(const QPointF &at);
    int release(int cell); // the tapped cell, or -1

private:
    std::function<void()> repaint;
    std::vector<std::unique_ptr<Animated<double>>> hovers;
    int hover = -1;
    Motion swap;
    int pressed = -1;
    QPointF pressAt;
};

} // namespace ovrin
