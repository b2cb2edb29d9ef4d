#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace ovrin::host {

// Tells when another client destroys a top-level widget's X11 window under
// it (`xdotool windowclose`): Qt notices nothing and goes on taking the
// window for shown, so that nothing it does for it reaches the screen any
// more. `lost` runs on the event loop, after the event. Does nothing outside
// X11.
class WindowLossWatch : public QAbstractNativeEventFilter
{
public:
    WindowLossWatch(QWidget &window, std::function<void()> lost);
    ~WindowLossWatch() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    QPointer<QWidget> window;
    std::function<void()> lost;
};

} // namespace ovrin::host
