// The Qt engine through the exported operations, as the program uses them.
#include "platform/engine_api.h"
#include "support/env.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct Loaded
{
    // Filled by ovrin_engine_api_resolve with the operations the library exports.
    OvrinEngineApi api{};
    QLibrary *library = nullptr;
};

Loaded load(const char *path)
{
    Loaded loaded;
    // Never deleted, so the function pointers resolved into api and the probe_report export stay
    // callable after load returns.
    loaded.library = new QLibrary(QString::fromUtf8(path)); // kept loaded for the process
    EXPECT_TRUE(loaded.library->load()) << loaded.library->errorString().toStdString();
    // Adapts QLibrary::resolve to the void-pointer lookup the resolver takes, with the library
    // passed back as its context argument.
    const auto lookup = [](void *lib, const char *name) -> void * {
        return reinterpret_cast<void *>(static_cast<QLibrary *>(lib)->resolve(name));
    };
    // A failed resolve is recorded as a test failure, yet the table is still returned.
    EXPECT_TRUE(ovrin_engine_api_resolve(&loaded.api, lookup, loaded.library));
    return loaded;
}

OvrinEngineRef makeEngine(const OvrinEngineApi &api, const char *library, std::vector<const char *> args)
{
    // Zero-initialised, so every field not set here, options included, is zero or null. The asset
    // and ICU paths are relative paths.
    OvrinEngineProperties p{};
    p.assets_path = "data/quillet_assets";
    p.icu_data_path = "data/icudtl.dat";
    p.app_library_path = library;
    p.entry_point_argc = int(args.size());
    // argv points into the args vector, which lives only for this call, so engine_create must copy
    // what it needs before returning.
    p.entry_point_argv = args.data();
    return api.engine_create(&p);
}

QJsonObject probeReport(const Loaded &probe)
{
    // probe_report is a C export of the probe library. It returns compact JSON from a buffer that
    // it overwrites on each call.
    auto report = reinterpret_cast<const char *(*)()>(probe.library->resolve("probe_report"));
    return QJsonDocument::fromJson(report()).object();
}

void countFrame(void *counter)
{
    ++*static_cast<int *>(counter);
}

TEST(Engine, StartsTheEntryPointWithItsArgumentsAndReportsTheNextFrameOnce)
{
    const Loaded probe = load(PROBE_APP);
    const auto &api = probe.api;
    OvrinViewControllerRef controller =
        api.view_controller_create(300, 200, makeEngine(api, PROBE_APP, {"a", "b c", "", "d"}));
    ASSERT_NE(controller, nullptr);
    // The probe's entry point records its argv, so the empty string and the one with a space must
    // arrive unchanged and in order.
    EXPECT_EQ(probeReport(probe)["arguments"].toArray(), (QJsonArray{"a", "b c", "", "d"}));

    OvrinEngineRef engine = api.view_controller_get_engine(controller);
    auto *view = static_cast<QWidget *>(api.view_get_native_handle(api.view_controller_get_view(controller)));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->size(), QSize(300, 200));
    // Exactly one child: the root widget that the entry point hands to the app runner.
    ASSERT_EQ(view->children().size(), 1) << "the entry point's root view";

    // Hidden, as in a window that waits for content: the frame is drawn off screen.
    int frames = 0;
    api.engine_set_next_frame_callback(engine, countFrame, &frames);
    api.view_controller_force_redraw(controller);
    EXPECT_EQ(frames, 0) << "not before the frame is drawn";
    // At most ten event-loop turns are allowed for the off-screen frame, stopping as soon as the
    // callback has fired.
    for (int i = 0; i < 10 && frames == 0; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(frames, 1);
    // A second redraw without setting the callback again must not call it, because the callback
    // fires only once.
    api.view_controller_force_redraw(controller);
    QCoreApplication::processEvents();
    EXPECT_EQ(frames, 1) << "once";

    // The fields after the message number are left zero or null. The probe's message delegate
    // answers 0x7fff with 42, and no one handles 0x7ffe, so that call returns false.
    OvrinWindowMessage handled{nullptr, 0x7fff, 0, 0, nullptr};
    OvrinWindowMessage other{nullptr, 0x7ffe, 0, 0, nullptr};
    intptr_t result = 0;
    EXPECT_TRUE(api.view_controller_handle_top_level_message(controller, &handled, &result));
    EXPECT_EQ(result, 42);
    EXPECT_FALSE(api.view_controller_handle_top_level_message(controller, &other, &result));

    // QPointer clears itself when the widget is deleted, which is how the test sees the view
    // destroyed together with the controller.
    QPointer<QWidget> guard(view);
    api.view_controller_destroy(controller);
    EXPECT_TRUE(guard.isNull()) << "the view goes with the engine";
}

TEST(Engine, RegistrarsHandServicesToTheApp)
{
    const Loaded probe = load(PROBE_APP);
    const auto &api = probe.api;
    OvrinViewControllerRef controller = api.view_controller_create(10, 10, makeEngine(api, PROBE_APP, {}));
    ASSERT_NE(controller, nullptr);
    OvrinEngineRef engine = api.view_controller_get_engine(controller);

    // An empty name yields no registrar.
    EXPECT_EQ(api.engine_get_plugin_registrar(engine, ""), nullptr);
    OvrinPluginRegistrar *web = api.engine_get_plugin_registrar(engine, OVRIN_PLUGIN_WEB_VIEW);
    OvrinPluginRegistrar *front = api.engine_get_plugin_registrar(engine, OVRIN_PLUGIN_BRING_TO_FRONT);
    ASSERT_TRUE(web && front);
    EXPECT_EQ(api.engine_get_plugin_registrar(engine, OVRIN_PLUGIN_WEB_VIEW), web) << "one registrar per name";
    // Publishing null for the web view still counts as a registration, as the report's registered
    // list shows.
    web->publish(web, nullptr);
    int frontService = 0; // any object: only its presence is looked at here
    front->publish(front, &frontService);

    QJsonObject report = probeReport(probe);
    EXPECT_EQ(report["registered"].toArray(), (QJsonArray{OVRIN_PLUGIN_WEB_VIEW, OVRIN_PLUGIN_BRING_TO_FRONT}));
    EXPECT_TRUE(report["bringToFront"].toBool());
    // No window-control service was published, so the host services report none.
    EXPECT_FALSE(report["windowControl"].toBool());

    api.view_controller_destroy(controller);
    // Destroying the controller must clear the registrations, read through the same library that
    // is still loaded.
    EXPECT_TRUE(probeReport(probe)["registered"].toArray().isEmpty()) << "forgotten when the engine shuts down";
}

TEST(Engine, WithoutAnEntryPointThereIsNoViewController)
{
    const Loaded noEntry = load(PROBE_APP_NO_ENTRY);
    // A library without the entry point and a path that does not exist must both fail the same
    // way, with one line on stderr. The API table comes from the no-entry library in both cases.
    for (const char *library : {PROBE_APP_NO_ENTRY, "/nonexistent/app.so"}) {
        testing::internal::CaptureStderr();
        OvrinViewControllerRef controller =
            noEntry.api.view_controller_create(10, 10, makeEngine(noEntry.api, library, {"x"}));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to create view controller.\n") << library;
        EXPECT_EQ(controller, nullptr);
    }
}

TEST(Engine, TheAppStartsOnItsBackground)
{
    const Loaded app = load(APP_LIBRARY);
    OvrinViewControllerRef controller = app.api.view_controller_create(64, 48, makeEngine(app.api, APP_LIBRARY, {}));
    ASSERT_NE(controller, nullptr);
    auto *view = static_cast<QWidget *>(app.api.view_get_native_handle(app.api.view_controller_get_view(controller)));
    const QImage frame = view->grab().toImage();
    // Two points near opposite corners must both be the app's background colour, grabbed right
    // after creation without the view being shown.
    EXPECT_EQ(frame.pixel(5, 5), 0xFFF4F1FFu);
    EXPECT_EQ(frame.pixel(60, 44), 0xFFF4F1FFu);
    app.api.view_controller_destroy(controller);
}

// The first frame of a window that waits for content is drawn off screen.
// A narrow window's week page is laid out for its size only then, and what
// it builds for that size must be painted once the window shows.
TEST(Engine, ANarrowWindowsFirstPageIsPaintedOnceShown)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Every home, data and config location the app might read is redirected into the temporary
    // directory. The listed PENDREL_ variables are removed so that none of them steers what the
    // app shows.
    ovrin::test::ScopedEnv env;
    env.set("HOME", home.path().toUtf8())
        .set("APPDATA", home.filePath("appdata").toUtf8())
        .set("XDG_DATA_HOME", home.filePath("xdg").toUtf8())
        .set("XDG_CONFIG_HOME", home.filePath("config").toUtf8())
        .set("PENDREL_DIR", home.filePath("data").toUtf8())
        .unset("PENDREL_PAGE")
        .unset("PENDREL_DATE")
        .unset("PENDREL_LAYER")
        .unset("PENDREL_POPOVER");
    ASSERT_TRUE(QDir().mkpath(home.filePath("appdata/Pendrel")));
    QFile settings(home.filePath("appdata/Pendrel/settings.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // A settings file marked onboarded, with English as its language, written before the app
    // library loads so that its first start reads it.
    settings.write(R"({"onboarded": true, "language": "en"})");
    settings.close();

    const Loaded app = load(APP_LIBRARY);
    OvrinViewControllerRef controller =
        app.api.view_controller_create(560, 860, makeEngine(app.api, APP_LIBRARY, {}));
    ASSERT_NE(controller, nullptr);
    int frames = 0;
    app.api.engine_set_next_frame_callback(app.api.view_controller_get_engine(controller), countFrame, &frames);
    app.api.view_controller_force_redraw(controller);
    for (int i = 0; i < 20 && frames == 0; ++i)
        QCoreApplication::processEvents();
    // The first frame must come while the view is still hidden, as in a window waiting for
    // content.
    ASSERT_EQ(frames, 1);

    auto *view = static_cast<QWidget *>(app.api.view_get_native_handle(app.api.view_controller_get_view(controller)));
    view->show();
    // A fixed twenty turns with no early stop, so layout and painting after the show have time to
    // run.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // Right of the 240 wide sidebar: the week's title, day boxes and card, drawn in ink.
    const QImage shown = view->grab().toImage();
    int ink = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 260; x < shown.width() - 20; ++x)
            ink += shown.pixel(x, y) == 0xFF1E1B2Eu;
    EXPECT_GT(ink, 500) << "the page area shows no page";
    app.api.view_controller_destroy(controller);
}

} // namespace
