#pragma once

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
class DayTile : public QWidget
{
public:
    static constexpr double tileWidth = 66;

    DayTile(Store &store, Nav &nav, int kcalGoal, Layer layer, const QColor &highlight, double tilt,
            QWidget *parent = nullptr);
    ~DayTile() override;
    bool pressed() const { return down; }
    double scale() const { return shrink.value(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    void setPressed(bool on);
    double fit() const;

    Store &store;
    Nav &nav;
    int kcalGoal;
    Layer layer;
    std::unique_ptr<DateSticker> sticker;
    bool down = false;
    Animated<double> shrink;
};

} // namespace ovrin
