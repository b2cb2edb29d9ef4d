/*
 * Paints the food header's kcal gauge and a dashed rounded frame around a single child widget. The
 * two free painters do the drawing: DashedFrame strokes its own rect with the dashed border and
 * sizes itself from its child plus padding, while KcalBar fills a white rounded track with stripes
 * up to an animated fraction, repainting on every tick of that animation.
 */
#include "pages/food/kcal_bar.h"

#include "kit/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>

namespace ovrin {

namespace {

const QColor greenBase = palette::green;
const QColor greenStripe = palette::mint;
const QColor orangeBase = palette::orange;
const QColor orangeStripe = palette::melon;
// 12 × √2 across at 45° leaves stripes 12 px apart measured square to them, each half that wide.
constexpr double stripePeriod = 12 * 1.4142;
constexpr double stripeHalf = 6 * 1.4142;

// Falls back to the size hint's height for children whose height does not depend on width.
int heightAt(const QWidget *w, int width)
{
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

} // namespace

void paintStripes(QPainter &p, const QRectF &r, const QColor &base, const QColor &stripe)
{
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
    p.fillRect(r, base);
    p.setPen(Qt::NoPen);
    p.setBrush(stripe);
    const double w = r.width(), h = r.height();
    // Each stripe's bottom sits h left of its top, so x runs from -h to w + h to cover both
    // corners; the clip set above trims whatever spills outside r.
    for (double x = -h; x < w + h; x += stripePeriod) {
        const QPointF pts[] = {{r.left() + x + stripeHalf, r.top()},
                               {r.left() + x + stripePeriod, r.top()},
                               {r.left() + x + stripePeriod - h, r.top() + h},
                               {r.left() + x + stripeHalf - h, r.top() + h}};
        p.drawPolygon(pts, 4);
    }
    p.restore();
}

void paintDashedBorder(QPainter &p, const QRectF &rect, const QColor &color, double radius, double width)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, width);
    // Qt measures dashes in pen widths: 3 × width long, and as far apart.
    pen.setDashPattern({3, 3});
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The pen is centred on the path, so insetting by half its width keeps the whole stroke inside
    // rect.
    const QRectF r = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    p.drawRoundedRect(r, radius, radius);
    p.restore();
}

DashedFrame::DashedFrame(const QColor &c, QWidget *child, double s, double r, double w, QWidget *parent)
    : QWidget(parent), color(c), content(child), spacing(s), radius(r), lineWidth(w)
{
    if (content)
        content->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize DashedFrame::sizeHint() const
{
    const QSize c = content ? content->sizeHint() : QSize();
    // Padding covers spacing on both sides, rounded up: spacing 6 gives 12.
    const int pad = int(std::ceil(2 * spacing));
    return QSize(c.width() + pad, c.height() + pad);
}

bool DashedFrame::hasHeightForWidth() const
{
    return content && content->hasHeightForWidth();
}

int DashedFrame::heightForWidth(int w) const
{
    const int pad = int(std::ceil(2 * spacing));
    // The child gets the width left after padding; without a child only the padding counts.
    return content ? heightAt(content, w - pad) + pad : pad;
}

void DashedFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintDashedBorder(p, QRectF(rect()), color, radius, lineWidth);
}

void DashedFrame::resizeEvent(QResizeEvent *)
{
    if (content)
        content->setGeometry(rect().marginsRemoved(QMargins(int(spacing), int(spacing), int(spacing), int(spacing))));
}

KcalBar::KcalBar(double fraction, bool over, QWidget *parent)
    : QWidget(parent), fill(std::clamp(fraction, 0.0, 1.0), slideMs, cubicCurve(0.3, 1.4, 0.5, 1.0)), isOver(over)
{
    fill.setOnTick([this] { update(); });
    // Full width wherever it fits; a narrow compact column gets a shorter track.
    setFixedHeight(trackHeight);
    setMinimumWidth(60);
    setMaximumWidth(trackWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void KcalBar::set(double fraction, bool over)
{
    isOver = over;
    // Values below zero reach the animation, but painting clamps what is shown to 0..1.
    fill.set(std::min(fraction, 1.0));
    update();
}

void KcalBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 1 px inset keeps the 2 px outline drawn last within the widget; at 240 × 12 the track is
    // 238 × 10 with radius 5.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(track, radius, radius);
    p.fillPath(shape, palette::white);
    const double shown = std::clamp(fill.value(), 0.0, 1.0);
    if (shown > 0) {
        p.save();
        p.setClipPath(shape);
        // The fill spans the track's width times the shown fraction: half of 238 is 119 px.
        paintStripes(p, QRectF(track.left(), track.top(), track.width() * shown, track.height()),
                     isOver ? orangeBase : greenBase, isOver ? orangeStripe : greenStripe);
        p.restore();
    }
    p.setPen(QPen(palette::ink, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

} // namespace ovrin
