#pragma once

#include "shell/nav.h"
#include "shell/quit_flow.h"
#include "shell/tray/tray_facility.h"

#include <QColor>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace ovrin {

class Clock;
class Store;
struct StorageFailure;
class Timer;
class WindowControl;

// The notification-area icon of the main window and the pop-over it turns
// that window into. Every window action runs through one queue, one after
// another; an action that fails prints "tray: <why>" and the queue goes on.
// Callers never touch the window while the pop-over shows: they go through
// showMain or dismiss.
class Tray
{
public:
    // A queued window action: it calls done exactly once, when it is over
    // (also from a later timer). A throw ends it the same way.
    using Done = std::function<void()>;
    using Action = std::function<void(Done)>;

    struct Hooks
    {
        std::function<void()> installOnQuit;          // starts a ready update without relaunch
        std::function<void(int code)> exit;           // ends the process
        // Asked when the journal cannot be saved at quit: true to quit anyway and
        // lose the unsaved edits. Unset, the app stays.
        std::function<bool(const StorageFailure &)> quitUnsaved;
        std::function<void(const QString &)> log;     // the debug output
        std::function<void(Done)> frame;              // draws a frame now and calls back after it
        QString iconPath;                             // the icon's picture
    };

    Tray(Store &store, Nav &nav, TrayFacility &facility, WindowControl *window, Clock &clock, Hooks hooks);
    ~Tray();
    Tray(const Tray &) = delete;
    Tray &operator=(const Tray &) = delete;

    void setUp();
    void relabel();
    // Saves, installs a ready update and ends the process. A failed save is
    // printed and asked about (quitUnsaved): the app ends with unsaved edits
    // only when the user says so, and then starts no update.
    void quit();
    // The system's request to end (a signal): saves what can be saved and ends
    // without asking, also while quit()'s question is open.
    void end();
    void dispose();

    void toggle();
    void open();
    void dismiss(bool blurred = false);
    void fit(QSizeF size);
    void showMain(std::optional<Screen> screen = {});
    QSize normalSize() const;

    // Appends a window action to the queue.
    void serial(Action action);

    // An icon in a notification area now: a panel may come or go while the program runs.
    bool hasIcon() const { return iconMade && facility.iconDocked(); }
    bool popover() const { return popoverOn; }
    bool busy() const { return running; }
    double popoverHeight() const { return height; }

    static constexpr int popoverWidth = 360;
    static constexpr double firstHeight = 520;
    static constexpr int heightWaitMs = 400;
    static constexpr int settlePasses = 3;
    static constexpr int settlePauseMs = 16;
    static constexpr int frameWaitMs = 200;
    static inline const QSize defaultNormalSize{1280, 860};

private:
    void log(const QString &line) const;
    void fail(const QString &why);
    void pump();
    void finish(quint64 run);
    // Runs fn after ms as a step of the running action; a throw ends the action.
    void after(int ms, std::function<void()> fn);
    std::function<void()> step(std::function<void()> fn);

    void openNow(Done done);
    void openPlaced(Done done);
    void dismissNow(bool blurred, Done done);
    void restore();
    void reveal(std::optional<Screen> screen, Done done);
    void settle(Done done, int pass = 0);
    void setBackground(const QColor &color);
    void activated();
    void listenToApp();
    QuitFlow::Hooks quitHooks();

    Store &store;
    Nav &nav;
    TrayFacility &facility;
    WindowControl *window;
    Clock &clock;
    Hooks hooks;
    QuitFlow quitting;

    bool iconMade = false;
    int openItem = -1;
    int quitItem = -1;
    std::optional<QString> menuLanguage;
    std::optional<quintptr> windowHandle;
    std::optional<int> appListener;
    std::optional<QRect> normalBounds;
    bool popoverOn = false;
    bool wasVisible = false;
    qint64 lastDismissMs = std::numeric_limits<qint64>::min() / 2;
    double height = firstHeight;
    // The first height report after an open ends the open's wait.
    struct Opened
    {
        bool complete = false;
        std::function<void()> waiter;
    };
    std::shared_ptr<Opened> opened;

    std::deque<Action> queue;
    bool running = false;
    bool pumping = false;
    quint64 runId = 0;
    std::vector<std::unique_ptr<Timer>> timers;
    int firing = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace ovrin
