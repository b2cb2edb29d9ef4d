/*
 * A white tick whose drawing lives in a static paint usable in any square. The widget only keeps a
 * side length, paints the tick in its own top-left square of that size, and refits its layout when
 * the size changes.
 */
#include "kit/pictures/check_mark.h"

#include "kit/palette.h"

#include <QPainter>
#include <cmath>

namespace ovrin {

CheckMark::CheckMark(double size, QWidget *parent) : QWidget(parent), side(size)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CheckMark::setMarkSize(double size)
{
    // An equal size skips the relayout and repaint.
    if (size == side)
        return;
    side = size;
    updateGeometry();
    update();
}

QSize CheckMark::sizeHint() const
{
    const int s = int(std::ceil(side));
    return QSize(s, s);
}

void CheckMark::paint(QPainter &p, const QRectF &square)
{
    // Points lie on a 24-unit grid scaled to the square's width: a 48-wide square gives u = 2 and
    // a 8-pixel stroke.
    const double u = square.width() / 24;
    // Saved and restored so the caller's painter comes back unchanged.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(square.topLeft());
    QPen pen(palette::white, 4 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF points[] = {{5 * u, 12 * u}, {10 * u, 17 * u}, {19 * u, 7 * u}};
    p.drawPolyline(points, 3);
    p.restore();
}

void CheckMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(0, 0, side, side));
}

} // namespace ovrin
