/*
 * Painting helpers and per-cell state for the month grids. paintCell draws a cell's ink box and
 * day number and returns the space below its top row for chips; hoverTransform, swapFrame,
 * paintScaled and paintFaded shape the hover lift and the content swap, while chipSize and
 * paintChip size and draw the chips. CellStates keeps one hover animation per cell, the swap
 * animation, and the press that release() turns into a tap.
 */
#include "planner/month/month_cell.h"

#include "kit/pictures/ink_box.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"

#include <algorithm>
#include <cmath>

namespace ovrin {

namespace {

constexpr double chipSlot = 18;

// Selected cells get a lavender fill, violet border and shadow, and a thicker line with a deeper
// drop.
InkBox cellBox(const CellLook &look)
{
    InkBox box;
    box.radius = look.small ? 12 : 18;
    if (look.selected) {
        box.fill = palette::lavender;
        box.border = palette::violet;
        box.dropColor = palette::violet;
        box.width = 2.5;
        box.drop = 4;
    } else {
        box.width = 2;
        box.drop = 3;
    }
    return box;
}

// Progress outside 0 to 1 is clamped, so a phase not yet begun or already over holds at its end
// value.
double curveAt(const QEasingCurve &curve, double x)
{
    return curve.valueForProgress(std::clamp(x, 0.0, 1.0));
}

} // namespace

double cellPadding(const CellLook &look)
{
    // The selected border is half a pixel thicker; the padding gives it back
    // so the content stays where it was.
    return (look.small ? 5.0 : 9.0) - (look.selected ? 0.5 : 0.0);
}

QRectF paintCell(QPainter &p, const QRectF &rect, const CellLook &look, QRectF *topRowOut)
{
    cellBox(look).paint(p, rect);
    const double pad = cellPadding(look);
    const QRectF inner = rect.adjusted(pad, pad, -pad, -pad);
    const double topH = look.small ? cellSize::smallTop : cellSize::wideTop;
    const QRectF topRow(inner.left(), inner.top(), inner.width(), topH);
    if (topRowOut)
        *topRowOut = topRow;

    const TextStyle style = t(look.small ? 15 : 20, 800).withHeight(1.2);
    const QString number = QString::number(look.date.day());
    const QSizeF size = measureText(number, style, 0, {.wrap = false});
    const double pillPad = look.small ? 3 : 6;
    // Today's number is widened by the pill's padding on both sides.
    const double w = size.width() + (look.today ? 2 * pillPad : 0);
    // Small cells centre the number; wide cells put it at the left of the top row.
    const double x = look.small ? topRow.center().x() - w / 2 : topRow.left();
    const QRectF numberBox(x, topRow.center().y() - size.height() / 2, w, size.height());
    if (look.today) {
        InkBox pill;
        pill.fill = palette::yellow;
        pill.radius = 10;
        pill.width = 2;
        // The pill reaches one pixel above and below the number.
        pill.paint(p, numberBox.adjusted(0, -1, 0, 1));
    }
    paintText(p, numberBox, number, style, {.align = Qt::AlignCenter, .wrap = false});
    // Returns the inner area from the bottom of the top row down, where chips go.
    return QRectF(inner.left(), topRow.bottom(), inner.width(), inner.bottom() - topRow.bottom());
}

QTransform hoverTransform(const QRectF &rect, double h)
{
    // No hover gives the identity transform.
    if (h <= 0)
        return {};
    const QPointF c = rect.center();
    QTransform t;
    // Translating to the centre, rotating and translating back turns the cell about its centre,
    // lifted by hoverLift times h.
    t.translate(c.x(), c.y() - cellSize::hoverLift * h);
    t.rotate(cellSize::hoverTurn * h);
    t.translate(-c.x(), -c.y());
    return t;
}

SwapFrame swapFrame(double t, double delay)
{
    static const QEasingCurve easeOut(QEasingCurve::OutCubic);
    static const QEasingCurve back = easeOutBack();
    // The delay shifts both phases: with delay 1, d is 0.35.
    const double d = 0.35 * delay;
    // The leaving content runs its curve backwards: full at t = d, gone by 0.3 + d.
    const double out = curveAt(easeOut, ((1 - t) - (0.7 - d)) / 0.3);
    // The new content starts at 0.3 + d and takes 0.35; with d at 0 it is fully in at t = 0.65,
    // and t of 1 forces exactly 1.
    const double in = curveAt(back, (t - (0.3 + d)) / 0.35);
    return {out, t >= 1 ? 1.0 : in};
}

void paintScaled(QPainter &p, const QRectF &rect, double scale, const std::function<void(QPainter &)> &paint)
{
    if (scale <= 0)
        return;
    p.save();
    // Opacity follows the scale, capped at 1, so shrinking content also fades.
    p.setOpacity(p.opacity() * std::clamp(scale, 0.0, 1.0));
    const QPointF c = rect.center();
    p.translate(c);
    p.scale(scale, scale);
    p.translate(-c);
    paint(p);
    p.restore();
}

void paintFaded(QPainter &p, const QRectF &rect, double opacity, const std::function<void(QPainter &)> &paint)
{
    // Room for the drop, the hover lift and the turned corners.
    const QRectF area = rect.adjusted(-8, -8, 8, 8);
    const qreal dpr = p.device()->devicePixelRatioF();
    // Painting into one image first and drawing that at the opacity fades overlapping strokes as
    // one picture; the image uses the device ratio to stay sharp.
    QImage layer((area.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter q(&layer);
        q.setRenderHints(p.renderHints());
        q.translate(-area.topLeft());
        paint(q);
    }
    p.save();
    p.setOpacity(p.opacity() * opacity);
    p.drawImage(area.topLeft(), layer);
    p.restore();
}

QSizeF chipSize(const Chip &chip)
{
    const TextStyle style = microStyle(chip.color).withHeight(1.2);
    const QSizeF text = measureText(chip.text, style, 0, {.wrap = false});
    // Width adds 8 of padding and 3 for the ink border and drop; height adds 2 and 3.
    return {text.width() + 8 + 3, text.height() + 2 + 3};
}

void paintChip(QPainter &p, const QRectF &slot, const Chip &chip)
{
    const QSizeF natural = chipSize(chip);
    // Scaled down, never up, to fit the slot.
    const double scale = std::min({1.0, slot.width() / natural.width(), slot.height() / natural.height()});
    p.save();
    p.translate(slot.center());
    p.scale(scale, scale);
    const QRectF box(-natural.width() / 2, -natural.height() / 2, natural.width(), natural.height());
    InkBox ink;
    ink.fill = chip.fill;
    ink.radius = 6;
    ink.width = 1.5;
    ink.paint(p, box);
    paintText(p, box, chip.text, microStyle(chip.color).withHeight(1.2), {.align = Qt::AlignCenter, .wrap = false});
    p.restore();
}

CellStates::CellStates(std::function<void()> r) : repaint(std::move(r)), swap(repaint) {}

// The animations are rebuilt only when the cell count changes, so running ones survive; a rebuild
// clears the hovered cell.
void CellStates::resize(int cells)
{
    if (int(hovers.size()) == cells)
        return;
    hovers.clear();
    for (int i = 0; i < cells; ++i) {
        hovers.push_back(std::make_unique<Animated<double>>(0.0, cellSize::hoverMs));
        hovers.back()->setOnTick(repaint);
    }
    hover = -1;
}

void CellStates::setHovered(int cell)
{
    if (cell == hover)
        return;
    // The old hover animates back to 0 and the new one to 1; cells out of range are skipped.
    if (hover >= 0 && hover < int(hovers.size()))
        hovers[hover]->set(0);
    hover = cell;
    if (hover >= 0 && hover < int(hovers.size()))
        hovers[hover]->set(1);
    // With reduced motion every hover snaps to its target at once.
    if (reducedMotion())
        for (auto &h : hovers)
            h->jump(h->target());
    repaint();
}

double CellStates::hoverOf(int cell) const
{
    // Cells out of range read as not hovered.
    return cell >= 0 && cell < int(hovers.size()) ? hovers[cell]->value() : 0;
}

bool CellStates::hoverRunning() const
{
    return std::any_of(hovers.begin(), hovers.end(), [](const auto &h) { return h->isRunning(); });
}

void CellStates::startSwap()
{
    if (reducedMotion())
        swap.finish();
    else
        swap.start(cellSize::swapMs);
}

void CellStates::press(int cell, const QPointF &at)
{
    pressed = cell;
    pressAt = at;
}

void CellStates::move(const QPointF &at)
{
    // Past the distance a drag needs, the press no longer counts as a tap.
    constexpr double slop = 18;
    // Moving further than the slop from the press point cancels the tap.
    if (pressed >= 0 && QLineF(pressAt, at).length() > slop)
        pressed = -1;
}

int CellStates::release(int cell)
{
    // A tap counts only when released on the cell it was pressed on; the press is cleared either
    // way.
    const int tapped = pressed >= 0 && pressed == cell ? cell : -1;
    pressed = -1;
    return tapped;
}

} // namespace ovrin
