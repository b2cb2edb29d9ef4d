#pragma once

#include "planner/month/month_cell_grid.h"

#include <optional>
#include <vector>

namespace ovrin {

// What a wide cell shows below its top row for the layer.
struct WideBody
{
    QString text;                // a line at the top: topic, kind or "Rest"
    QColor textColor;
    int textWeight = 400;
    std::optional<qint64> kcal;  // food: the figure and its bar
    QString pill;                // training: minutes or exercises
    QList<bool> dots;            // to-dos: done flags of the first ten
};
WideBody wideBody(const Day &day, const ParsedDay &parsed, Layer layer);

// The month page's grid for wide areas: weekday names over rows of tall
// cells that show the day's topic and to-do dots, training or food, with the
// training mark in the corner.
class MonthWideGrid : public MonthCellGrid
{
public:
    static constexpr double rowHeight = 114;

    MonthWideGrid(Store &store, const Clock &clock, Pick onPick, DayParseCache *cache = nullptr,
                  QWidget *parent = nullptr);
    void setMonth(const QDate &month, const QDate &selected, Layer layer, int kcalGoal);

    QRectF cellRect(int row, int column) const override;
    const WideBody &body(int row, int column) const { return cells[row * 7 + column].body; }

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    QString cellSummary(int index) const override;

private:
    struct Cell
    {
        WideBody body;
        bool mark = false;
        bool planned = false;
        std::optional<WideBody> before;
        bool markBefore = false;
    };
    double headerHeight() const;
    void paintBody(QPainter &p, const QRectF &area, const WideBody &body) const;
    void paintMark(QPainter &p, const QRectF &topRow, bool planned) const;

    int goal = 2200;
    std::vector<Cell> cells;
};

} // namespace ovrin
