// The engine operations the Ovrin program resolves by name in data/app.so.
#include "platform/ui/engine.h"

extern "C" {

// Each export in this block forwards its arguments unchanged to the matching ovrin::engine
// function and returns its result; C linkage keeps the exported names unmangled.
OvrinEngineRef ovrin_engine_create(const OvrinEngineProperties *properties)
{
    return ovrin::engine::create(properties);
}

OvrinViewControllerRef ovrin_view_controller_create(int32_t width, int32_t height, OvrinEngineRef engine)
{
    return ovrin::engine::createViewController(width, height, engine);
}

OvrinEngineRef ovrin_view_controller_get_engine(OvrinViewControllerRef controller)
{
    return ovrin::engine::engineOf(controller);
}

OvrinViewRef ovrin_view_controller_get_view(OvrinViewControllerRef controller)
{
    return ovrin::engine::viewOf(controller);
}

void *ovrin_view_get_native_handle(OvrinViewRef view)
{
    return ovrin::engine::nativeHandle(view);
}

OvrinPluginRegistrar *ovrin_engine_get_plugin_registrar(OvrinEngineRef engine, const char *name)
{
    return ovrin::engine::registrar(engine, name);
}

// The callback and user_data travel together to setNextFrameCallback; nothing in this layer stores
// either.
void ovrin_engine_set_next_frame_callback(OvrinEngineRef engine, OvrinFrameCallback callback, void *user_data)
{
    ovrin::engine::setNextFrameCallback(engine, callback, user_data);
}

void ovrin_view_controller_force_redraw(OvrinViewControllerRef controller)
{
    ovrin::engine::forceRedraw(controller);
}

// The returned bool and the value written through result both come straight from
// handleTopLevelMessage.
bool ovrin_view_controller_handle_top_level_message(OvrinViewControllerRef controller,
                                                    const OvrinWindowMessage *message, intptr_t *result)
{
    return ovrin::engine::handleTopLevelMessage(controller, message, result);
}

void ovrin_engine_reload_system_fonts(OvrinEngineRef engine)
{
    ovrin::engine::reloadSystemFonts(engine);
}

// The monitor arrives as an untyped pointer and is handed on as is; the DPI figure comes from
// monitorDpi.
uint32_t ovrin_get_dpi_for_monitor(void *monitor)
{
    return ovrin::engine::monitorDpi(monitor);
}

void ovrin_engine_sync_output_streams(void)
{
    ovrin::engine::syncOutputStreams();
}

// Counterpart of ovrin_view_controller_create, passing the controller reference on to
// engine::destroy.
void ovrin_view_controller_destroy(OvrinViewControllerRef controller)
{
    ovrin::engine::destroy(controller);
}

} // extern "C"
