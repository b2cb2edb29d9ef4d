/*
 * Paints one text button of the row menu on top of Clickable's tap handling: a white wash while
 * hovered or pressed, a divider when asked for, and the centred label.
 */
#include "planner/outline/outline_menu_button.h"

#include "kit/palette.h"
#include "planner/outline/outline_menu.h"

#include <QPainter>
#include <QPainterPath>

namespace ovrin {

OutlineMenuButton::OutlineMenuButton(const QString &label, bool divider, std::function<void()> onTap, QWidget *menu)
    : Clickable(std::move(onTap), menu), label(label), divider(divider)
{
}

TextStyle OutlineMenuButton::labelStyle()
{
    return t(14, 600, palette::white);
}

void OutlineMenuButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TextStyle style = labelStyle();
    p.setFont(style.font());
    if (hovered() || pressed()) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(parentWidget()->rect()), OutlineMenu::radius, OutlineMenu::radius);
        p.save();
        // The bar's rounded rect is in the menu's coordinates, so it is shifted by this button's
        // position before clipping.
        p.setClipPath(bar.translated(-QPointF(pos())));
        p.fillRect(rect(), palette::withAlpha(palette::white, pressed() ? 60 : 30));
        p.restore();
    }
    if (divider) {
        p.setPen(QPen(palette::withAlpha(palette::white, 70), 1));
        p.drawLine(QPointF(0.5, 10), QPointF(0.5, height() - 10));
    }
    p.setPen(style.color);
    p.drawText(rect(), Qt::AlignCenter, label);
}

} // namespace ovrin
