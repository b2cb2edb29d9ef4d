#pragma once

#include "kit/palette.h"
#include <QColor>
#include <QPixmap>
#include <QSizeF>
#include <QString>
#include <QWidget>

namespace ovrin {

// Rendered SVG pictures, kept by markup, size and pixel ratio.
QPixmap svgPixmap(const QString &svg, const QSizeF &size, qreal devicePixelRatio);
// Number of pictures held (tests).
int svgCacheSize();

// The SVG text of a line icon: path markup stroked in colour on a 24 × 24 box.
QString strokeIconSvg(const QString &path, double width, const QColor &color);
// A stroke width as a decimal number: 3 -> "3.0", 2.4 -> "2.4".
QString decimalText(double v);
QString sparkleSvg(const QString &stroke);
QString flameSvg();

// Shows an SVG text scaled to its size; mouse events pass through.
class SvgPicture : public QWidget
{
public:
    explicit SvgPicture(const QString &svg = {}, QSizeF size = {24, 24}, QWidget *parent = nullptr);
    void setSvg(const QString &svg);
    void setPictureSize(QSizeF size);
    const QString &svg() const { return markup; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString markup;
    QSizeF pictureSize;
};

// A line icon drawn from SVG path markup ("<path d=\"m15 18-6-6 6-6\"/>").
class StrokeIcon : public SvgPicture
{
public:
    StrokeIcon(const QString &path, double size, double width, const QColor &color, QWidget *parent = nullptr);
};

// The yellow four-pointed stars.
class Sparkle : public SvgPicture
{
public:
    explicit Sparkle(double size, const QString &stroke = palette::yellow.name(), QWidget *parent = nullptr);
};

// The streak flame: `size` high, size × 12 / 17 wide.
class Flame : public SvgPicture
{
public:
    explicit Flame(double size, QWidget *parent = nullptr);
};

namespace icons {
inline const QString chevronLeft = QStringLiteral("<path d=\"m15 18-6-6 6-6\"/>");
inline const QString chevronRight = QStringLiteral("<path d=\"m9 18 6-6-6-6\"/>");
} // namespace icons

} // namespace ovrin
