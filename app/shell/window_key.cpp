/*
 * Draws one caption key (minimise, maximise or close) and keeps its accessible name current.
 * rename picks a localised name from the key's kind and, for maximise, from its maximised state.
 * It runs at construction, on every LanguageChange event and whenever setMaximized changes the
 * state. paintEvent washes the key when it is hovered, then draws a glyph about 10 units across,
 * centred on the key.
 */
#include "shell/window_key.h"

#include "kit/palette.h"
#include "l10n/l10n.h"

#include <QEvent>
#include <QPainter>

namespace ovrin {

WindowKey::WindowKey(Kind k, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent), kind(k)
{
    // The window's own keys keep the arrow.
    unsetCursor();
    setKeepsOtherButtons(true);
    rename();
}

void WindowKey::rename()
{
    switch (kind) {
    case Kind::minimize: setAccessibleName(l10n().appWindowMinimize()); break;
    case Kind::maximize:
        // While the window is maximised, this key acts as restore, so screen readers hear
        // "restore".
        setAccessibleName(maximized ? l10n().appWindowRestore() : l10n().appWindowMaximize());
        break;
    case Kind::close: setAccessibleName(l10n().appWindowClose()); break;
    }
}

bool WindowKey::event(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange)
        rename();
    return Clickable::event(e);
}

void WindowKey::setMaximized(bool on)
{
    // Repeated calls with the same value neither rename the key nor repaint it.
    if (on != maximized) {
        maximized = on;
        rename();
        update();
    }
}

void WindowKey::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = rect();
    QColor glyph = palette::ink;
    if (hovered()) {
        // Close gets a solid red wash. The other keys get translucent black at alpha 0x1A, rising
        // to 0x33 while pressed, so they look darker under a press.
        const QColor wash = kind == Kind::close ? palette::closeRed
                                                : palette::withAlpha(palette::black, pressed() ? 0x33 : 0x1A);
        p.fillRect(r, wash);
        if (kind == Kind::close)
            glyph = palette::white;
    }
    QPen pen(glyph, 1);
    // A cosmetic pen stays one device pixel wide whatever transform is in effect.
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF c = QRectF(r).center();
    switch (kind) {
    case Kind::minimize: p.drawLine(QPointF(c.x() - 5, c.y()), QPointF(c.x() + 5, c.y())); break;
    case Kind::maximize:
        // The restore glyph is an 8 × 8 front square shifted down-left, plus a polyline for the
        // top and right edges of the square behind it.
        if (maximized) {
            p.drawRect(QRectF(c.x() - 5, c.y() - 3, 8, 8));
            p.drawPolyline(QPolygonF({QPointF(c.x() - 3, c.y() - 3), QPointF(c.x() - 3, c.y() - 5),
                                      QPointF(c.x() + 5, c.y() - 5), QPointF(c.x() + 5, c.y() + 3),
                                      QPointF(c.x() + 3, c.y() + 3)}));
        } else {
            p.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 10));
        }
        break;
    case Kind::close:
        p.drawLine(QPointF(c.x() - 5, c.y() - 5), QPointF(c.x() + 5, c.y() + 5));
        p.drawLine(QPointF(c.x() + 5, c.y() - 5), QPointF(c.x() - 5, c.y() + 5));
        break;
    }
}

} // namespace ovrin
