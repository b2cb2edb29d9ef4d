#pragma once

#include "pages/trends/trend_figures.h"
#include "pages/trends/trend_parts.h"

namespace ovrin {

class Nav;
class TextLabel;
class Wrap;

// The trained and rest days of twelve weeks, a column of seven cells a week.
class TrainingGrid : public WeekChart
{
public:
    explicit TrainingGrid(Nav &nav, QWidget *parent = nullptr);
    void setWeeks(const QList<TrendWeek> &weeks, const QDate &today, bool compact);
    // The cell of weekday j (0 = Monday) in week i.
    QRectF cell(int week, int weekday) const;

    QSize sizeHint() const override;
    int heightForWidth(int w) const override;

protected:
    std::vector<Spot> layoutSpots() const override;
    void paintEvent(QPaintEvent *) override;

private:
    double labelWidth() const { return compact ? 16 : 26; }
    double rowHeight() const { return compact ? 14 : 18; }
    double rowGap() const { return compact ? 3 : 4; }
    double gridHeight() const { return 7 * rowHeight() + 6 * rowGap(); }
    std::vector<QRectF> weekColumns() const;

    Nav &nav;
    QList<TrendWeek> weeks;
    QDate today;
    bool compact = false;
};

// The "Training days per week" card's content.
class TrainingWeeks : public TrendColumn
{
public:
    explicit TrainingWeeks(Nav &nav, QWidget *parent = nullptr);
    void setWeeks(const QList<TrendWeek> &weeks, const QDate &today, bool compact);
    TrainingGrid *grid() const { return days; }
    Wrap *tiles() const { return tileWrap; }

private:
    Wrap *tileWrap;
    HeadingLine *heading;
    TrainingGrid *days;
};

} // namespace ovrin
