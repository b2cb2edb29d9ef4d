/*
 * Works out where the pop-over goes and finds the native window that matches given bounds. With
 * icon bounds, the pop-over is centred under the icon, kept inside the icon's display and moved
 * above the icon when the icon sits in the lower half. Without them, it goes to the top right of
 * the primary work area, or beside the normal window's bounds. Each placement comes with a log
 * line.
 */
#include "shell/tray/tray_place.h"

#include <cmath>

namespace ovrin {

namespace {

constexpr double edgeInset = 8;
constexpr double iconGap = 6;
constexpr double workAreaRightInset = 12;
constexpr double workAreaTopInset = 6;

QString num(double v)
{
    return QString::number(v, 'g', 10);
}

} // namespace

QString rectText(const QRectF &r)
{
    return QStringLiteral("(%1,%2)–(%3,%4)").arg(num(r.left()), num(r.top()), num(r.right()), num(r.bottom()));
}

PopoverPlacement placePopover(QSizeF size, const std::optional<QRectF> &icon, const QList<TrayDisplay> &displays,
                              const std::optional<TrayDisplay> &primary, const QRectF &normalBounds)
{
    const double w = size.width();
    const double h = size.height();
    // An icon rectangle with zero width or height counts as no icon.
    if (icon && icon->width() > 0 && icon->height() > 0) {
        const double ix = icon->x(), iy = icon->y(), iw = icon->width(), ih = icon->height();
        const double cx = ix + iw / 2;
        const TrayDisplay *home = nullptr;
        for (const TrayDisplay &d : displays) {
            const double dx = d.position.x(), dy = d.position.y();
            // The display is chosen by the icon's horizontal centre and its top edge. The ranges
            // are half-open, so a point on a shared border belongs to the display to the right or
            // below.
            if (dx <= cx && cx < dx + d.size.width() && dy <= iy && iy < dy + d.size.height()) {
                home = &d;
                break;
            }
        }
        double left = cx - w / 2;
        double top = iy + ih + iconGap;
        if (home) {
            const double lower = home->position.x() + edgeInset;
            double upper = home->position.x() + home->size.width() - w - edgeInset;
            // A display narrower than the pop-over plus both insets pins it at the left inset. For
            // example, with a display at 0 that is 1920 wide and w 360, left is clamped to
            // 8..1552, so an icon centred at 1900 gives 1720, which becomes 1552.
            if (upper < lower)
                upper = lower;
            left = std::clamp(left, lower, upper);
            // An icon in the lower half puts the pop-over above it with the same gap. For example,
            // with a display spanning 0..1080, icon y 1050 and h 520, top is 1050 - 520 - 6 = 524.
            if (iy >= home->position.y() + home->size.height() / 2)
                top = iy - h - iconGap;
        }
        // std::round rounds halves away from zero.
        const QRectF rect(std::round(left), std::round(top), w, h);
        return {rect, QStringLiteral("tray: icon %1,%2 %3x%4 → popover %5")
                          .arg(num(ix), num(iy), num(iw), num(ih), rectText(rect))};
    }

    std::optional<TrayDisplay> display = primary;
    if (!display && !displays.isEmpty())
        display = displays.first();
    QRectF rect;
    if (display && display->workArea && display->workArea->width() > 0) {
        const QRectF area = *display->workArea;
        rect = QRectF(area.x() + area.width() - w - workAreaRightInset, area.y() + workAreaTopInset, w, h);
    } else {
        // Without a usable work area, the pop-over's right edge meets the right edge of
        // normalBounds.
        rect = QRectF(normalBounds.right() - w, normalBounds.top(), w, h);
    }
    return {rect, QStringLiteral("tray: no icon bounds → popover ") + rectText(rect)};
}

NativeWindowMatch findNativeWindow(const QList<NativeWindow> &windows, const QRectF &bounds)
{
    for (const NativeWindow &w : windows) {
        // Matches within 1 px on x, y and width; height is not compared.
        if (std::abs(w.bounds.x() - bounds.left()) < 1 && std::abs(w.bounds.y() - bounds.top()) < 1 &&
            std::abs(w.bounds.width() - bounds.width()) < 1)
            return {w.handle, {}};
    }
    // When there is exactly one window, it is taken even if its bounds differ.
    if (windows.size() == 1)
        return {windows.first().handle, {}};
    return {std::nullopt, QStringLiteral("tray: no native window for ") + rectText(bounds)};
}

bool clickOpens(qint64 nowMs, qint64 lastDismissMs)
{
    // True only when more than reopenGuardMs has passed since the last dismiss. Tray's initial
    // lastDismissMs of min()/2 keeps this subtraction from overflowing.
    return nowMs - lastDismissMs > reopenGuardMs;
}

} // namespace ovrin
