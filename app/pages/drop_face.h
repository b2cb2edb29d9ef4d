#pragma once

#include "kit/theme.h"

#include <QColor>
#include <QRectF>

class QPainter;

namespace ovrin {

// A rounded face in `fill` with a 2 px outline over a hard ink drop `drop`
// below it: the pages' cards and keys. The painter keeps the face's pen and
// brush, so text and rules painted next take them from there.
void paintDropFace(QPainter &p, const QRectF &face, double drop, double radius, const QColor &fill,
                   const QColor &outline = palette::ink);

} // namespace ovrin
