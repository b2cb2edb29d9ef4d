#pragma once

// The engine side of the program/app boundary, on Qt: what the exported engine
// operations run, and what the app's entry point calls.

#include "platform/engine_api.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace ovrin {

// Called by the app's entry point: root becomes the content of the view that is
// being made, and the view owns it. Outside an entry point it does nothing but
// delete root.
void runApp(QWidget *root);

// Sees every top-level window message before the program does; a value means
// handled, with that answer. Kept until removed or the engine shuts down.
using TopLevelMessageDelegate = std::function<std::optional<intptr_t>(const OvrinWindowMessage &)>;
int addTopLevelMessageDelegate(TopLevelMessageDelegate delegate);
void removeTopLevelMessageDelegate(int id);

} // namespace ovrin

// The engine operations, for the exported C functions (app/engine_exports.cpp).
namespace ovrin::engine {
OvrinEngineRef create(const OvrinEngineProperties *properties);
OvrinViewControllerRef createViewController(int32_t width, int32_t height, OvrinEngineRef engine);
OvrinEngineRef engineOf(OvrinViewControllerRef controller);
OvrinViewRef viewOf(OvrinViewControllerRef controller);
void *nativeHandle(OvrinViewRef view);
OvrinPluginRegistrar *registrar(OvrinEngineRef engine, const char *name);
void setNextFrameCallback(OvrinEngineRef engine, OvrinFrameCallback callback, void *userData);
void forceRedraw(OvrinViewControllerRef controller);
bool handleTopLevelMessage(OvrinViewControllerRef controller, const OvrinWindowMessage *message, intptr_t *result);
void reloadSystemFonts(OvrinEngineRef engine);
uint32_t monitorDpi(void *monitor);
void syncOutputStreams();
void destroy(OvrinViewControllerRef controller);
} // namespace ovrin::engine
