#pragma once

#include "kit/theme.h"

#include <QColor>
#include <QHashFunctions>
#include <QMarginsF>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace ovrin {

// An extra shape behind a box's face (focus halos).
struct BoxShadow
{
    QColor color;
    QPointF offset;
    double blur = 0;
    double spread = 0;
    bool operator==(const BoxShadow &) const = default;
};

// The flat box of the look: a face in `fill`, an outline `width` wide in
// `border`, and a hard drop `drop` below it in `dropColor`.
struct InkBox
{
    QColor fill = palette::white;
    QColor border = palette::ink;
    QColor dropColor = palette::ink;
    double radius = 0;
    double width = 2;
    double drop = 0;
    bool circle = false;
    bool padded = false;
    std::optional<BoxShadow> shadow;

    // The face's outline in rect (a centred circle when `circle`), grown by
    // `grow` on every side (negative shrinks; corner radii follow, not below 0).
    QPainterPath shape(const QRectF &rect, double grow = 0) const;
    // Through paintCoats: a box painted before is laid down from its kept coats.
    void paint(QPainter &p, const QRectF &rect) const;
    // The face takes hits; the drop does not.
    bool hitTest(const QRectF &rect, const QPointF &point) const;
    // What a container using this decoration adds to its own padding.
    QMarginsF padding() const;

    // The fills of a paint, in order.
    std::vector<std::pair<QPainterPath, QColor>> coats(const QRectF &rect) const;

    static InkBox lerp(const InkBox &a, const InkBox &b, double t);
    bool operator==(const InkBox &) const = default;
};

size_t qHash(const InkBox &box, size_t seed = 0);

} // namespace ovrin
