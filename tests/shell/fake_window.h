/*
 * Test doubles for the host's window and screen services. FakeWindow keeps each setter's value in
 * a public field and appends a short tag per call to `calls`, so tests can check both the final
 * state and the order of requests. It can also send window events to the listener the app
 * installs. FakeScreens returns whatever displays and pointer position a test puts in its fields.
 * HostFakes registers the window and screens with hostServices() when built and clears the
 * registrations when destroyed, so it must outlive the code under test that uses them.
 */
#pragma once

#include "platform/ui/host_services.h"
#include "support/fake_message_boxes.h"

#include <QStringList>

namespace ovrin::test {

// A window that records what the app asks of it, in order.
class FakeWindow : public WindowControl
{
public:
    QStringList calls;
    // Starts at 800 by 600 at the origin until setBounds changes it.
    QRect rect{0, 0, 800, 600};
    QSize minimum;
    QColor background;
    bool visible = false;
    bool maximized = false;
    bool minimized = false;
    bool preventClose = false;
    bool skipTaskbar = false;
    std::function<void(WindowEvent)> listener;
    // Called after each logged call, so a test can react in the middle of a sequence.
    std::function<void(const QString &)> onCall;

    void setTitleBarHidden(bool hidden) override { log(QStringLiteral("titleBarHidden:%1").arg(hidden)); }
    void setMinimumSize(QSize size) override { minimum = size; log(QStringLiteral("minimumSize")); }
    void setResizable(bool) override { log(QStringLiteral("resizable")); }
    QRect bounds() const override { return rect; }
    void setBounds(const QRect &b) override { rect = b; log(QStringLiteral("bounds")); }
    void center() override { log(QStringLiteral("center")); }
    void setPreventClose(bool on) override { preventClose = on; log(QStringLiteral("preventClose:%1").arg(on)); }
    void setSkipTaskbar(bool on) override { skipTaskbar = on; log(QStringLiteral("skipTaskbar:%1").arg(on)); }
    void setOpacity(double) override { log(QStringLiteral("opacity")); }
    void setBackgroundColor(const QColor &c) override { background = c; log(QStringLiteral("background")); }
    void show() override { visible = true; log(QStringLiteral("show")); }
    void hide() override { visible = false; log(QStringLiteral("hide")); }
    void focus() override { log(QStringLiteral("focus")); }
    // A close request with prevent-close on reaches the app as an event.
    void close() override
    {
        log(QStringLiteral("close"));
        if (preventClose)
            tell(WindowEvent::close);
        else
            visible = false;
    }
    void minimize() override { minimized = true; log(QStringLiteral("minimize")); }
    void restore() override { minimized = false; log(QStringLiteral("restore")); }
    // Both maximize and unmaximize send a resize event, so listeners see the size change.
    void maximize() override { maximized = true; log(QStringLiteral("maximize")); tell(WindowEvent::resize); }
    void unmaximize() override { maximized = false; log(QStringLiteral("unmaximize")); tell(WindowEvent::resize); }
    bool isVisible() const override { return visible; }
    bool isMaximized() const override { return maximized; }
    bool isMinimized() const override { return minimized; }
    // Always false, whatever focus() calls came before.
    bool isFocused() const override { return false; }
    void startDragging() override { log(QStringLiteral("drag")); }
    void setListener(std::function<void(WindowEvent)> l) override { listener = std::move(l); }

    // Lets a test send an event as the system would; it does nothing while no listener is set.
    void tell(WindowEvent e)
    {
        if (listener)
            listener(e);
    }

private:
    void log(const QString &call)
    {
        calls << call;
        if (onCall)
            onCall(call);
    }
};

class FakeScreens : public ScreenInfo
{
public:
    QList<Display> all;
    Display primary;
    QPoint pointer;
    QList<Display> displays() const override { return all; }
    Display primaryDisplay() const override { return primary; }
    QPoint cursorPosition() const override { return pointer; }
};

// Registers the fakes for one test and forgets them afterwards.
struct HostFakes
{
    FakeWindow window;
    FakeScreens screens;
    FakeMessageBoxes boxes;
    HostFakes()
    {
        hostServices().setWindowControl(&window);
        hostServices().setScreenInfo(&screens);
    }
    // clear() drops every registration, including any a test made itself.
    ~HostFakes() { hostServices().clear(); }
};

} // namespace ovrin::test
