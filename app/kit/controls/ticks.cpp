/*
 * Draws a row of fixed-size ticks numbered from 1, bottom-aligned, with the current tick wider,
 * taller and outlined. tickRect walks the ticks from left to right, and both sizeHint and
 * paintEvent rely on it. Each setter asks for a new layout because the row's width depends on
 * whether the current tick is in range.
 */
#include "kit/controls/ticks.h"

#include "kit/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace ovrin {

namespace {
constexpr double rowHeight = 18, gap = 2;
// The current tick is 6 by 18 and fills the row's height; the others are 3 by 10 and sit on the
// row's bottom edge.
constexpr double currentW = 6, currentH = 18, otherW = 3, otherH = 10;
} // namespace

Ticks::Ticks(int count, int current, QWidget *parent) : QWidget(parent), total(count), now(current)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Ticks::setCount(int count)
{
    total = count;
    updateGeometry();
    update();
}

void Ticks::setCurrent(int current)
{
    now = current;
    updateGeometry();
    update();
}

QRectF Ticks::tickRect(int n) const
{
    double x = 0;
    // Sums the widths and gaps of ticks 1 to n-1. With now = 2, tick 3 starts at 3+2 + 6+2 = 13.
    for (int i = 1; i < n; ++i)
        x += (i == now ? currentW : otherW) + gap;
    const double w = n == now ? currentW : otherW, h = n == now ? currentH : otherH;
    // The top is rowHeight - h, so every tick shares the bottom edge.
    return QRectF(x, rowHeight - h, w, h);
}

QSize Ticks::sizeHint() const
{
    if (total <= 0)
        return QSize(0, int(rowHeight));
    // The width ends one gap past the last tick: with 3 ticks and now = 2, the last right edge is
    // 13+3 = 16, so the hint is 18 wide.
    const QRectF last = tickRect(total);
    return QSize(int(std::ceil(last.right() + gap)), int(rowHeight));
}

void Ticks::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The row is bottom-aligned within whatever height it is given.
    p.translate(0, height() - rowHeight);
    for (int n = 1; n <= total; ++n) {
        const QRectF r = tickRect(n);
        if (n == now) {
            p.setPen(QPen(palette::ink, 1.5));
            p.setBrush(palette::orange);
            // Inset by half the 1.5 pen width so the stroke stays inside the tick's rectangle.
            p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 2.25, 2.25);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(n < now ? palette::ink : palette::line);
            p.drawRoundedRect(r, 2, 2);
        }
    }
}

} // namespace ovrin
