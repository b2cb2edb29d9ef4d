#pragma once

#include "kit/controls/clickable.h"
#include "kit/motion/motion.h"
#include "planner/month/month_model.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace ovrin {

// The compact page's layer switch, each segment also showing the month's
// figure for its layer. A press on a segment chooses it at once. One stop of
// Tab, as a tab bar: the arrows choose the neighbour, the ends hold.
class LayerStats : public Clickable
{
public:
    LayerStats(Layer layer, std::function<void(Layer)> onChanged, QWidget *parent = nullptr);
    void setLayer(Layer layer);
    void setStats(const QList<StatText> &stats);
    Layer layer() const { return chosen; }
    QRectF segmentRect(int i) const;
    double thumbAlignment() const { return align.value(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override {}
    void keyPressEvent(QKeyEvent *) override;
    void activate() override;
    QRectF focusFrame() const override;
    double focusRadius() const override;

private:
    QRectF inner() const;
    double segmentHeight() const;

    Layer chosen;
    std::function<void(Layer)> changed;
    QList<StatText> stats;
    Animated<double> align;
    Animated<QColor> thumbColor;
    std::unique_ptr<Animated<double>> selectedness[3];
};

} // namespace ovrin
