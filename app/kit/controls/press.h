#pragma once

#include "kit/controls/clickable.h"
#include "kit/motion/motion.h"
#include "kit/pictures/ink_box.h"

#include <QMarginsF>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <optional>

namespace ovrin {

template <> inline InkBox lerpValue(const InkBox &a, const InkBox &b, double t) { return InkBox::lerp(a, b, t); }

// A pressable ink box: rises by `lift` under the pointer, sinks by `depth`
// onto its drop while pressed, each change sliding over 120 ms.
//
// A widget cannot paint outside itself, so the widget is `lift` taller above
// and `depth` taller below the box it shows; the box sits inside that band.
class Press : public Clickable
{
public:
    explicit Press(QWidget *child = nullptr, std::function<void()> onTap = {}, QWidget *parent = nullptr);

    void setChild(QWidget *child);
    QWidget *child() const { return content; }
    void setFill(const QColor &c);
    void setDropColor(const QColor &c);
    void setRadius(double r);
    void setDepth(double d);
    void setLift(double l);
    void setBoxHeight(std::optional<double> h);
    void setPadding(const QMarginsF &m);
    void setTooltip(const QString &text);

    const QColor &fill() const { return fillColor; }
    double depth() const { return depthPx; }
    double lift() const { return liftPx; }

    // The box at rest (no offset) and as currently shown, in widget coordinates.
    QRectF restRect() const;
    QRectF faceRect() const;
    // The vertical offset being shown: +depth pressed, −lift hovered, else 0.
    double offset() const { return shift.value(); }
    InkBox decoration() const { return deco.value(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *) override;
    bool hits(const QPointF &pos) const override;
    void stateChanged() override { restate(); }
    // Inside the face's border, so the mark shows against the fill.
    QRectF focusFrame() const override { return faceRect().adjusted(4, 4, -4, -4); }
    double focusRadius() const override { return std::max(2.0, radiusPx - 4); }

private:
    InkBox target() const;
    void restate();
    void placeChild();
    QSizeF boxSize() const;

    QPointer<QWidget> content;
    QColor fillColor = palette::white;
    QColor dropCol = palette::ink;
    double radiusPx = theme::largeButtonRadius;
    double depthPx = theme::largeButtonDepth;
    double liftPx = theme::buttonLift;
    std::optional<double> heightPx;
    QMarginsF pad;
    Animated<double> shift;
    Animated<InkBox> deco;
};

} // namespace ovrin
