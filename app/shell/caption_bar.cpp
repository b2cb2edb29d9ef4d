#include "shell/caption_bar.h"

#include "kit/theme.h"
#include "platform/ui/host_services.h"

#include <QMouseEvent>
#include <QPainter>

namespace ovrin {

namespace {

WindowControl *windowControl()
{
    return hostServices().windowControl();
}

} // namespace

CaptionBar::CaptionBar(QWidget *parent) : QWidget(parent), fillColor(palette::paper)
{
    setFixedHeight(height);
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    refreshMaximized();
}

void CaptionBar::setFill(const QColor &c)
{
    fillColor = c;
    update();
}

void CaptionBar::refreshMaximized()
{
    const bool now = windowControl() && windowControl()->isMaximized();
    if (now != isMax) {
        isMax = now;
        update();
    }
}

QRect CaptionBar::buttonRect(Button b) const
{
    const int fromRight = 3 - int(b);
    return QRect(width() - fromRight * buttonWidth, 0, buttonWidth, height);
}

std::optional<CaptionBar::Button> CaptionBar::buttonAt(const QPoint &p) const
{
    for (Button b : {Button::minimize, Button::maximize, Button::close})
        if (buttonRect(b).contains(p))
            return b;
    return std::nullopt;
}

void CaptionBar::toggleMaximized()
{
    if (WindowControl *w = windowControl()) {
        if (w->isMaximized())
            w->unmaximize();
        else
            w->maximize();
    }
    refreshMaximized();
}

void CaptionBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (fillColor.alpha() > 0)
        p.fillRect(rect(), fillColor);
    p.setRenderHint(QPainter::Antialiasing);
    for (Button b : {Button::minimize, Button::maximize, Button::close}) {
        const QRect r = buttonRect(b);
        const bool hot = hovered == b;
        QColor glyph = palette::ink;
        if (hot) {
            // The light scheme: a soft grey wash, red under the close button.
            const QColor wash = b == Button::close ? palette::closeRed
                                                   : palette::withAlpha(palette::black, pressed == b ? 0x33 : 0x1A);
            p.fillRect(r, wash);
            if (b == Button::close)
                glyph = palette::white;
        }
        QPen pen(glyph, 1);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QPointF c = QRectF(r).center();
        switch (b) {
        case Button::minimize: p.drawLine(QPointF(c.x() - 5, c.y()), QPointF(c.x() + 5, c.y())); break;
        case Button::maximize:
            if (isMax) {
                p.drawRect(QRectF(c.x() - 5, c.y() - 3, 8, 8));
                p.drawPolyline(QPolygonF({QPointF(c.x() - 3, c.y() - 3), QPointF(c.x() - 3, c.y() - 5),
                                          QPointF(c.x() + 5, c.y() - 5), QPointF(c.x() + 5, c.y() + 3),
                                          QPointF(c.x() + 3, c.y() + 3)}));
            } else {
                p.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 10));
            }
            break;
        case Button::close:
            p.drawLine(QPointF(c.x() - 5, c.y() - 5), QPointF(c.x() + 5, c.y() + 5));
            p.drawLine(QPointF(c.x() + 5, c.y() - 5), QPointF(c.x() - 5, c.y() + 5));
            break;
        }
    }
}

void CaptionBar::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    pressed = buttonAt(e->position().toPoint());
    if (!pressed) {
        if (WindowControl *w = windowControl())
            w->startDragging();
    }
    update();
}

void CaptionBar::mouseReleaseEvent(QMouseEvent *e)
{
    const auto at = buttonAt(e->position().toPoint());
    const auto was = std::exchange(pressed, std::nullopt);
    update();
    if (e->button() != Qt::LeftButton || !was || at != was)
        return;
    WindowControl *w = windowControl();
    if (!w)
        return;
    switch (*was) {
    case Button::minimize: w->minimize(); break;
    case Button::maximize: toggleMaximized(); break;
    case Button::close: w->close(); break;
    }
}

void CaptionBar::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && !buttonAt(e->position().toPoint()))
        toggleMaximized();
}

void CaptionBar::mouseMoveEvent(QMouseEvent *e)
{
    const auto at = buttonAt(e->position().toPoint());
    if (at != hovered) {
        hovered = at;
        update();
    }
}

void CaptionBar::leaveEvent(QEvent *)
{
    hovered.reset();
    update();
}

} // namespace ovrin
