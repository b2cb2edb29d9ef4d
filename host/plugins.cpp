/*
 * Implements the services that the engine's plug-ins call into (window control, file dialogs,
 * screen details, opening links and raising the window) and publishes them to an engine.
 * HostPlugins owns one Services object that holds each implementation for a HostWindow.
 * registerAll asks the engine for each named plug-in's registrar and publishes either a service
 * pointer or null. WindowManager installs the window's close guard and event watcher when it is
 * made and clears both when it goes, so the window's hooks do not outlive it.
 */
#include "plugins.h"

#include "host_window.h"

#include "platform/ui/file_dialog_dates.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QCursor>
#include <QWindow>

namespace ovrin::host {
namespace {

class WindowManager : public WindowControl
{
public:
    // With preventClose_ unset, a close goes through. With it set, the listener is told of
    // WindowEvent::close and the window stays, leaving the closing to the app.
    explicit WindowManager(HostWindow &window) : window_(window)
    {
        window_.setCloseGuard([this] {
            if (!preventClose_)
                return true;
            tell(WindowEvent::close);
            return false;
        });
        // Only activation, deactivation, resize and move are passed on; HostWindow calls the
        // watcher after the engine has seen the event, and not for close requests.
        window_.setEventWatcher([this](QEvent *event) {
            switch (event->type()) {
            case QEvent::WindowActivate: tell(WindowEvent::focus); break;
            case QEvent::WindowDeactivate: tell(WindowEvent::blur); break;
            case QEvent::Resize: tell(WindowEvent::resize); break;
            case QEvent::Move: tell(WindowEvent::move); break;
            default: break;
            }
        });
    }

    // Clearing both hooks keeps the window from calling lambdas that capture this after the
    // manager is gone.
    ~WindowManager() override
    {
        window_.setCloseGuard({});
        window_.setEventWatcher({});
    }

    void setTitleBarHidden(bool hidden) override { setFlag(Qt::FramelessWindowHint, hidden); }
    // The minimum is stored even while the window is not resizable, so that setResizable(true) can
    // apply it again.
    void setMinimumSize(QSize size) override
    {
        minimum_ = size;
        if (resizable_)
            window_.setMinimumSize(size);
    }
    // Turning resizing off fixes the window at its current size; turning it on restores the stored
    // minimum and lifts the fixed maximum.
    void setResizable(bool resizable) override
    {
        resizable_ = resizable;
        if (resizable) {
            window_.setMinimumSize(minimum_);
            window_.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        } else {
            window_.setFixedSize(window_.size());
        }
    }
    QRect bounds() const override { return QRect(window_.pos(), window_.size()); }
    void setBounds(const QRect &bounds) override
    {
        // The place is the frame's and the size the client area's, matching bounds().
        window_.move(bounds.topLeft());
        // Not resizable keeps the user from resizing, not the app.
        if (resizable_)
            window_.resize(bounds.size());
        else
            window_.setFixedSize(bounds.size());
    }
    // Example: with an available area of 0,0 1920×1080 and a 1282×752 frame, center (959,539)
    // minus (641,376) moves the frame to (318,163).
    void center() override
    {
        // Falls back to the primary screen when the window has none yet, and does nothing when
        // there is no screen at all.
        QScreen *screen = window_.screen() ? window_.screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QRect area = screen->availableGeometry();
        const QSize frame = window_.frameGeometry().size();
        window_.move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
    void setPreventClose(bool prevent) override { preventClose_ = prevent; }
    void setSkipTaskbar(bool skip) override { setFlag(Qt::Tool, skip); }
    void setOpacity(double opacity) override { window_.setWindowOpacity(opacity); }
    void setBackgroundColor(const QColor &color) override
    {
        QPalette palette = window_.palette();
        palette.setColor(QPalette::Window, color);
        window_.setPalette(palette);
        window_.setAutoFillBackground(true);
    }
    void show() override { window_.show(); }
    void hide() override { window_.hide(); }
    void focus() override
    {
        window_.raise();
        window_.activateWindow();
    }
    void close() override { window_.close(); }
    void minimize() override { window_.showMinimized(); }
    // Clears only the minimised bit, so the other state bits are kept as they were.
    void restore() override
    {
        window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
        window_.show();
    }
    void maximize() override { window_.showMaximized(); }
    void unmaximize() override { window_.showNormal(); }
    bool isVisible() const override { return window_.isVisible(); }
    bool isMaximized() const override { return window_.isMaximized(); }
    bool isMinimized() const override { return window_.isMinimized(); }
    bool isFocused() const override { return window_.isActiveWindow(); }
    // Hands the move to the window system; does nothing before the native window exists.
    void startDragging() override
    {
        if (QWindow *handle = window_.windowHandle())
            handle->startSystemMove();
    }
    void setListener(std::function<void(WindowEvent)> listener) override { listener_ = std::move(listener); }

private:
    // Changing window flags hides a shown window; show it again as it was.
    void setFlag(Qt::WindowType flag, bool on)
    {
        // An unchanged flag is skipped, so a shown window is not hidden and shown again for
        // nothing.
        if (window_.windowFlags().testFlag(flag) == on)
            return;
        const bool visible = window_.isVisible();
        window_.setWindowFlag(flag, on);
        if (visible)
            window_.show();
    }

    void tell(WindowEvent event)
    {
        if (listener_)
            listener_(event);
    }

    HostWindow &window_;
    bool preventClose_ = false;
    bool resizable_ = true;
    QSize minimum_;
    std::function<void(WindowEvent)> listener_;
};

class Dialogs : public FileDialogs
{
public:
    explicit Dialogs(QWidget &parent) : parent_(parent) {}

    // A cancelled dialog gives nullopt here; when several paths are selected, the first is taken.
    std::optional<QString> openFile(const QString &title, const QStringList &nameFilters, const QString &folder) override
    {
        const QStringList files = run(title, folder, nameFilters, QFileDialog::ExistingFile);
        return files.isEmpty() ? std::nullopt : std::optional(files.front());
    }
    QStringList openFiles(const QString &title, const QStringList &nameFilters, const QString &folder) override
    {
        return run(title, folder, nameFilters, QFileDialog::ExistingFiles);
    }
    std::optional<QString> chooseDirectory(const QString &title, const QString &folder) override
    {
        const QStringList chosen = run(title, folder, {}, QFileDialog::Directory);
        return chosen.isEmpty() ? std::nullopt : std::optional(chosen.front());
    }

private:
    // The system's own dialog where there is one; Qt's, with dates and sizes
    // in the UI's language, where there is not.
    QStringList run(const QString &title, const QString &folder, const QStringList &nameFilters,
                    QFileDialog::FileMode mode)
    {
        QFileDialog dialog(&parent_, title, folder);
        dialog.setFileMode(mode);
        // Directory mode shows folders only, and the name filters are not applied.
        if (mode == QFileDialog::Directory)
            dialog.setOption(QFileDialog::ShowDirsOnly);
        else
            dialog.setNameFilters(nameFilters);
        dialog.setProxyModel(new FileDialogDates(&dialog));
        // Runs modally over the host window; any result but Accepted counts as cancelled and gives
        // an empty list.
        if (dialog.exec() != QDialog::Accepted)
            return {};
        return dialog.selectedFiles();
    }

    QWidget &parent_;
};

// A null screen gives a default Display; otherwise its full geometry, its available geometry and
// its device pixel ratio.
Display displayOf(const QScreen *screen)
{
    if (!screen)
        return {};
    return {screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio()};
}

class Screens : public ScreenInfo
{
public:
    // One entry per screen, in the order QGuiApplication::screens() gives.
    QList<Display> displays() const override
    {
        QList<Display> all;
        for (const QScreen *screen : QGuiApplication::screens())
            all.append(displayOf(screen));
        return all;
    }
    Display primaryDisplay() const override { return displayOf(QGuiApplication::primaryScreen()); }
    QPoint cursorPosition() const override { return QCursor::pos(); }
};

class Launcher : public UrlLauncher
{
public:
    // An invalid URL returns false without reaching the desktop services.
    bool open(const QUrl &url) override { return url.isValid() && QDesktopServices::openUrl(url); }
};

class Front : public BringToFront
{
public:
    explicit Front(QWidget &window) : window_(window) {}
    // A minimised window is restored before it is raised and activated.
    void bringToFront() override
    {
        if (window_.isMinimized())
            window_.showNormal();
        window_.raise();
        window_.activateWindow();
    }

private:
    QWidget &window_;
};

} // namespace

// Each service is held by value, so its address stays fixed for as long as the HostPlugins lives;
// the pointers published to the engine point into this object.
struct HostPlugins::Services
{
    explicit Services(HostWindow &window) : windowManager(window), dialogs(window), front(window) {}
    WindowManager windowManager;
    Dialogs dialogs;
    Screens screens;
    Launcher launcher;
    Front front;
};

// Made once per HostWindow in registerNativePlugins and reused for each engine the window creates,
// so the same service addresses are published again.
HostPlugins::HostPlugins(HostWindow &window) : services_(std::make_unique<Services>(window)) {}

HostPlugins::~HostPlugins() = default;

// Gives direct access to the same WindowManager that registerAll publishes.
WindowControl &HostPlugins::windowControl()
{
    return services_->windowManager;
}

void HostPlugins::registerAll(const OvrinEngineApi &api, OvrinEngineRef engine)
{
    // The web view, the analytics core and secure storage serve nothing here:
    // the app keeps its secrets in its own store and never calls the other two.
    const std::pair<const char *, void *> plugins[] = {
        {OVRIN_PLUGIN_WEB_VIEW, nullptr},
        {OVRIN_PLUGIN_FILE_DIALOGS, static_cast<FileDialogs *>(&services_->dialogs)},
        {OVRIN_PLUGIN_ANALYTICS_CORE, nullptr},
        {OVRIN_PLUGIN_SECURE_STORAGE, nullptr},
        {OVRIN_PLUGIN_SCREEN_INFO, static_cast<ScreenInfo *>(&services_->screens)},
        {OVRIN_PLUGIN_URL_LAUNCHER, static_cast<UrlLauncher *>(&services_->launcher)},
        {OVRIN_PLUGIN_WINDOW_MANAGER, static_cast<WindowControl *>(&services_->windowManager)},
        {OVRIN_PLUGIN_BRING_TO_FRONT, static_cast<BringToFront *>(&services_->front)},
    };
    // A name the engine has no registrar for is skipped. The others are published with their
    // service, or with null for the three that nothing serves.
    for (const auto &[name, service] : plugins) {
        if (OvrinPluginRegistrar *registrar = api.engine_get_plugin_registrar(engine, name))
            registrar->publish(registrar, service);
    }
}

} // namespace ovrin::host
