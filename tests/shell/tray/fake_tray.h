/*
 * Stands in for the tray facility in tests. Each override either stores its argument in a public
 * field or appends a short tag to calls, so a test drives the tray and then reads menu, tooltip,
 * handlers and calls. Tests set iconAvailable, docked, icon, all and primary before setup to shape
 * what the tray sees. They then call click, itemHandlers or appHandler to play the user's or the
 * system's part.
 */
#pragma once

#include "shell/tray/tray_facility.h"

#include <QStringList>
#include <map>

namespace ovrin::test {

// A notification area that records what the tray asks of it.
class FakeTrayFacility : public TrayFacility
{
public:
    // What createIcon answers; false makes the tray go on without an icon, and iconDocked then
    // answers false as well.
    bool iconAvailable = true;
    QStringList menu;          // labels in order; "-" for a separator
    QStringList calls;         // every other call, in order
    QString tooltip;
    std::optional<QRectF> icon;
    QList<TrayDisplay> all;
    std::optional<TrayDisplay> primary;
    QList<NativeWindow> windows;
    std::function<void()> click;
    // Menu actions keyed by the id addMenuItem returned; a test calls one to play a menu choice.
    std::map<int, std::function<void()>> itemHandlers;
    std::function<void(AppEvent)> appHandler;
    // Counts setMenuItemLabel calls, so a relabel that wrote nothing can be told from one that
    // rewrote labels.
    int labelWrites = 0;

    bool createIcon() override { calls << "createIcon"; return iconAvailable; }
    bool docked = true; // a notification area holds the icon
    bool iconDocked() const override { return iconAvailable && docked; }
    bool setIconImage(const QString &) override { calls << "image"; return false; }
    void setTooltip(const QString &text) override { tooltip = text; }
    int addMenuItem(const QString &label, std::function<void()> onClick) override
    {
        // The id is the position the label takes, and separators take a position too. After
        // "Today" and a separator, the third item therefore has id 2, and setMenuItemLabel relies
        // on this to index menu.
        const int id = int(menu.size());
        menu << label;
        itemHandlers[id] = std::move(onClick);
        return id;
    }
    void addSeparator() override { menu << "-"; }
    void setMenuItemLabel(int item, const QString &label) override
    {
        menu[item] = label;
        ++labelWrites;
    }
    void onIconClicked(std::function<void()> handler) override { click = std::move(handler); }
    void showIcon() override { calls << "show"; }
    std::optional<QRectF> iconBounds() const override { return icon; }
    void freeIcon() override { calls << "free"; }
    int listenToAppEvents(std::function<void(AppEvent)> handler) override
    {
        appHandler = std::move(handler);
        // A fixed handle, so the "stop:7" entry stopAppEvents records shows the tray passed back
        // the id it was given.
        return 7;
    }
    void stopAppEvents(int id) override { calls << QStringLiteral("stop:%1").arg(id); appHandler = {}; }
    void hideApp() override { calls << "hideApp"; }
    QList<TrayDisplay> displays() const override { return all; }
    std::optional<TrayDisplay> primaryDisplay() const override { return primary; }
    QList<NativeWindow> nativeWindows() const override { return windows; }
    void setNativeBackground(quintptr, std::array<std::uint8_t, 4> rgba) override
    {
        calls << QStringLiteral("background:%1,%2,%3,%4").arg(rgba[0]).arg(rgba[1]).arg(rgba[2]).arg(rgba[3]);
    }
};

} // namespace ovrin::test
