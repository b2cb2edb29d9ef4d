#pragma once

#include "platform/engine_api.h"
#include "platform/ui/host_services.h"

#include <memory>

namespace ovrin::host {

class HostWindow;

// The program's plug-ins: each registers itself with the engine under its
// registrar name and serves the app for as long as the window lives.
class HostPlugins
{
public:
    explicit HostPlugins(HostWindow &window);
    ~HostPlugins();

    // In the fixed order: web view, file dialogs, analytics core, secure storage,
    // screen information, URL launching, window management, bring-to-front.
    void registerAll(const OvrinEngineApi &api, OvrinEngineRef engine);

    WindowControl &windowControl();

private:
    struct Services;
    std::unique_ptr<Services> services_;
};

} // namespace ovrin::host
