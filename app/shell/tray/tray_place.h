#pragma once

// Where the pop-over goes and which native window is the main window: pure
// functions, so the geometry is tested without a desktop.

#include "shell/tray/tray_facility.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace ovrin {

struct PopoverPlacement
{
    QRectF rect;
    QString debugLine; // "tray: …", printed by the caller
};

// Beside the icon, above it when the icon sits in the lower half of its
// display and 8 px inside that display's edges; without usable icon bounds,
// the top right corner of the primary display's work area, else the right
// edge of the normal window.
PopoverPlacement placePopover(QSizeF size, const std::optional<QRectF> &icon, const QList<TrayDisplay> &displays,
                              const std::optional<TrayDisplay> &primary, const QRectF &normalBounds);

struct NativeWindowMatch
{
    std::optional<quintptr> handle;
    QString debugLine; // empty when a window was found
};

// The window whose left, top and width lie within 1 px of bounds; else the
// only window there is.
NativeWindowMatch findNativeWindow(const QList<NativeWindow> &windows, const QRectF &bounds);

// A click on the icon opens the pop-over only this long after the last
// dismiss, so the click that took the focus away does not reopen it.
inline constexpr qint64 reopenGuardMs = 400;
bool clickOpens(qint64 nowMs, qint64 lastDismissMs);

// "(l,t)–(r,b)", the debug lines' form of a rectangle.
QString rectText(const QRectF &rect);

} // namespace ovrin
