#pragma once

// The desktop's notification area, application events, displays and native
// windows, as the tray uses them. QtTrayFacility serves them with
// QSystemTrayIcon; tests use a fake. Positions and sizes are in the same
// logical pixels as the main window's bounds.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace ovrin {

struct TrayDisplay
{
    QPointF position;
    QSizeF size;
    std::optional<QRectF> workArea;
};

struct NativeWindow
{
    quintptr handle = 0;
    QRectF bounds;
};

enum class AppEvent { quitRequested, activated };

class TrayFacility
{
public:
    virtual ~TrayFacility() = default;

    // False when the icon cannot be made: nothing else of the icon is then
    // called. A desktop whose notification area is not there yet (started
    // after the program) still gets the icon, which docks once it appears.
    virtual bool createIcon() = 0;
    // Whether a notification area holds the icon now.
    virtual bool iconDocked() const = 0;
    // A file that cannot be read leaves the icon without an image (false).
    virtual bool setIconImage(const QString &path) = 0;
    virtual void setTooltip(const QString &text) = 0;
    // Items and separators appear in call order in the icon's context menu,
    // which a right click opens; an item that cannot be made gives -1.
    virtual int addMenuItem(const QString &label, std::function<void()> onClick) = 0;
    virtual void addSeparator() = 0;
    virtual void setMenuItemLabel(int item, const QString &label) = 0;
    // Left clicks only; right and double clicks are the desktop's.
    virtual void onIconClicked(std::function<void()> handler) = 0;
    virtual void showIcon() = 0;
    virtual std::optional<QRectF> iconBounds() const = 0;
    virtual void freeIcon() = 0;

    // An id for stopAppEvents.
    virtual int listenToAppEvents(std::function<void(AppEvent)> handler) = 0;
    virtual void stopAppEvents(int id) = 0;
    // Gives up the foreground once the window is hidden.
    virtual void hideApp() = 0;

    virtual QList<TrayDisplay> displays() const = 0;
    virtual std::optional<TrayDisplay> primaryDisplay() const = 0;
    virtual QList<NativeWindow> nativeWindows() const = 0;
    virtual void setNativeBackground(quintptr window, std::array<std::uint8_t, 4> rgba) = 0;
};

// The facility over Qt's system tray. The activation event comes from a second
// start of the program (see TrayInstance); the quit request from the session
// ending.
std::unique_ptr<TrayFacility> makeQtTrayFacility();

} // namespace ovrin
