#pragma once

#include "kit/controls/clickable.h"
#include "kit/motion/motion.h"
#include "kit/motion/still_layer.h"
#include "planner/week/week_model.h"

#include <QImage>
#include <QPainterPath>
#include <QWidget>
#include <array>
#include <functional>

namespace ovrin {

// One card of the week page's side column: the day's training or food as a
// gauge that fills toward its goal flag, the rest-day card, or the dashed
// card that invites a first entry. It lifts and turns slightly under the
// pointer and opens its page on a click. Painted whole, so the turn and the
// stamp over its corner need no live children.
class SideCard : public Clickable
{
public:
    // reading…: the day's training or food is still being read.
    enum class Kind { emptyTraining, emptyFood, readingTraining, readingFood, rest, training, food };

    // How far the widget reaches above its card (the lift and the stamp).
    static constexpr double topRoom = 14;
    // And below it (the drop).
    static constexpr double bottomRoom = 8;

    explicit SideCard(std::function<void()> onTap, QWidget *parent = nullptr);
    void setTraining(const TrainingCardModel &model);
    void setFood(const FoodCardModel &model);

    Kind kind() const { return shown; }
    // The fill as painted now, 0 … 1 of the card's width.
    double fillLevel() const { return level.value(); }
    // How often the fill's wavy edge and its outline have been drawn.
    int edgePaints() const { return edgesDrawn; }
    // While the fill moves, its edge stands on whole eighths of a device pixel.
    static constexpr int edgePhases = 8;
    // The card within the widget (the widget reaches beyond it for the drop,
    // the lift and the stamp).
    QRectF cardRect() const;
    // The height the card needs at a widget width; a taller widget top-aligns it.
    int cardHeightFor(int width) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return cardHeightFor(width); }

protected:
    void paintEvent(QPaintEvent *) override;
    void stateChanged() override;
    // Only letting go on the card itself opens its page.
    bool inside(const QPointF &pos) const override { return cardRect().contains(pos); }

private:
    // What one paint covers: all of the card, or one of its layers while the fill moves.
    enum class Layer { all, under, fill, over };

    void setKind(Kind kind);
    void setGauge(const Gauge &gauge);
    void contentChanged();
    double contentHeight(double width) const;
    void paintFill(QPainter &p, const QRectF &card) const;
    void paintContent(QPainter &p, const QRectF &content) const;
    void paintDoneStamp(QPainter &p, const QRectF &card) const;
    void paintLayer(QPainter &p, Layer layer) const;
    // A dashed card of an eyebrow and a line: empty, or being read.
    bool dashed() const;
    QString dashedText() const;
    bool fillOnly() const;
    quint64 stillKey() const;
    void frame();

    Kind shown = Kind::emptyTraining;
    TrainingCardModel training;
    FoodCardModel food;
    Gauge gauge;
    bool gaugeSet = false;
    Animated<double> level;
    Animated<double> lift;
    StillLayer still;
    quint64 generation = 0;
    bool paintEdgeStrip(QPainter &p, double w, double h, double v, const QColor &fill) const;
    static QColor edgeLine();
    const QPainterPath &edgeOutlineFor(double w, double h) const;
    // The fill's edge outlined at level 0, for a card of edgeSize.
    mutable QPainterPath edgeOutline;
    mutable QSizeF edgeSize;
    // The fill's wavy edge with its outline, drawn once for a card size, colour and
    // pixel ratio at each of the places within a device pixel the moving edge may stand on.
    struct EdgeStrips
    {
        QSizeF size;
        qreal ratio = 0;
        QRgb fill = 0;
        std::array<QImage, edgePhases> phase;
    };
    mutable EdgeStrips strips;
    mutable int edgesDrawn = 0;
    double framedLevel = 0; // the fill's level at the last frame
    bool showing = false;   // within setTraining or setFood
};

// The path of a fill's wavy right edge over a box w × h at level v (0 < v < 1).
QPolygonF fillEdge(double w, double h, double v);

} // namespace ovrin
