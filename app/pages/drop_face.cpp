/*
 * Paints a card face by first filling an ink copy shifted down by `drop`, then the outlined face
 * over it.
 */
#include "pages/drop_face.h"

#include <QPainter>

namespace ovrin {

void paintDropFace(QPainter &p, const QRectF &face, double drop, double radius, const QColor &fill, const QColor &outline)
{
    p.setPen(Qt::NoPen);
    p.setBrush(palette::ink);
    p.drawRoundedRect(face.translated(0, drop), radius, radius);
    p.setBrush(fill);
    p.setPen(QPen(outline, 2));
    p.drawRoundedRect(face, radius, radius);
}

} // namespace ovrin
