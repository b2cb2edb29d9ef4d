#include "kit/pictures/sticker.h"

#include <QLayout>

#include "kit/widget_size.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <cmath>

namespace ovrin {

class Sticker::Outline : public QWidget
{
public:
    explicit Outline(Sticker *s) : QWidget(s), sticker(s)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        sticker->paintOutline(p);
    }

private:
    Sticker *sticker;
};

Sticker::Sticker(QWidget *child, QWidget *parent) : QWidget(parent)
{
    outline = new Outline(this);
    setChild(child);
}

Sticker::~Sticker() = default;

void Sticker::setChild(QWidget *child)
{
    if (content && content != child)
        content->deleteLater();
    content = child;
    if (content)
        content->setParent(this);
    relayout();
}

void Sticker::setFill(const QColor &c) { fillColor = c; update(); }
void Sticker::setDropColor(const QColor &c) { dropCol = c; update(); }
void Sticker::setBorder(const QColor &c) { borderColor = c; update(); outline->update(); }
void Sticker::setRadius(double r) { radiusPx = r; relayout(); }
void Sticker::setDrop(double d) { dropPx = d; relayout(); }
void Sticker::setOutlineWidth(double w) { widthPx = w; relayout(); }
void Sticker::setTilt(double degrees) { tiltDeg = degrees; relayout(); }
void Sticker::setPadding(const QMarginsF &m) { pad = m; relayout(); }
void Sticker::setExact(bool exact) { exactFlag = exact; relayout(); }
void Sticker::setPaintedContent(bool on) { paintedFlag = on; relayout(); }

InkBox Sticker::background() const
{
    InkBox b;
    b.fill = fillColor;
    b.border = borderColor;
    b.dropColor = dropCol;
    b.radius = radiusPx;
    b.width = widthPx;
    b.drop = dropPx;
    b.circle = false;
    b.padded = false;
    return b;
}

QMarginsF Sticker::inset() const
{
    const double w = exactFlag ? 0 : std::max(0.0, widthPx);
    return pad + QMarginsF(w, w, w, w);
}

QMarginsF Sticker::bleed() const
{
    // Room for the drop and, when tilted, for the corners turning outwards.
    double turn = 0;
    if (tiltDeg != 0) {
        const QSizeF s = content ? QSizeF(preferredSize(content)).grownBy(inset()) : QSizeF(0, 0);
        const double a = std::abs(tiltDeg) * 3.14159 / 180;
        turn = std::ceil(std::max(s.width(), s.height() + std::abs(dropPx)) * std::sin(a) / 2 + 1);
    }
    const double below = std::ceil(std::max(0.0, dropPx));
    const double above = std::ceil(std::max(0.0, -dropPx));
    return QMarginsF(turn, turn + above, turn, turn + below);
}

QRectF Sticker::cardRect() const { return QRectF(rect()).marginsRemoved(bleed()); }

QRectF Sticker::contentRect() const { return cardRect().marginsRemoved(inset()); }

QTransform Sticker::tiltTransform() const
{
    QTransform t;
    if (tiltDeg == 0)
        return t;
    const QPointF c = cardRect().center();
    t.translate(c.x(), c.y());
    t.rotateRadians(tiltDeg * 3.14159 / 180);
    t.translate(-c.x(), -c.y());
    return t;
}

QPainterPath Sticker::clipPath() const
{
    const double half = widthPx > 0 ? widthPx / 2 : 0;
    QPainterPath path;
    const QRectF r = cardRect().adjusted(half, half, -half, -half);
    const double rad = std::max(0.0, radiusPx - half);
    path.addRoundedRect(r, rad, rad);
    return path;
}

QSize Sticker::sizeHint() const
{
    const QSizeF inner = content ? QSizeF(preferredSize(content)) : QSizeF(0, 0);
    return inner.grownBy(inset()).grownBy(bleed()).toSize();
}

QSize Sticker::minimumSizeHint() const
{
    const QSizeF inner = content ? QSizeF(content->minimumSizeHint()) : QSizeF(0, 0);
    return inner.grownBy(inset()).grownBy(bleed()).toSize();
}

bool Sticker::hasHeightForWidth() const { return content && content->hasHeightForWidth(); }

int Sticker::heightForWidth(int w) const
{
    const QMarginsF m = inset() + bleed();
    const int inner = content->heightForWidth(int(w - m.left() - m.right()));
    return int(std::ceil(inner + m.top() + m.bottom()));
}

void Sticker::relayout()
{
    updateGeometry();
    if (content) {
        content->setGeometry(contentRect().toRect());
        if (painted()) {
            content->hide();
            // A hidden widget never lays out its children; the painted copy needs them
            // at the card's width (wrapped text included).
            if (content->layout())
                content->layout()->setGeometry(QRect(QPoint(), content->size()));
        } else {
            content->show();
            // Clip only where the rounded corners cut into the content.
            const QRectF cr = QRectF(content->geometry());
            if (clipPath().contains(cr))
                content->clearMask();
            else
                content->setMask(QRegion(clipPath().translated(-cr.topLeft()).toFillPolygon().toPolygon()));
        }
    }
    outline->setGeometry(rect());
    outline->setVisible(!painted());
    outline->raise();
    outline->setMask(outlineMask());
    update();
}

QRegion Sticker::outlineMask() const
{
    // The outline draws nothing inside the card but along its edge, so a repaint
    // in the middle (a chart's frame) need not paint it again. The hole leaves out
    // the corner squares and keeps 2 px more than the stroke, antialiasing included.
    const QRect r = rect();
    const QRectF card = cardRect();
    const double edge = std::max(0.0, widthPx) + 2;
    const double corner = std::max(edge, radiusPx + 2);
    // The whole pixels inside the card less `x` at the sides and `y` at the top and bottom.
    const auto inner = [&](double x, double y) {
        const int left = int(std::ceil(card.left() + x)), top = int(std::ceil(card.top() + y));
        const int right = int(std::floor(card.right() - x)), bottom = int(std::floor(card.bottom() - y));
        return QRegion(left, top, std::max(0, right - left), std::max(0, bottom - top));
    };
    const QRegion hole = inner(edge, corner).united(inner(corner, edge));
    return QRegion(r).subtracted(hole);
}

void Sticker::resizeEvent(QResizeEvent *) { relayout(); }

bool Sticker::event(QEvent *e)
{
    if (e->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(e);
}

void Sticker::paintOutline(QPainter &p) const
{
    if (widthPx <= 0)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    const double half = widthPx / 2;
    const QRectF r = cardRect().adjusted(half, half, -half, -half);
    QPen pen(borderColor, widthPx);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double rad = std::max(0.0, radiusPx - half);
    p.drawRoundedRect(r, rad, rad);
}

void Sticker::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (tiltDeg != 0)
        p.setTransform(tiltTransform());
    background().paint(p, cardRect());
    if (!painted())
        return;
    if (content && !contentRect().toAlignedRect().isEmpty()) {
        const QRectF cr = contentRect();
        // Only the part of the content this paint shows is drawn (a sheet's edge
        // passing over the card repaints a strip of it on every frame): the
        // paint's rectangle taken back through the tilt, with a margin for the
        // smooth scaling's neighbouring pixels.
        const QRectF shown = (tiltDeg != 0 ? tiltTransform().inverted().mapRect(QRectF(e->rect())) : QRectF(e->rect()))
                                 .adjusted(-2, -2, 2, 2)
                                 .translated(-cr.topLeft());
        const QRect source = shown.toAlignedRect() & QRect(QPoint(), content->size());
        if (source.isEmpty()) {
            paintOutline(p);
            return;
        }
        const qreal dpr = devicePixelRatioF() * (tiltDeg != 0 ? 2 : 1);
        QImage img((cr.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        content->render(&img, source.topLeft(), QRegion(source), QWidget::DrawChildren);
        p.save();
        p.setClipPath(clipPath());
        p.drawImage(cr.topLeft(), img);
        p.restore();
    }
    paintOutline(p);
}

} // namespace ovrin
