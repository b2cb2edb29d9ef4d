#include "window_loss_watch.h"

#include <QCoreApplication>
#include <QTimer>

#include <xcb/xcb.h>

namespace ovrin::host {

WindowLossWatch::WindowLossWatch(QWidget &w, std::function<void()> l) : window(&w), lost(std::move(l))
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowLossWatch::~WindowLossWatch()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool WindowLossWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !window)
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    if ((event->response_type & ~0x80) != XCB_DESTROY_NOTIFY)
        return false;
    // A window Qt itself destroyed is no longer the widget's by the time its
    // notice comes in (it made a new one, or has none).
    const xcb_window_t destroyed = reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window;
    if (destroyed == 0 || destroyed != xcb_window_t(window->internalWinId()))
        return false;
    QTimer::singleShot(0, window, lost);
    return false;
}

} // namespace ovrin::host
