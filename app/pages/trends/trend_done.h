#pragma once

#include "kit/motion/motion.h"
#include "kit/motion/still_layer.h"
#include "pages/trends/trend_figures.h"
#include "pages/trends/trend_parts.h"

#include <QRegion>
#include <memory>

namespace ovrin {

class Nav;
class TextLabel;
class Wrap;

// To-dos done against planned, one column per week.
class DoneChart : public WeekChart
{
public:
    static constexpr double chartHeight = 174;
    static constexpr double scale = 150; // px of the largest planned week

    explicit DoneChart(Nav &nav, QWidget *parent = nullptr);
    void setWeeks(const QList<TrendWeek> &weeks, bool compact);
    // The done bar of week i as drawn when every motion has ended.
    QRectF doneBar(int week) const;
    QRectF plannedBox(int week) const;

    QSize sizeHint() const override;
    int heightForWidth(int w) const override;
    // The length of done bars (px, summed) that the paints so far have drawn.
    double barsDrawn() const { return drawnLength; }

protected:
    std::vector<Spot> layoutSpots() const override;
    void paintEvent(QPaintEvent *) override;

private:
    std::vector<QRectF> weekColumns() const;
    double inset(const QRectF &column) const;
    bool moving() const;
    void frame();
    // `exposed`: what the paint covers; bars wholly outside it are left out.
    void paintLayer(QPainter &p, StillLayer::Part part, const QRegion &exposed) const;

    Nav &nav;
    QList<TrendWeek> weeks;
    DoneFigures figures;
    bool compact = false;
    std::vector<std::unique_ptr<Animated<double>>> heights;
    std::vector<double> framed; // each bar's height at the last frame
    StillLayer still;
    quint64 generation = 0;
    bool settingWeeks = false;
    std::vector<bool> labelMoves; // painted over the bars in motion rather than once per motion
    mutable double drawnLength = 0;
};

// The "Done per week" card's content.
class DoneBars : public TrendColumn
{
public:
    explicit DoneBars(Nav &nav, QWidget *parent = nullptr);
    void setWeeks(const QList<TrendWeek> &weeks, bool compact);
    DoneChart *chart() const { return bars; }
    Wrap *tiles() const { return tileWrap; }
    TextLabel *emptyText() const { return empty; }

private:
    Nav &nav;
    TextLabel *empty;
    Wrap *tileWrap;
    HeadingLine *heading;
    DoneChart *bars;
};

} // namespace ovrin
