#pragma once

#include "kit/motion/motion.h"
#include "pages/trends/trend_figures.h"
#include "pages/trends/trend_parts.h"

#include <memory>

class QPainter;

namespace ovrin {

class Nav;
class Settings;
class TextLabel;
class Wrap;

// A week's food line for tooltips.
QString foodTip(const TrendWeek &week);

// Paints a protein ring on the square centred in `r`.
void paintRing(QPainter &p, const QRectF &r, const RingLook &look);

// Each week's kcal a day against the goal line, with a dot per logged day.
class KcalChart : public WeekChart
{
public:
    static constexpr double chartHeight = 152;
    static constexpr double goalY = 76;

    explicit KcalChart(Nav &nav, QWidget *parent = nullptr);
    void setWeeks(const QList<TrendWeek> &weeks, int kcalGoal, bool compact);
    // The bar of week i once its motion has ended; empty without kcal days.
    QRectF bar(int week) const;
    // The centres of week i's dots.
    std::vector<QPointF> dots(int week) const;
    // The offset label under week i.
    QString offsetLabel(int week) const;

    QSize sizeHint() const override;
    int heightForWidth(int w) const override;

protected:
    std::vector<Spot> layoutSpots() const override;
    void paintEvent(QPaintEvent *) override;

private:
    std::vector<QRectF> weekColumns() const;
    QRectF barAt(int week, double top, double bottom) const;

    Nav &nav;
    QList<TrendWeek> weeks;
    FoodFigures figures;
    int goal = 2200;
    bool compact = false;
    // Top and bottom of each bar, in px from the chart's top.
    std::vector<std::unique_ptr<Animated<double>>> tops;
    std::vector<std::unique_ptr<Animated<double>>> bottoms;
};

// A protein ring per week.
class RingRow : public WeekChart
{
public:
    explicit RingRow(QWidget *parent = nullptr);
    void setWeeks(const QList<TrendWeek> &weeks, int proteinGoal, bool compact);
    RingLook look(int week) const;

    QSize sizeHint() const override;
    int heightForWidth(int w) const override;

protected:
    std::vector<Spot> layoutSpots() const override;
    void paintEvent(QPaintEvent *) override;

private:
    std::vector<QRectF> ringRects(double width) const;
    QList<TrendWeek> weeks;
    int proteinGoal = 0;
    bool compact = false;
};

// The "Food per week" card's content.
class FoodWeeks : public TrendColumn
{
public:
    FoodWeeks(Nav &nav, QWidget *parent = nullptr);
    void setWeeks(const QList<TrendWeek> &weeks, const Settings &settings, bool compact);
    KcalChart *chart() const { return kcal; }
    RingRow *rings() const { return ringRow; }
    Wrap *tiles() const { return tileWrap; }
    TextLabel *emptyText() const { return empty; }
    HeadingLine *kcalHeading() const { return heading; }
    TextLabel *proteinHeading() const { return proteinText; }

private:
    TextLabel *empty;
    Wrap *tileWrap;
    HeadingLine *heading;
    KcalChart *kcal;
    TextLabel *proteinText;
    RingRow *ringRow;
};

} // namespace ovrin
