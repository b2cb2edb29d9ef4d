/*
 * Draws a fixed-size key cap. sizeHint measures the label on one line in the cap style and adds
 * padding; paintEvent fills the rounded plate and centres the label inside the same padding.
 */
#include "kit/text/kbd.h"

#include "kit/text/text_paint.h"

#include <QPainter>
#include <cmath>

namespace ovrin {

namespace {
TextStyle capStyle() { return t(12, 600, palette::keyText); }
constexpr double padX = 6, padY = 2, radius = 6;
} // namespace

Kbd::Kbd(const QString &label, QWidget *parent) : QWidget(parent), text(label)
{
    // Mouse events pass through the cap to the widgets beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Kbd::setLabel(const QString &label)
{
    text = label;
    // The label's size may change, so the layout must ask sizeHint again.
    updateGeometry();
    update();
}

QSize Kbd::sizeHint() const
{
    const QSizeF s = measureText(text, capStyle(), 0, TextOptions{.wrap = false});
    // Example: a label 20.3 wide and 15.2 high gives ceil(32.3) by ceil(19.2), which is 33 by 20.
    return QSize(int(std::ceil(s.width() + 2 * padX)), int(std::ceil(s.height() + 2 * padY)));
}

void Kbd::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::inkSoft);
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    paintText(p, QRectF(rect()).adjusted(padX, padY, -padX, -padY), text, capStyle(),
              TextOptions{.align = Qt::AlignCenter, .wrap = false});
}

} // namespace ovrin
