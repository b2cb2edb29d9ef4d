/*
 * Lays out and paints the compact month: a row of weekday letters, then weeks rows of seven
 * fixed-height cells, each with a chip in an 18-pixel slot at the bottom of its body. setMonth
 * builds the chips from the store through makeCells. When startMonth reports a new layer, each
 * cell also keeps the chip it showed before. While the swap runs, paintEvent scales the old chip
 * out and the new one in, with a delay per cell.
 */
#include "planner/month/month_grid.h"

#include "journal/store/store.h"
#include "kit/text/i18n.h"
#include "kit/text/text_paint.h"

#include <QPainter>
#include <cmath>

namespace ovrin {

namespace {

constexpr double columnGap = 4;
constexpr double firstRowGap = 4;
constexpr double rowGap = 8;
constexpr double chipSlot = 18;
constexpr double dropRoom = 4;

TextStyle letterStyle()
{
    return t(13, 600, palette::muted);
}

} // namespace

MonthGrid::MonthGrid(Store &s, const Clock &c, Pick onPick, DayParseCache *parseCache, QWidget *parent)
    : MonthCellGrid(s, c, std::move(onPick), parseCache, parent)
{
}

void MonthGrid::setMonth(const QDate &month, const QDate &selected, Layer layer, int kcalGoal)
{
    const bool swap = startMonth(month, layer);
    // next is sized before makeCells fills it. The old chip is copied only where the old vector
    // has that index, so cells added when a month gains a row have nothing to take away.
    std::vector<Cell> next(size_t(weeks) * 7);
    makeCells(selected, true, [&](int i, const CellLook &look, DayReader &reader) {
        Cell &cell = next[i];
        if (!look.outside) {
            const Day &day = reader.day(look.date);
            cell.chip = dayChip(day, reader.parsed(day), layer, kcalGoal);
        }
        if (swap && size_t(i) < cells.size())
            cell.before = cells[i].chip;
    });
    cells = std::move(next);
    finishMonth(layer, swap);
}

QDate MonthGrid::dateAt(int row, int column) const
{
    return look(row, column).date;
}

double MonthGrid::headerHeight() const
{
    return letterStyle().lineHeight();
}

// 2*5 + 22 + 6 + 18 = 56, which is above the 52 minimum, so rows are 56 tall.
double MonthGrid::rowHeight() const
{
    // The padding, the top row, the gap and the chip's slot; never below a cell's minimum.
    return std::max(cellSize::smallMin, 2 * 5 + cellSize::smallTop + cellSize::bodyGap + chipSlot);
}

QRectF MonthGrid::cellRect(int row, int column) const
{
    // Seven columns share the width left after six 4-pixel gaps; at a width of 360 each is (360 -
    // 24) / 7 = 48.
    const double w = (width() - 6 * columnGap) / 7;
    const double y = headerHeight() + firstRowGap + row * (rowHeight() + rowGap);
    return QRectF(column * (w + columnGap), y, w, rowHeight());
}

int MonthGrid::heightForWidth(int) const
{
    // The width is ignored. For 5 weeks this is the header plus 4 + 5*56 + 4*8 + 4, that is the
    // header plus 320, with 4 pixels at the bottom for the cells' drop.
    return int(std::ceil(headerHeight() + firstRowGap + weeks * rowHeight() + (weeks - 1) * rowGap + dropRoom));
}

QSize MonthGrid::sizeHint() const
{
    return QSize(360, heightForWidth(360));
}

QSize MonthGrid::minimumSizeHint() const
{
    // At the minimum each of the seven columns is 28 pixels wide.
    return QSize(7 * 28, heightForWidth(7 * 28));
}

void MonthGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Uses the same column width as cellRect, so each letter sits centred over its column.
    const double w = (width() - 6 * columnGap) / 7;
    for (int k = 0; k < 7; ++k)
        paintText(p, QRectF(k * (w + columnGap), 0, w, headerHeight()), weekdayLetter(k + 1), letterStyle(),
                  {.align = Qt::AlignHCenter | Qt::AlignTop, .wrap = false});
    // The swap time is read once, so every cell in this frame uses the same clock value and
    // differs only by its delay.
    const double t = states.swapT();
    paintCells(p, [&](QPainter &p, int j, int k, const QRectF &rect) {
        const Cell &cell = cells[j * 7 + k];
        const QRectF body = paintCell(p, rect, look(j, k));
        const QRectF slot(body.left(), body.bottom() - chipSlot, body.width(), chipSlot);
        // During the swap both chips share the slot; each goes through paintScaled, which skips it
        // at scale 0 or below.
        if (states.swapping()) {
            const SwapFrame f = swapFrame(t, cellDelay(j, k, weeks));
            if (cell.before)
                paintScaled(p, slot, f.out, [&](QPainter &q) { paintChip(q, slot, *cell.before); });
            if (cell.chip)
                paintScaled(p, slot, f.in, [&](QPainter &q) { paintChip(q, slot, *cell.chip); });
        } else if (cell.chip) {
            paintChip(p, slot, *cell.chip);
        }
    });
}

// Gives nothing for an index past cells or for a chipless cell, so the reader hears only the date.
QString MonthGrid::cellSummary(int index) const
{
    if (size_t(index) >= cells.size() || !cells[size_t(index)].chip)
        return {};
    return cells[size_t(index)].chip->text;
}

} // namespace ovrin
