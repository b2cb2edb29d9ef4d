#pragma once

#include "kit/pictures/ink_box.h"

#include <QMarginsF>
#include <QPointer>
#include <QTransform>
#include <QWidget>

namespace ovrin {

// An ink card whose content is clipped inside the outline, the outline drawn
// over the content, the whole card optionally tilted by `tilt` degrees.
//
// Qt cannot rotate or clip live child widgets with anti-aliasing. When the
// card is tilted (or setPaintedContent(true)), the child is hidden and
// painted into the card, rotated and clipped; such content must be passive.
// Upright cards keep their child live, clipped by a widget mask, with the
// outline painted by a layer above it.
//
// The widget reaches `bleed()` beyond the card so the drop and the turned
// corners stay inside it; the card itself is cardRect().
class Sticker : public QWidget
{
public:
    explicit Sticker(QWidget *child = nullptr, QWidget *parent = nullptr);
    ~Sticker() override;

    void setChild(QWidget *child);
    QWidget *child() const { return content; }
    void setFill(const QColor &c);
    void setDropColor(const QColor &c);
    void setBorder(const QColor &c);
    void setRadius(double r);
    void setDrop(double d);
    void setOutlineWidth(double w);
    void setTilt(double degrees);
    void setPadding(const QMarginsF &m);
    void setExact(bool exact);
    void setPaintedContent(bool painted);

    double tilt() const { return tiltDeg; }
    double radius() const { return radiusPx; }
    double outlineWidth() const { return widthPx; }
    InkBox background() const;
    // The card within the widget.
    QRectF cardRect() const;
    // The content's place in the card: padding, plus the outline unless exact.
    QRectF contentRect() const;
    // The card's rotation about its centre; identity when tilt is 0.
    QTransform tiltTransform() const;
    QMarginsF bleed() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *) override;

private:
    class Outline;
    QMarginsF inset() const;
    QPainterPath clipPath() const;
    bool painted() const { return paintedFlag || tiltDeg != 0; }
    void relayout();
    void paintOutline(QPainter &p) const;
    QRegion outlineMask() const;

    QPointer<QWidget> content;
    Outline *outline = nullptr;
    QColor fillColor = palette::white;
    QColor dropCol = palette::ink;
    QColor borderColor = palette::ink;
    double radiusPx = 16;
    double dropPx = 0;
    double widthPx = 2;
    double tiltDeg = 0;
    QMarginsF pad;
    bool exactFlag = false;
    bool paintedFlag = false;
    friend class Outline;
};

} // namespace ovrin
