#pragma once

#include "planner/month_cell.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace ovrin {

class Clock;
class Store;

// The compact calendar of one month, Monday first: weekday letters over four
// to six rows of small cells, each with its day's chip for the layer. Days of
// the neighbouring months are dimmed and chipless but still report their date
// when tapped; the grid itself changes nothing.
class MonthGrid : public QWidget
{
public:
    using Pick = std::function<void(const QDate &)>;

    MonthGrid(Store &store, const Clock &clock, Pick onPick, DayParseCache *cache = nullptr,
              QWidget *parent = nullptr);
    // Shows a month; a new layer swaps the chips in a wave from the top left.
    void setMonth(const QDate &month, const QDate &selected, Layer layer, int kcalGoal);

    int rows() const { return weeks; }
    QDate dateAt(int row, int column) const;
    QRectF cellRect(int row, int column) const;
    const CellLook &look(int row, int column) const { return cells[row * 7 + column].look; }
    const std::optional<Chip> &chip(int row, int column) const { return cells[row * 7 + column].chip; }
    bool swapping() const { return states.swapping(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    struct Cell
    {
        CellLook look;
        std::optional<Chip> chip;
        std::optional<Chip> before; // what the swap takes away
    };
    int cellAt(const QPointF &point) const;
    double rowHeight() const;
    double headerHeight() const;

    Store &store;
    const Clock &clock;
    Pick pick;
    DayParseCache *cache;
    CellStates states;
    QDate first;
    std::optional<Layer> shownLayer;
    int weeks = 0;
    std::vector<Cell> cells;
};

} // namespace ovrin
