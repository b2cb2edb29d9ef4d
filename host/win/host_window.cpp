/*
 * Hosts the engine inside a Win32 top-level window. The constructor loads the engine library
 * before any window exists. OnWindowCreated builds the engine and its view controller at the
 * client size, registers the plug-ins, parents the engine's view into the window and shows the
 * window from the engine's next-frame callback. HandleMessage lets the engine see every top-level
 * message first. The view controller is destroyed on window destruction, on re-creation or in the
 * destructor, and each of these paths clears view_controller_.
 */
#include "host_window.h"

#include "engine.h"

#include <cstdio>

// Each path is a fixed name joined under folder with a backslash: folder data gives data\app.so.
EngineProject::EngineProject(const std::wstring &folder)
    : assets_path(folder + L"\\quillet_assets"), icu_data_path(folder + L"\\icudtl.dat"),
      app_library_path(folder + L"\\app.so")
{
}

HostWindow::HostWindow(const EngineProject &project) : project_(project)
{
    // The window is sized by the engine's DPI of its monitor, so the engine
    // comes first.
    LoadEngine(project_.app_library_path);
}

HostWindow::~HostWindow()
{
    // By the time Win32Window's destructor runs DestroyTopLevel, this class's OnWindowDestroyed
    // override is no longer the one called, so a controller still alive here is destroyed here.
    if (view_controller_) {
        if (const OvrinEngineApi *engine = LoadedEngine())
            engine->view_controller_destroy(view_controller_);
        view_controller_ = nullptr;
    }
}

bool HostWindow::OnWindowCreated()
{
    if (!Win32Window::OnWindowCreated())
        return false;

    const RECT frame = ClientRect();
    const OvrinEngineApi *engine = LoadedEngine();
    // Returning false makes CreateTopLevel fail, and main then exits with EXIT_FAILURE.
    if (!engine) {
        // Without the library there is no engine layer to say it.
        std::fputs(OVRIN_VIEW_CONTROLLER_FAILURE, stderr);
        std::fflush(stderr);
        return false;
    }
    // A repeated creation replaces the old controller.
    if (view_controller_) {
        engine->view_controller_destroy(view_controller_);
        view_controller_ = nullptr;
    }

    // argv points into project_'s strings, which outlive the call, and ends with a null entry;
    // argc counts only the real arguments.
    std::vector<const char *> argv;
    for (const auto &argument : project_.entry_point_arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    OvrinEngineProperties properties{};
    properties.assets_path = project_.assets_path.c_str();
    properties.icu_data_path = project_.icu_data_path.c_str();
    properties.app_library_path = project_.app_library_path.c_str();
    properties.entry_point = project_.entry_point.c_str();
    properties.entry_point_argc = static_cast<int>(project_.entry_point_arguments.size());
    properties.entry_point_argv = argv.data();
    for (int i = 0; i < 4; ++i)
        properties.options[i] = project_.options[i];
    properties.flag = project_.flag;

    view_controller_ = engine->view_controller_create(frame.right - frame.left, frame.bottom - frame.top,
                                                      engine->engine_create(&properties));
    if (!view_controller_)
        return false;
    OvrinEngineRef controller_engine = engine->view_controller_get_engine(view_controller_);
    OvrinViewRef view = engine->view_controller_get_view(view_controller_);
    if (!controller_engine || !view)
        return false;

    RegisterNativePlugins(controller_engine);
    AttachChildView(static_cast<HWND>(engine->view_get_native_handle(view)));
    // The window was created hidden and is shown only when the engine presents a frame; this
    // object rides along as the callback's user data.
    engine->engine_set_next_frame_callback(
        controller_engine, [](void *window) { static_cast<HostWindow *>(window)->ShowNormal(); }, this);
    // A frame is pending even when the engine drew its first one before the callback was set.
    engine->view_controller_force_redraw(view_controller_);
    return true;
}

void HostWindow::OnWindowDestroyed()
{
    if (view_controller_) {
        OvrinViewControllerRef controller = view_controller_;
        // Cleared before the destroy call, so messages arriving meanwhile see no controller and
        // are not forwarded to it.
        view_controller_ = nullptr;
        LoadedEngine()->view_controller_destroy(controller);
    }
    Win32Window::OnWindowDestroyed();
}

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    // When the engine reports a message handled, its result goes back to Windows and the base
    // handling is skipped.
    if (view_controller_) {
        const OvrinWindowMessage offered{window, message, wparam, lparam, nullptr};
        intptr_t result = 0;
        if (LoadedEngine()->view_controller_handle_top_level_message(view_controller_, &offered, &result))
            return result;
    }
    // After a font change the engine reloads the system fonts, then the base class handles the
    // message.
    if (message == WM_FONTCHANGE && view_controller_)
        LoadedEngine()->engine_reload_system_fonts(LoadedEngine()->view_controller_get_engine(view_controller_));
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

void HostWindow::RegisterNativePlugins(OvrinEngineRef engine)
{
    // The plug-in libraries are outside the program: each place registers under
    // its name, and a library that serves it publishes its service there.
    static const char *const plugins[] = {
        OVRIN_PLUGIN_WEB_VIEW,    OVRIN_PLUGIN_FILE_DIALOGS,  OVRIN_PLUGIN_ANALYTICS_CORE,
        OVRIN_PLUGIN_SECURE_STORAGE, OVRIN_PLUGIN_SCREEN_INFO, OVRIN_PLUGIN_URL_LAUNCHER,
        OVRIN_PLUGIN_WINDOW_MANAGER, OVRIN_PLUGIN_BRING_TO_FRONT,
    };
    // Names the engine has no registrar for are skipped; each found registrar gets publish with a
    // null service.
    for (const char *name : plugins) {
        if (OvrinPluginRegistrar *registrar = LoadedEngine()->engine_get_plugin_registrar(engine, name))
            registrar->publish(registrar, nullptr);
    }
}
