#include "host_window.h"

#include "plugins.h"
#include "window_loss_watch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScopedValueRollback>

namespace ovrin::host {

HostWindow::HostWindow(const OvrinEngineApi &api, EngineProject project)
    : api_(api), project_(std::move(project)),
      lossWatch_(std::make_unique<WindowLossWatch>(*this, [this] { nativeWindowLost(); }))
{
    setAttribute(Qt::WA_DeleteOnClose, false);
}

HostWindow::~HostWindow()
{
    lossWatch_.reset();
    onWindowDestroyed();
}

void HostWindow::requestQuit()
{
    if (quitting_)
        return;
    const QScopedValueRollback answering(quitting_, true);
    if (controller_) {
        QEvent quit(QEvent::Quit);
        const OvrinWindowMessage message{this, uint32_t(QEvent::Quit), 0, 0, &quit};
        intptr_t result = 0;
        if (api_.view_controller_handle_top_level_message(controller_, &message, &result))
            return;
    }
    // Not quit(): that asks the windows to close first, which a window kept
    // for the tray refuses.
    QCoreApplication::exit(0);
}

void HostWindow::nativeWindowLost()
{
    // Qt still takes the window for shown: let go of it, so that the next
    // show makes a new one. Then it is closed as the system closes it (to the
    // tray, or minimised without one), saving first.
    hide();
    destroy();
    close();
}

bool HostWindow::createTopLevel(const QString &title, QPoint origin, QSize size)
{
    setWindowTitle(title);
    // Qt scales logical pixels itself; the place is the frame's, the size the client area's.
    move(origin);
    resize(size);
    destroyed_ = false;
    return onWindowCreated();
}

void HostWindow::attachChildView(QWidget *child)
{
    child_ = child;
    child->setParent(this);
    child->setGeometry(clientRect());
    child->show();
    child->setFocus();
}

void HostWindow::showNormalWindow()
{
    if (!destroyed_)
        showNormal();
}

bool HostWindow::onWindowCreated()
{
    const QRect frame = clientRect();
    if (controller_)
        api_.view_controller_destroy(std::exchange(controller_, nullptr));
    const EngineProperties properties(project_);
    OvrinEngineRef engine = api_.engine_create(properties.get());
    if (!engine) {
        std::fputs(OVRIN_VIEW_CONTROLLER_FAILURE, stderr);
        return false;
    }
    controller_ = api_.view_controller_create(frame.width(), frame.height(), engine);
    if (!controller_)
        return false;
    OvrinEngineRef controllerEngine = api_.view_controller_get_engine(controller_);
    OvrinViewRef view = api_.view_controller_get_view(controller_);
    if (!controllerEngine || !view) {
        api_.view_controller_destroy(std::exchange(controller_, nullptr));
        return false;
    }
    registerNativePlugins(controllerEngine);
    attachChildView(static_cast<QWidget *>(api_.view_get_native_handle(view)));
    api_.engine_set_next_frame_callback(
        controllerEngine, [](void *window) { static_cast<HostWindow *>(window)->showNormalWindow(); }, this);
    // A frame is pending even when the engine drew its first one before the callback was set.
    api_.view_controller_force_redraw(controller_);
    return true;
}

void HostWindow::onWindowDestroyed()
{
    if (controller_) {
        // The engine deletes its view; forget it first.
        child_ = nullptr;
        api_.view_controller_destroy(std::exchange(controller_, nullptr));
    }
}

void HostWindow::destroyTopLevel()
{
    destroyed_ = true;
    onWindowDestroyed();
    hide();
    if (quitWhenClosed_)
        QCoreApplication::quit();
}

void HostWindow::registerNativePlugins(OvrinEngineRef engine)
{
    if (!plugins_)
        plugins_ = std::make_unique<HostPlugins>(*this);
    plugins_->registerAll(api_, engine);
}

bool HostWindow::event(QEvent *event)
{
    if (controller_) {
        const OvrinWindowMessage message{this, uint32_t(event->type()), 0, 0, event};
        intptr_t result = 0;
        if (api_.view_controller_handle_top_level_message(controller_, &message, &result))
            return true;
    }
    switch (event->type()) {
    case QEvent::ApplicationFontChange:
    case QEvent::FontChange:
        if (controller_)
            api_.engine_reload_system_fonts(api_.view_controller_get_engine(controller_));
        break;
    case QEvent::Resize:
        if (child_)
            child_->setGeometry(clientRect());
        break;
    case QEvent::WindowActivate:
        if (child_)
            child_->setFocus();
        break;
    case QEvent::Close:
        if (closeGuard_ && !closeGuard_()) {
            event->ignore();
            return true;
        }
        event->accept();
        destroyTopLevel();
        return true;
    default:
        break;
    }
    if (eventWatcher_)
        eventWatcher_(event);
    return QWidget::event(event);
}

} // namespace ovrin::host
