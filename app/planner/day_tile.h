#pragma once

#include "kit/controls/clickable.h"
#include "kit/layer.h"
#include "kit/motion/motion.h"

#include <QColor>
#include <QWidget>
#include <memory>

namespace ovrin {

class DateSticker;
class DayParseCache;
class Nav;
class Store;

// A tilted date sticker of Nav's date that opens the day picker when tapped.
// It shrinks a little while pressed; a press dragged off it opens nothing.
class DayTile : public Clickable
{
public:
    static constexpr double tileWidth = 66;

    DayTile(Store &store, Nav &nav, int kcalGoal, Layer layer, const QColor &highlight, double tilt,
            QWidget *parent = nullptr);
    ~DayTile() override;
    double scale() const { return shrink.value(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void stateChanged() override;

private:
    double fit() const;

    Store &store;
    Nav &nav;
    int kcalGoal;
    Layer layer;
    std::unique_ptr<DateSticker> sticker;
    Animated<double> shrink;
};

} // namespace ovrin
