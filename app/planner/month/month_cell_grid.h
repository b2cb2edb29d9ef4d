#pragma once

#include "planner/month/month_cell.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace ovrin {

class Clock;
class Store;

// What the month's grids of day cells share: the rows of the month shown and
// each cell's look, the hover, the press and the tap that reports a cell's
// date, and the swap that a new layer starts. Each grid lays out and paints
// its own cells.
class MonthCellGrid : public QWidget
{
public:
    using Pick = std::function<void(const QDate &)>;

    int rows() const { return weeks; }
    virtual QRectF cellRect(int row, int column) const = 0;
    const CellLook &look(int row, int column) const { return looks[size_t(row * 7 + column)]; }
    bool hasHeightForWidth() const override { return true; }
    // What a screen reader hears of cell `index`: its day, then what it shows.
    QString cellName(int index) const;

protected:
    // What the cell shows below its day, in words; nothing by default.
    virtual QString cellSummary(int) const { return {}; }

    MonthCellGrid(Store &store, const Clock &clock, Pick onPick, DayParseCache *cache, QWidget *parent);

    // Moves to the month; whether the cells are to swap to a new layer.
    bool startMonth(const QDate &month, Layer layer);
    // Once the cells of the month are made: their states, and the swap.
    void finishMonth(Layer layer, bool swap);
    // Gives each cell of the month its look, row by row, and calls make with
    // its index, that look and the reader of the days.
    using CellMaker = std::function<void(int index, const CellLook &look, DayReader &reader)>;
    void makeCells(const QDate &selected, bool small, const CellMaker &make);
    int cellAt(const QPointF &point) const;
    // Paints every cell through paintOne, lifted by its hover and faded when
    // it lies outside the month.
    using CellPainter = std::function<void(QPainter &p, int row, int column, const QRectF &rect)>;
    void paintCells(QPainter &p, const CellPainter &paintOne) const;

    void keyPressEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void leaveEvent(QEvent *) override;

    Store &store;
    const Clock &clock;
    Pick pick;
    DayParseCache *cache;
    CellStates states;
    QDate first;
    int weeks = 0;

private:
    // The cell the keyboard stands on, or -1: the day it holds, else the one selected.
    int cursorCell() const;

    std::optional<Layer> shownLayer;
    std::vector<CellLook> looks;
    QDate cursor;
};

} // namespace ovrin
