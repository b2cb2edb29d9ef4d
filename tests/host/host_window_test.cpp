// The window against a fake engine: what it asks of the engine, and when.
#include "host_window.h"
#include "platform/ui/host_services.h"

#include <QApplication>
#include <QCloseEvent>

#include <gtest/gtest.h>

using namespace ovrin::host;

namespace {

struct FakeEngine
{
    // failView makes view_controller_create return null. noView lets it succeed but makes
    // view_controller_get_view return null.
    bool failView = false;
    bool noView = false;
    // When set, a Close message offered to the engine is ignored and reported as handled.
    bool swallowClose = false;
    QSize createdSize;
    std::vector<std::string> arguments;
    // Records options[3] of the engine properties, which makeWindow sets to 2.
    int32_t option3 = 0;
    std::vector<std::string> registrarNames;
    // Parallel to registrarNames: the service pointer published with each name, null where none
    // was given.
    std::vector<void *> services;
    OvrinFrameCallback frameCallback = nullptr;
    void *frameData = nullptr;
    int redraws = 0;
    int fontReloads = 0;
    int destroyed = 0;
    std::vector<uint32_t> offered;
    QWidget *view = nullptr;
    std::map<std::string, OvrinPluginRegistrar> registrars;

    void drawFrame()
    {
        // exchange clears the callback before calling it, so a set callback runs at most once and
        // a second drawFrame does nothing.
        if (auto callback = std::exchange(frameCallback, nullptr))
            callback(frameData);
    }
};

// The lambdas in the API table cannot capture anything, so they reach the test's engine through
// this global. It is set in SetUp and cleared in TearDown.
FakeEngine *fake = nullptr;
// Opaque handles that are never dereferenced; distinct non-null values are enough for the window
// to tell success from failure.
auto *const engineHandle = reinterpret_cast<OvrinEngineRef>(0x1);
auto *const controllerHandle = reinterpret_cast<OvrinViewControllerRef>(0x2);
auto *const viewHandle = reinterpret_cast<OvrinViewRef>(0x3);

OvrinEngineApi fakeApi()
{
    OvrinEngineApi api{};
    api.engine_create = [](const OvrinEngineProperties *p) {
        for (int i = 0; i < p->entry_point_argc; ++i)
            fake->arguments.emplace_back(p->entry_point_argv[i]);
        // The arguments are copied here because argv need not outlive engine_create. Only index 3
        // of options is read.
        fake->option3 = p->options[3];
        return engineHandle;
    };
    api.view_controller_create = [](int32_t w, int32_t h, OvrinEngineRef) -> OvrinViewControllerRef {
        fake->createdSize = QSize(w, h);
        if (fake->failView)
            return nullptr;
        // A fresh widget per controller; view_controller_destroy deletes it and clears the
        // pointer.
        fake->view = new QWidget;
        return controllerHandle;
    };
    api.view_controller_get_engine = [](OvrinViewControllerRef) { return engineHandle; };
    api.view_controller_get_view = [](OvrinViewControllerRef) { return fake->noView ? nullptr : viewHandle; };
    api.view_get_native_handle = [](OvrinViewRef) -> void * { return fake->view; };
    api.engine_get_plugin_registrar = [](OvrinEngineRef, const char *name) {
        // operator[] creates the registrar the first time a name is used, so each name keeps one
        // stable registrar address in the map. publish records the name and the service in call
        // order.
        auto &r = fake->registrars[name];
        r.name = name;
        r.publish = [](OvrinPluginRegistrar *self, void *service) {
            fake->registrarNames.emplace_back(self->name);
            fake->services.push_back(service);
        };
        return &r;
    };
    api.engine_set_next_frame_callback = [](OvrinEngineRef, OvrinFrameCallback callback, void *data) {
        fake->frameCallback = callback;
        fake->frameData = data;
    };
    api.view_controller_force_redraw = [](OvrinViewControllerRef) { ++fake->redraws; };
    api.view_controller_handle_top_level_message = [](OvrinViewControllerRef, const OvrinWindowMessage *m,
                                                      intptr_t *result) {
        fake->offered.push_back(m->message);
        // Compared against QEvent::Close, so the window must pass the Qt event type in message and
        // the event itself in event.
        if (fake->swallowClose && m->message == QEvent::Close) {
            static_cast<QEvent *>(m->event)->ignore(); // how a Qt engine keeps the window
            *result = 0;
            return true;
        }
        return false;
    };
    api.engine_reload_system_fonts = [](OvrinEngineRef) { ++fake->fontReloads; };
    api.get_dpi_for_monitor = [](void *) { return 96u; };
    api.engine_sync_output_streams = [] {};
    api.view_controller_destroy = [](OvrinViewControllerRef) {
        ++fake->destroyed;
        delete fake->view;
        fake->view = nullptr;
    };
    return api;
}

class HostWindowTest : public testing::Test
{
protected:
    void SetUp() override { fake = &engine; }
    void TearDown() override { fake = nullptr; }

    std::unique_ptr<HostWindow> makeWindow()
    {
        EngineProject project("data");
        project.entryPointArguments = {"a", "b c"};
        // Set to 2 so the test can see the option reach engine_create unchanged.
        project.options[3] = 2;
        return std::make_unique<HostWindow>(fakeApi(), project);
    }

    FakeEngine engine;
};

TEST_F(HostWindowTest, StaysHiddenUntilTheFirstFrameThenShowsNormal)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->createTopLevel("Ovrin", {10, 10}, {1280, 720}));

    EXPECT_EQ(engine.createdSize, QSize(1280, 720));
    EXPECT_EQ(engine.arguments, (std::vector<std::string>{"a", "b c"}));
    EXPECT_EQ(engine.option3, 2);
    // redraws counts force_redraw calls; creation must force exactly one.
    EXPECT_EQ(engine.redraws, 1) << "a redraw is forced after the callback is set";
    // Hidden until the engine's next-frame callback runs, which only drawFrame triggers here.
    EXPECT_FALSE(window->isVisible());
    ASSERT_NE(engine.view, nullptr);
    EXPECT_EQ(engine.view->parentWidget(), window.get());
    EXPECT_EQ(engine.view->geometry(), QRect(0, 0, 1280, 720));

    // Stands in for the engine finishing its first frame. The window's callback then shows it at
    // the requested position and size.
    engine.drawFrame();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized() || window->isMaximized() || window->isFullScreen());
    EXPECT_EQ(window->windowTitle(), "Ovrin");
    EXPECT_EQ(window->pos(), QPoint(10, 10));
    EXPECT_EQ(window->size(), QSize(1280, 720));

    // Resizing the window must resize the child view with it.
    window->resize(900, 600);
    EXPECT_EQ(engine.view->geometry(), QRect(0, 0, 900, 600)) << "the view keeps filling the client area";
}

TEST_F(HostWindowTest, RegistersThePluginsInOrder)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->createTopLevel("Ovrin", {10, 10}, {1280, 720}));
    EXPECT_EQ(engine.registrarNames,
              (std::vector<std::string>{OVRIN_PLUGIN_WEB_VIEW, OVRIN_PLUGIN_FILE_DIALOGS, OVRIN_PLUGIN_ANALYTICS_CORE,
                                        OVRIN_PLUGIN_SECURE_STORAGE, OVRIN_PLUGIN_SCREEN_INFO,
                                        OVRIN_PLUGIN_URL_LAUNCHER, OVRIN_PLUGIN_WINDOW_MANAGER,
                                        OVRIN_PLUGIN_BRING_TO_FRONT}));
    // Which registrations carry a service, in the same order as the names. The web view, analytics
    // and secure storage are published with null.
    const std::vector<bool> served = {false, true, false, false, true, true, true, true};
    for (size_t i = 0; i < served.size(); ++i)
        EXPECT_EQ(engine.services[i] != nullptr, served[i]) << engine.registrarNames[i];
}

TEST_F(HostWindowTest, AViewThatCannotBeMadeFailsAndNeverShows)
{
    for (const bool noView : {false, true}) {
        // Resets the fake for each pass. failView and noView are exclusive and cover the two ways
        // view creation can fail.
        engine = {};
        engine.failView = !noView;
        engine.noView = noView;
        auto window = makeWindow();
        EXPECT_FALSE(window->createTopLevel("Ovrin", {10, 10}, {1280, 720}));
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(engine.destroyed, noView ? 1 : 0) << "a controller without its view is released";
        // Plugins are registered only after a view exists.
        EXPECT_EQ(engine.registrarNames.size(), 0u);
    }
}

TEST_F(HostWindowTest, TheEngineSeesEventsFirst)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->createTopLevel("Ovrin", {10, 10}, {1280, 720}));
    engine.drawFrame();

    engine.swallowClose = true;
    // close sends a Close event, which the window first offers to the engine; the engine ignores
    // it here.
    window->close();
    EXPECT_NE(std::find(engine.offered.begin(), engine.offered.end(), uint32_t(QEvent::Close)), engine.offered.end());
    EXPECT_TRUE(window->isVisible()) << "a close the engine handled goes no further";
    EXPECT_EQ(engine.destroyed, 0);

    // What a running application sends every widget when the system font changes.
    QEvent fontChange(QEvent::ApplicationFontChange);
    // sendEvent delivers the event synchronously, so the reload count can be checked right away.
    QCoreApplication::sendEvent(window.get(), &fontChange);
    EXPECT_EQ(engine.fontReloads, 1) << "a font change reaches the engine";
}

TEST_F(HostWindowTest, ClosingDestroysTheWindowAndReleasesTheEngineOnce)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->createTopLevel("Ovrin", {10, 10}, {1280, 720}));
    engine.drawFrame();
    window->close();
    // After a close the engine did not handle, the window reports itself destroyed, drops its
    // controller and has released the engine once.
    EXPECT_TRUE(window->destroyed());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(engine.destroyed, 1);
    EXPECT_EQ(window->controller(), nullptr);
    // Deleting the window afterwards must not release the controller a second time.
    window.reset();
    EXPECT_EQ(engine.destroyed, 1);
}

TEST_F(HostWindowTest, WindowControlCanKeepTheWindowOpen)
{
    auto window = makeWindow();
    ASSERT_TRUE(window->createTopLevel("Ovrin", {10, 10}, {1280, 720}));
    engine.drawFrame();
    const auto it = std::find(engine.registrarNames.begin(), engine.registrarNames.end(), OVRIN_PLUGIN_WINDOW_MANAGER);
    // The window-manager registration carries the window control. Its index in registrarNames is
    // its index in services.
    auto *control = static_cast<ovrin::WindowControl *>(engine.services[it - engine.registrarNames.begin()]);

    std::vector<ovrin::WindowEvent> events;
    control->setListener([&](ovrin::WindowEvent e) { events.push_back(e); });
    // With close prevented, close only reports a close event to the listener and leaves the window
    // open and the engine alive.
    control->setPreventClose(true);
    control->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(engine.destroyed, 0);
    EXPECT_NE(std::find(events.begin(), events.end(), ovrin::WindowEvent::close), events.end());

    // Bounds set through the control read back unchanged.
    control->setBounds(QRect(40, 50, 1000, 700));
    EXPECT_EQ(control->bounds(), QRect(40, 50, 1000, 700));

    control->setPreventClose(false);
    // Once prevention is off, close goes through and releases the engine.
    control->close();
    EXPECT_EQ(engine.destroyed, 1);
}

} // namespace
