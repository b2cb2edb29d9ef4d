/*
 * Paints the year's progress bar and builds the year page's legend. The bar draws a rounded white
 * frame, clips to its inside and fills the elapsed fraction with slanted ink stripes. The legend
 * turns each entry of yearLegend into a label, with its dot beside it when it has one, and hands
 * them all to a WrapRow.
 */
#include "planner/year/year_bar.h"

#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "planner/year/year_dot.h"
#include "planner/year/year_wrap.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace ovrin {

namespace {

constexpr double stripePitch = 16.9704, stripeStart = 8.4852;

void paintDarkStripes(QPainter &p, const QRectF &box)
{
    p.save();
    p.setClipRect(box, Qt::IntersectClip);
    p.fillRect(box, palette::ink);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::inkSoft);
    const double h = box.height();
    // Each band is a parallelogram whose bottom edge sits h left of its top, so bands slant at 45
    // degrees; starting at -h and running to width + h keeps the slanted ends covered, and the
    // clip trims the overhang.
    for (double x = -h; x < box.width() + h; x += stripePitch) {
        const QPointF o = box.topLeft();
        const QPointF corners[] = {o + QPointF(x + stripeStart, 0), o + QPointF(x + stripePitch, 0),
                                   o + QPointF(x + stripePitch - h, h), o + QPointF(x + stripeStart - h, h)};
        p.drawPolygon(corners, 4);
    }
    p.restore();
}

} // namespace

// Clamped to 0..1, so 1.3 fills the whole bar and -0.2 fills none of it.
YearBar::YearBar(double fraction, QWidget *parent) : QWidget(parent), part(std::clamp(fraction, 0.0, 1.0))
{
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void YearBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer(1, 1, width() - 2, 10);
    p.setPen(QPen(palette::ink, 2));
    p.setBrush(palette::white);
    p.drawRoundedRect(outer, 7, 7);
    const QRectF inner(2, 2, width() - 4, 8);
    QPainterPath clip;
    clip.addRoundedRect(inner, 6, 6);
    p.setClipPath(clip);
    // The fill spans inner.width() * part: a 244-wide widget at 0.25 gets 240 * 0.25 = 60 pixels
    // of stripes, rounded at the left by the clip path.
    paintDarkStripes(p, QRectF(inner.topLeft(), QSizeF(inner.width() * part, inner.height())));
}

WrapRow *makeYearLegend(Layer layer)
{
    const TextStyle style = t(14, 600, palette::muted);
    std::vector<QWidget *> entries;
    for (const LegendEntry &e : yearLegend(layer)) {
        auto *label = new TextLabel(e.label, style);
        if (!e.dot) {
            entries.push_back(label);
            continue;
        }
        auto *entry = new QWidget;
        auto *box = new QHBoxLayout(entry);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(5);
        box->addWidget(new DotIcon(*e.dot));
        box->addWidget(label);
        entries.push_back(entry);
    }
    return new WrapRow(entries, 18, 8);
}

} // namespace ovrin
