/*
 * The boundary between the Ovrin program and the application library.
 *
 * The program owns the process, the top-level window and the message loop; the
 * application library ("data/app.so") draws everything. The library exports the
 * engine operations below by name, and the program resolves them at run time, so
 * neither side links the other. Plain C, so the Win32 program (built with
 * mingw-w64, no Qt) and the Qt program share it.
 *
 * Handles are opaque. Under Qt a view's native handle is its QWidget*, a monitor
 * is a QScreen* and a top-level message carries the QEvent*; on Windows they are
 * the HWND, the HMONITOR and the window procedure's arguments.
 */
#ifndef OVRIN_ENGINE_API_H
#define OVRIN_ENGINE_API_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define OVRIN_ENGINE_EXPORT __declspec(dllexport)
typedef wchar_t OvrinPathChar;
#else
#define OVRIN_ENGINE_EXPORT __attribute__((visibility("default")))
typedef char OvrinPathChar;
#endif

typedef struct OvrinEngine *OvrinEngineRef;
typedef struct OvrinViewController *OvrinViewControllerRef;
typedef struct OvrinView *OvrinViewRef;
typedef struct OvrinPluginRegistrar OvrinPluginRegistrar;

/* What one engine run is made from. Relative paths are resolved against the
 * folder of the running executable. */
typedef struct OvrinEngineProperties {
    const OvrinPathChar *assets_path;
    const OvrinPathChar *icu_data_path;   /* may name a missing file where the system ICU serves */
    const OvrinPathChar *app_library_path;
    const char *entry_point;              /* NULL or "" means OVRIN_DEFAULT_ENTRY_POINT */
    int entry_point_argc;
    const char *const *entry_point_argv;  /* UTF-8, the program name not included */
    int32_t options[4];
    uint8_t flag;
} OvrinEngineProperties;

/* The application's entry point, looked up by name in the application library
 * and called once on the UI thread with the entry-point arguments. */
typedef void (*OvrinEntryPoint)(int argc, const char *const *argv);
#define OVRIN_DEFAULT_ENTRY_POINT "ovrin_main"

/* The engine's line on the error stream when a view controller cannot be made. */
#define OVRIN_VIEW_CONTROLLER_FAILURE "Failed to create view controller.\n"

/* A plug-in registers itself by handing its service to the registrar of its
 * name. The engine owns the registrar; it lives as long as the engine. */
struct OvrinPluginRegistrar {
    const char *name;
    void *engine_data;
    void (*publish)(OvrinPluginRegistrar *self, void *service);
};

/* Registrar names, in the order the program registers them. */
#define OVRIN_PLUGIN_WEB_VIEW "WebViewWindows"
#define OVRIN_PLUGIN_FILE_DIALOGS "FileDialogs"
#define OVRIN_PLUGIN_ANALYTICS_CORE "AnalyticsCore"
#define OVRIN_PLUGIN_SECURE_STORAGE "SecureStorage"
#define OVRIN_PLUGIN_SCREEN_INFO "ScreenInfo"
#define OVRIN_PLUGIN_URL_LAUNCHER "UrlLauncher"
#define OVRIN_PLUGIN_WINDOW_MANAGER "WindowManager"
#define OVRIN_PLUGIN_BRING_TO_FRONT "BringToFront"

/* One top-level window message. The program passes the system's request to
 * end it (a signal) the same way: QEvent::Quit under Qt. The app then quits as
 * its own quit does, saving first; a request nobody handles ends the program. */
typedef struct OvrinWindowMessage {
    void *window;      /* HWND, or the top-level QWidget* */
    uint32_t message;  /* WM_*, or QEvent::Type */
    uintptr_t wparam;
    intptr_t lparam;
    void *event;       /* the QEvent* under Qt, NULL on Windows */
} OvrinWindowMessage;

typedef void (*OvrinFrameCallback)(void *user_data);

/* 1. An engine for a project; the properties are copied. NULL on failure. */
OVRIN_ENGINE_EXPORT OvrinEngineRef ovrin_engine_create(const OvrinEngineProperties *properties);
/* 2. Starts the engine's application in a view of width x height (physical
 * pixels on Windows, device-independent under Qt). Takes the engine; on failure
 * writes OVRIN_VIEW_CONTROLLER_FAILURE to stderr, releases the engine and
 * returns NULL. */
OVRIN_ENGINE_EXPORT OvrinViewControllerRef ovrin_view_controller_create(int32_t width, int32_t height,
                                                                        OvrinEngineRef engine);
OVRIN_ENGINE_EXPORT OvrinEngineRef ovrin_view_controller_get_engine(OvrinViewControllerRef controller);
OVRIN_ENGINE_EXPORT OvrinViewRef ovrin_view_controller_get_view(OvrinViewControllerRef controller);
/* 3. */
OVRIN_ENGINE_EXPORT void *ovrin_view_get_native_handle(OvrinViewRef view);
/* 4. The engine keeps the registrar; NULL for a NULL or empty name. */
OVRIN_ENGINE_EXPORT OvrinPluginRegistrar *ovrin_engine_get_plugin_registrar(OvrinEngineRef engine,
                                                                            const char *name);
/* 5. Runs once, on the UI thread, after the next frame is drawn. */
OVRIN_ENGINE_EXPORT void ovrin_engine_set_next_frame_callback(OvrinEngineRef engine, OvrinFrameCallback callback,
                                                              void *user_data);
/* 6. */
OVRIN_ENGINE_EXPORT void ovrin_view_controller_force_redraw(OvrinViewControllerRef controller);
/* 7. True when the engine handled the message; *result then holds its answer. */
OVRIN_ENGINE_EXPORT bool ovrin_view_controller_handle_top_level_message(OvrinViewControllerRef controller,
                                                                        const OvrinWindowMessage *message,
                                                                        intptr_t *result);
/* 8. */
OVRIN_ENGINE_EXPORT void ovrin_engine_reload_system_fonts(OvrinEngineRef engine);
/* 9. NULL means the primary monitor. */
OVRIN_ENGINE_EXPORT uint32_t ovrin_get_dpi_for_monitor(void *monitor);
/* 10. */
OVRIN_ENGINE_EXPORT void ovrin_engine_sync_output_streams(void);
/* 11. Destroys the view and shuts the engine down. */
OVRIN_ENGINE_EXPORT void ovrin_view_controller_destroy(OvrinViewControllerRef controller);

/* The operations as the program holds them after resolving them by name. */
typedef struct OvrinEngineApi {
    OvrinEngineRef (*engine_create)(const OvrinEngineProperties *);
    OvrinViewControllerRef (*view_controller_create)(int32_t, int32_t, OvrinEngineRef);
    OvrinEngineRef (*view_controller_get_engine)(OvrinViewControllerRef);
    OvrinViewRef (*view_controller_get_view)(OvrinViewControllerRef);
    void *(*view_get_native_handle)(OvrinViewRef);
    OvrinPluginRegistrar *(*engine_get_plugin_registrar)(OvrinEngineRef, const char *);
    void (*engine_set_next_frame_callback)(OvrinEngineRef, OvrinFrameCallback, void *);
    void (*view_controller_force_redraw)(OvrinViewControllerRef);
    bool (*view_controller_handle_top_level_message)(OvrinViewControllerRef, const OvrinWindowMessage *,
                                                     intptr_t *);
    void (*engine_reload_system_fonts)(OvrinEngineRef);
    uint32_t (*get_dpi_for_monitor)(void *);
    void (*engine_sync_output_streams)(void);
    void (*view_controller_destroy)(OvrinViewControllerRef);
} OvrinEngineApi;

typedef void *(*OvrinSymbolLookup)(void *library, const char *name);

/* Fills api from a loaded library; false when any operation is missing. */
static inline bool ovrin_engine_api_resolve(OvrinEngineApi *api, OvrinSymbolLookup lookup, void *library)
{
    static const char *const names[] = {
        "ovrin_engine_create",
        "ovrin_view_controller_create",
        "ovrin_view_controller_get_engine",
        "ovrin_view_controller_get_view",
        "ovrin_view_get_native_handle",
        "ovrin_engine_get_plugin_registrar",
        "ovrin_engine_set_next_frame_callback",
        "ovrin_view_controller_force_redraw",
        "ovrin_view_controller_handle_top_level_message",
        "ovrin_engine_reload_system_fonts",
        "ovrin_get_dpi_for_monitor",
        "ovrin_engine_sync_output_streams",
        "ovrin_view_controller_destroy",
    };
    void *found[sizeof names / sizeof names[0]];
    size_t i;
    for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
        found[i] = lookup(library, names[i]);
        if (!found[i])
            return false;
    }
    /* The struct is laid out as the list: a run of same-sized function pointers. */
    typedef char size_matches[sizeof(OvrinEngineApi) == sizeof found ? 1 : -1];
    (void)sizeof(size_matches);
    memcpy(api, found, sizeof found);
    return true;
}

#ifdef __cplusplus
}
#endif

#endif
