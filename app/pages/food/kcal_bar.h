#pragma once

#include "kit/motion/motion.h"

#include <QColor>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

class QPainter;

namespace ovrin {

// Stripes at 45°, leaning left, each half of their period wide, over `base`.
void paintStripes(QPainter &p, const QRectF &rect, const QColor &base, const QColor &stripe);
// A rounded frame of dashes as long as their gaps (3 × width).
void paintDashedBorder(QPainter &p, const QRectF &rect, const QColor &color, double radius, double width);

// A child inset by `spacing` inside a dashed frame.
class DashedFrame : public QWidget
{
public:
    DashedFrame(const QColor &color, QWidget *child, double spacing, double radius, double width = 2,
                QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QColor color;
    QPointer<QWidget> content;
    double spacing;
    double radius;
    double lineWidth;
};

// The header's kcal gauge: a striped fill, green below the goal and orange
// over it, sliding with an overshoot to a new fraction.
class KcalBar : public QWidget
{
public:
    static constexpr int trackWidth = 240;
    static constexpr int trackHeight = 12;
    static constexpr int slideMs = 350;
    KcalBar(double fraction, bool over, QWidget *parent = nullptr);
    void set(double fraction, bool over);
    double fraction() const { return fill.target(); }
    bool over() const { return isOver; }
    QSize sizeHint() const override { return QSize(trackWidth, trackHeight); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Animated<double> fill;
    bool isOver;
};

} // namespace ovrin
