/*
 * Draws the small mark that stands for one day on the year page. paintDot picks a shape, size and
 * colour for each Dot value and paints it centred on a point. DotIcon is a fixed-size widget that
 * paints one mark in its own centre. Each outline is inset by half the stroke width, so the stroke
 * lies inside its fill and never widens the shape.
 */
#include "planner/year/year_dot.h"

#include "kit/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace ovrin {

namespace {

constexpr double square = 14, corner = 4, stroke = 1.5;

// Fills a circle of diameter d. With ring, it adds an ink outline whose radius is pulled in by
// half the stroke, so its outer edge meets the fill's edge: d 14 gives a ring of radius 6.25,
// whose outer edge sits at 7.
void circle(QPainter &p, const QPointF &c, double d, const QColor &fill, bool ring)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(c, d / 2, d / 2);
    if (ring) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette::ink, stroke));
        const double r = d / 2 - stroke / 2;
        p.drawEllipse(c, r, r);
    }
}

// The square filled, then its outline inset so the stroke stays inside it.
void filledSquare(QPainter &p, const QRectF &box, const QColor &fill)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, corner, corner);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(palette::ink, stroke));
    // The corner radius shrinks by the same half stroke, so the inset outline follows the fill's
    // rounded corners.
    const double in = stroke / 2;
    p.drawRoundedRect(box.adjusted(in, in, -in, -in), corner - in, corner - in);
}

} // namespace

void paintDot(QPainter &p, const QPointF &c, Dot dot)
{
    // save and restore keep the antialiasing hint and the rotation for Dot::hi from leaking into
    // the caller's painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // This is the 14-unit square centred on c, shared by the square-shaped dots.
    const QRectF box(c.x() - square / 2, c.y() - square / 2, square, square);
    switch (dot) {
    case Dot::none:
        circle(p, c, 6, palette::mist, false);
        break;
    case Dot::l0:
        circle(p, c, 6, palette::keyText, false);
        break;
    case Dot::l1:
        circle(p, c, 9, palette::lilac, false);
        break;
    case Dot::l2:
        circle(p, c, 12, palette::brightViolet, false);
        break;
    case Dot::l3:
        circle(p, c, 14, palette::violet, true);
        break;
    case Dot::tr:
        filledSquare(p, box, palette::orange);
        break;
    case Dot::rs: {
        const double in = stroke / 2;
        QPen pen(palette::greyViolet, stroke);
        // Dash lengths are in units of the pen width: 2.5 on, 2 off.
        pen.setDashPattern({2.5 / stroke, 2.0 / stroke});
        // Flat caps keep each dash at its set length; a square cap would stretch every dash by
        // half the pen width at each end.
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(in, in, -in, -in), corner - in, corner - in);
        break;
    }
    case Dot::lo: {
        p.setPen(Qt::NoPen);
        p.setBrush(palette::paleMint);
        p.drawEllipse(c, 5.0, 5.0);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette::green, stroke));
        // A circle of radius 5 with a green ring pulled in to 4.25, so the ring stays inside the
        // pale fill.
        p.drawEllipse(c, 5 - stroke / 2, 5 - stroke / 2);
        break;
    }
    case Dot::ok:
        circle(p, c, 14, palette::green, true);
        break;
    case Dot::hi:
        // Translating to c, rotating, then translating back makes c the pivot of the 12-degree
        // turn, not the painter's origin.
        p.translate(c);
        p.rotate(12);
        p.translate(-c);
        filledSquare(p, box, palette::coral);
        break;
    }
    p.restore();
}

DotIcon::DotIcon(Dot dot, QWidget *parent) : QWidget(parent), shown(dot)
{
    // The size is fixed at the 16 × 16 hint, and clicks pass through to whatever lies underneath.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DotIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintDot(p, QPointF(width() / 2.0, height() / 2.0), shown);
}

} // namespace ovrin
