/*
 * Keeps one process-wide HostServices that fills up as plug-ins register. publish records every
 * registrar name, and for the five names with a service type it casts the opaque pointer to that
 * interface. clear resets everything to the empty default.
 */
#include "platform/ui/host_services.h"

#include "platform/engine_api.h"

namespace ovrin {

void HostServices::publish(std::string_view registrarName, void *service)
{
    registered_.append(QString::fromUtf8(registrarName.data(), qsizetype(registrarName.size())));
    // A repeated name is appended to registered_ again and replaces the earlier pointer.
    if (registrarName == OVRIN_PLUGIN_WINDOW_MANAGER)
        windowControl_ = static_cast<WindowControl *>(service);
    else if (registrarName == OVRIN_PLUGIN_FILE_DIALOGS)
        fileDialogs_ = static_cast<FileDialogs *>(service);
    else if (registrarName == OVRIN_PLUGIN_SCREEN_INFO)
        screenInfo_ = static_cast<ScreenInfo *>(service);
    else if (registrarName == OVRIN_PLUGIN_URL_LAUNCHER)
        urlLauncher_ = static_cast<UrlLauncher *>(service);
    else if (registrarName == OVRIN_PLUGIN_BRING_TO_FRONT)
        bringToFront_ = static_cast<BringToFront *>(service);
}

void HostServices::clear()
{
    *this = HostServices();
}

HostServices &hostServices()
{
    static HostServices services;
    return services;
}

} // namespace ovrin
