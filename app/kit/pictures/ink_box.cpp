/*
 * Turns an InkBox description into paths and paint. shape gives the face outline for a rect and a
 * grow; coats lists the fills back to front: drop, shadow rings, border, face. paint passes them
 * to paintCoats under a key built from every field. lerp blends two boxes for animation, and qHash
 * lets boxes key hashes.
 */
#include "kit/pictures/ink_box.h"

#include "kit/motion/motion.h"
#include "kit/pictures/kept_coats.h"

#include <QPainter>
#include <cmath>


namespace ovrin {

QPainterPath InkBox::shape(const QRectF &rect, double grow) const
{
    QRectF r = rect;
    double rad = radius;
    // A circle uses the largest centred square, with half its side as radius.
    if (circle) {
        const double side = std::min(r.width(), r.height());
        r = QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
        rad = side / 2;
    }
    // Grow comes after the circle fit; a negative grow shrinks and the radius is kept at 0 or
    // more.
    r = r.adjusted(-grow, -grow, grow, grow);
    rad = std::max(0.0, rad + grow);
    QPainterPath path;
    // A box shrunk to nothing gives an empty path.
    if (r.width() <= 0 || r.height() <= 0)
        return path;
    // The radius is capped at half the shorter side: a 20×10 rect with radius 8 gets 5.
    rad = std::min(rad, std::min(r.width(), r.height()) / 2);
    if (circle)
        path.addEllipse(r);
    else if (rad > 0)
        path.addRoundedRect(r, rad, rad);
    else
        path.addRect(r);
    return path;
}

std::vector<std::pair<QPainterPath, QColor>> InkBox::coats(const QRectF &rect) const
{
    std::vector<std::pair<QPainterPath, QColor>> out;
    // The drop is the face shifted down, laid first so the face covers it.
    if (drop != 0)
        out.emplace_back(shape(rect.translated(0, drop)), dropColor);
    if (shadow) {
        if (shadow->blur <= 0) {
            out.emplace_back(shape(rect.translated(shadow->offset), shadow->spread), shadow->color);
        } else {
            // A blurred halo as layered rings fading out over the blur radius.
            const int steps = std::max(2, int(std::ceil(shadow->blur)));
            QColor c = shadow->color;
            const double alpha = c.alphaF() / steps;
            for (int i = steps; i >= 1; --i) {
                c.setAlphaF(float(alpha));
                out.emplace_back(
                    shape(rect.translated(shadow->offset), shadow->spread + shadow->blur * (i - steps / 2.0) / steps), c);
            }
        }
    }
    const QPainterPath outer = shape(rect);
    if (width <= 0) {
        // No outline: the face alone in fill.
        out.emplace_back(outer, fill);
    } else if (fill.alpha() < 255) {
        // A see-through face: the face is inset by half the width, and the border is only a ring
        // (the outer shape minus a shape shrunk by the full width), so no border shows through the
        // face.
        if (fill.alpha() > 0)
            out.emplace_back(shape(rect, -width / 2), fill);
        out.emplace_back(outer.subtracted(shape(rect, -width)), border);
    } else {
        // An opaque face: the whole shape in border, then the face shrunk by the width laid on
        // top.
        out.emplace_back(outer, border);
        out.emplace_back(shape(rect, -width), fill);
    }
    return out;
}

void InkBox::paint(QPainter &p, const QRectF &rect) const
{
    LookKey look;
    // Every field that changes the picture goes into the key, so boxes that look alike share kept
    // coats.
    look << fill << border << dropColor << radius << width << drop << circle << padded << bool(shadow);
    if (shadow)
        look << shadow->color << shadow->offset.x() << shadow->offset.y() << shadow->blur << shadow->spread;
    paintCoats(p, rect, look.bytes(), [this](const QRectF &at) {
        std::vector<Coat> out;
        for (auto &[path, color] : coats(at))
            out.push_back({color, path.boundingRect(), [path, color](QPainter &q) {
                               q.setRenderHint(QPainter::Antialiasing);
                               q.fillPath(path, color);
                           }});
        return out;
    });
}

// Only the unshifted face counts; the drop and shadow do not.
bool InkBox::hitTest(const QRectF &rect, const QPointF &point) const { return shape(rect).contains(point); }

QMarginsF InkBox::padding() const
{
    // Padded boxes add the outline width on each side.
    return padded ? QMarginsF(width, width, width, width) : QMarginsF();
}

InkBox InkBox::lerp(const InkBox &a, const InkBox &b, double t)
{
    // The ends return the inputs exactly; circle and padded switch at t = 0.5.
    if (t == 0)
        return a;
    if (t == 1)
        return b;
    InkBox r;
    r.fill = lerpColor(a.fill, b.fill, t);
    r.border = lerpColor(a.border, b.border, t);
    r.dropColor = lerpColor(a.dropColor, b.dropColor, t);
    r.radius = a.radius + (b.radius - a.radius) * t;
    r.width = a.width + (b.width - a.width) * t;
    r.drop = a.drop + (b.drop - a.drop) * t;
    r.circle = t < 0.5 ? a.circle : b.circle;
    r.padded = t < 0.5 ? a.padded : b.padded;
    if (a.shadow || b.shadow) {
        // A missing shadow is the other one scaled to nothing: offset, blur
        // and spread grow from (or shrink to) zero in the shadow's own colour.
        const auto none = [](const BoxShadow &s) { return BoxShadow{s.color, {0, 0}, 0, 0}; };
        const BoxShadow from = a.shadow ? *a.shadow : none(*b.shadow);
        const BoxShadow to = b.shadow ? *b.shadow : none(*a.shadow);
        r.shadow = BoxShadow{lerpColor(from.color, to.color, t), from.offset + (to.offset - from.offset) * t,
                             from.blur + (to.blur - from.blur) * t, from.spread + (to.spread - from.spread) * t};
    }
    return r;
}

size_t qHash(const InkBox &b, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, b.fill.rgba());
    seed = combine(seed, b.border.rgba());
    seed = combine(seed, b.dropColor.rgba());
    seed = combine(seed, b.radius);
    seed = combine(seed, b.width);
    seed = combine(seed, b.drop);
    seed = combine(seed, b.circle);
    seed = combine(seed, b.padded);
    // The shadow's fields fold into one value, and 0 stands for no shadow.
    seed = combine(seed, b.shadow ? ::qHash(b.shadow->color.rgba()) ^ ::qHash(b.shadow->blur)
                                          ^ ::qHash(b.shadow->spread) ^ ::qHash(b.shadow->offset.x())
                                          ^ ::qHash(b.shadow->offset.y())
                                    : size_t(0));
    return seed;
}

} // namespace ovrin
