#pragma once

#include "engine_project.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace ovrin::host {

class HostPlugins;
class WindowLossWatch;

// The program's one top-level window. It hosts the engine's view: when it is
// created it makes the view controller from its project, registers the
// plug-ins, puts the view in as its content and shows itself on the engine's
// first frame. The engine sees every event first; closing destroys the window
// and releases the engine. A window another client destroyed under it is let
// go of, so that the next show makes a new one, and closed as by the system.
class HostWindow : public QWidget
{
public:
    HostWindow(const OvrinEngineApi &api, EngineProject project);
    ~HostWindow() override;

    // Origin and size in logical pixels. False when the view cannot be made;
    // the window is then never shown.
    bool createTopLevel(const QString &title, QPoint origin, QSize size);
    QRect clientRect() const { return rect(); }
    void attachChildView(QWidget *child);
    void setQuitWhenClosed(bool quit) { quitWhenClosed_ = quit; }
    void showNormalWindow();

    OvrinViewControllerRef controller() const { return controller_; }
    bool destroyed() const { return destroyed_; }

    // The system asks the program to end (a signal): the engine is offered
    // QEvent::Quit as a top-level message, and its app quits as its own quit
    // key does (its save first); a message nobody takes ends the loop here.
    // A request while one is still being answered (its question open) is
    // left to that one.
    void requestQuit();

    // Asked before a close request destroys the window; false keeps it.
    void setCloseGuard(std::function<bool()> guard) { closeGuard_ = std::move(guard); }
    // Told of the events that reach the window itself (after the engine), a close request aside.
    void setEventWatcher(std::function<void(QEvent *)> watcher) { eventWatcher_ = std::move(watcher); }

protected:
    bool event(QEvent *event) override;

private:
    bool onWindowCreated();
    void onWindowDestroyed();
    void destroyTopLevel();
    void registerNativePlugins(OvrinEngineRef engine);
    void nativeWindowLost();

    OvrinEngineApi api_;
    EngineProject project_;
    OvrinViewControllerRef controller_ = nullptr;
    QPointer<QWidget> child_;
    bool quitWhenClosed_ = false;
    bool destroyed_ = false;
    std::function<bool()> closeGuard_;
    std::function<void(QEvent *)> eventWatcher_;
    std::unique_ptr<HostPlugins> plugins_;
    std::unique_ptr<WindowLossWatch> lossWatch_;
    bool quitting_ = false;
};

} // namespace ovrin::host
