/*
 * Serves the tray's facility interface with Qt: a system-tray icon with its context menu, screens
 * as displays, top-level widgets as native windows, and app events taken from the activation
 * handler and the session manager. createIcon must run before the icon's setters, which use icon
 * without checking it. freeIcon, which the destructor also runs, deletes the icon and the menu and
 * forgets every menu item. listenToAppEvents routes one handler to both the activation hook and
 * the session's commit-data request, and stopAppEvents undoes this only for the id it last
 * returned.
 */
#include "shell/tray/tray_facility.h"

#include "kit/theme.h"
#include "shell/tray/tray_instance.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

#include <map>

namespace ovrin {

namespace {

// Stands in for the icon's picture when its file is missing: a desktop shows
// no icon at all without one.
QIcon drawnIcon()
{
    // A 64x64 transparent square gets a rounded, outlined tile with a white tick drawn over it.
    // Antialiasing keeps the curves smooth when the desktop scales the icon down.
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette::ink, 5));
    p.setBrush(palette::violet);
    p.drawRoundedRect(QRectF(6, 6, 52, 52), 14, 14);
    p.setPen(QPen(palette::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(19, 33);
    tick.lineTo(28, 42);
    tick.lineTo(45, 22);
    p.drawPath(tick);
    return QIcon(pixmap);
}

// Turns a screen's integer geometry into a display. The full geometry gives the position and size,
// and the available geometry, which leaves out panels, is always set as the work area.
TrayDisplay displayOf(const QScreen *screen)
{
    const QRect g = screen->geometry();
    return {QPointF(g.topLeft()), QSizeF(g.size()), QRectF(screen->availableGeometry())};
}

class QtTrayFacility : public TrayFacility
{
public:
    ~QtTrayFacility() override { freeIcon(); }

    bool createIcon() override
    {
        // Made and shown also while no notification area is there: Qt's icon
        // docks in one that appears later (a panel started after Ovrin).
        icon = new QSystemTrayIcon;
        menu = new QMenu;
        icon->setContextMenu(menu);
        // Only Trigger, a single click, reaches the handler, and only once one is set. The icon is
        // the connection's context object, so the connection goes away when freeIcon deletes the
        // icon.
        QObject::connect(icon, &QSystemTrayIcon::activated, icon, [this](QSystemTrayIcon::ActivationReason why) {
            if (why == QSystemTrayIcon::Trigger && clicked)
                clicked();
        });
        return true;
    }

    bool setIconImage(const QString &path) override
    {
        // Our own PNG: asked for by name, the reader does not load every image
        // plugin there is to ask each whether it knows the file.
        QImageReader reader(path, "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        // A failed read falls back to the drawn icon, so the icon always has a picture. The result
        // still reports false, because the file was not used.
        icon->setIcon(image.isNull() ? drawnIcon() : QIcon(QPixmap::fromImage(image)));
        return !image.isNull();
    }

    void setTooltip(const QString &text) override { icon->setToolTip(text); }

    int addMenuItem(const QString &label, std::function<void()> onClick) override
    {
        QAction *action = menu->addAction(label);
        // Queued: the menu closes before the action moves the window.
        QObject::connect(action, &QAction::triggered, action, std::move(onClick), Qt::QueuedConnection);
        // Ids count up from the number of items held: the first item is 0, the second 1.
        // setMenuItemLabel looks them up by these ids, and after freeIcon clears items the count
        // starts again at 0.
        const int id = int(items.size());
        items[id] = action;
        return id;
    }

    void addSeparator() override { menu->addSeparator(); }

    void setMenuItemLabel(int item, const QString &label) override
    {
        // An unknown id, including -1 from a failed add, is ignored.
        if (auto it = items.find(item); it != items.end())
            it->second->setText(label);
    }

    void onIconClicked(std::function<void()> handler) override { clicked = std::move(handler); }
    void showIcon() override { icon->show(); }
    // False before createIcon and after freeIcon. Otherwise it follows whether the system reports
    // a notification area now.
    bool iconDocked() const override { return icon && QSystemTrayIcon::isSystemTrayAvailable(); }

    std::optional<QRectF> iconBounds() const override
    {
        if (!icon)
            return std::nullopt;
        const QRect g = icon->geometry();
        // A geometry that is not valid gives no bounds rather than a zero rectangle.
        if (!g.isValid())
            return std::nullopt;
        return QRectF(g);
    }

    void freeIcon() override
    {
        // std::exchange sets each pointer to null before it is deleted, so a later call, such as
        // the destructor's after an explicit free, deletes nothing twice. The menu is deleted
        // separately because the icon does not own its context menu.
        delete std::exchange(icon, nullptr);
        delete std::exchange(menu, nullptr);
        items.clear();
    }

    int listenToAppEvents(std::function<void(AppEvent)> handler) override
    {
        // Ids start at 1 and only grow, so the 0 held by a cleared listener never matches an id
        // that was handed out.
        const int id = ++lastListener;
        // The handler is shared so that both lambdas call the same one and keep it alive after
        // this call returns.
        auto shared = std::make_shared<std::function<void(AppEvent)>>(std::move(handler));
        listener = {id, shared};
        setActivationHandler([shared] { (*shared)(AppEvent::activated); });
        // Without a GUI application instance, no session-end event is connected; activation is
        // still routed.
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            // The session is ending: save and quit as the menu's quit would.
            sessionEnd = QObject::connect(app, &QGuiApplication::commitDataRequest, app,
                                          [shared](QSessionManager &) { (*shared)(AppEvent::quitRequested); });
        }
        return id;
    }

    void stopAppEvents(int id) override
    {
        // A stale id, from a listener that has since been replaced, leaves the current listener in
        // place.
        if (listener.first != id)
            return;
        setActivationHandler({});
        QObject::disconnect(sessionEnd);
        listener = {};
    }

    // The app hides its window first; on this desktop that is all it takes.
    void hideApp() override {}

    QList<TrayDisplay> displays() const override
    {
        QList<TrayDisplay> all;
        for (const QScreen *screen : QGuiApplication::screens())
            all << displayOf(screen);
        return all;
    }

    std::optional<TrayDisplay> primaryDisplay() const override
    {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            return displayOf(screen);
        return std::nullopt;
    }

    QList<NativeWindow> nativeWindows() const override
    {
        QList<NativeWindow> all;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // Popups, tooltips and menus are skipped, so only real top-level windows are listed.
            if (!w->isWindow() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip ||
                qobject_cast<QMenu *>(w))
                continue;
            // The widget's address serves as the handle that setNativeBackground matches against.
            all << NativeWindow{quintptr(w), QRectF(QPointF(w->pos()), QSizeF(w->size()))};
        }
        return all;
    }

    void setNativeBackground(quintptr handle, std::array<std::uint8_t, 4> rgba) override
    {
        // The handle is looked up among the current top-level widgets instead of being cast back
        // to a widget, so a handle whose window is gone matches nothing.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (quintptr(w) != handle)
                continue;
            QPalette look = w->palette();
            look.setColor(QPalette::Window, QColor(rgba[0], rgba[1], rgba[2], rgba[3]));
            w->setPalette(look);
            // Without auto-fill, the palette's Window colour would not be painted behind the
            // widget.
            w->setAutoFillBackground(true);
        }
    }

private:
    QSystemTrayIcon *icon = nullptr;
    QMenu *menu = nullptr;
    std::map<int, QAction *> items;
    std::function<void()> clicked;
    std::pair<int, std::shared_ptr<std::function<void(AppEvent)>>> listener;
    int lastListener = 0;
    QMetaObject::Connection sessionEnd;
};

} // namespace

std::unique_ptr<TrayFacility> makeQtTrayFacility()
{
    return std::make_unique<QtTrayFacility>();
}

} // namespace ovrin
