#pragma once

#include "planner/month/month_cell_grid.h"

#include <optional>
#include <vector>

namespace ovrin {

// The compact calendar of one month, Monday first: weekday letters over four
// to six rows of small cells, each with its day's chip for the layer. Days of
// the neighbouring months are dimmed and chipless but still report their date
// when tapped; the grid itself changes nothing.
class MonthGrid : public MonthCellGrid
{
public:
    MonthGrid(Store &store, const Clock &clock, Pick onPick, DayParseCache *cache = nullptr,
              QWidget *parent = nullptr);
    // Shows a month; a new layer swaps the chips in a wave from the top left.
    void setMonth(const QDate &month, const QDate &selected, Layer layer, int kcalGoal);

    QDate dateAt(int row, int column) const;
    QRectF cellRect(int row, int column) const override;
    const std::optional<Chip> &chip(int row, int column) const { return cells[row * 7 + column].chip; }
    bool swapping() const { return states.swapping(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    QString cellSummary(int index) const override;

private:
    struct Cell
    {
        std::optional<Chip> chip;
        std::optional<Chip> before; // what the swap takes away
    };
    double rowHeight() const;
    double headerHeight() const;

    std::vector<Cell> cells;
};

} // namespace ovrin
