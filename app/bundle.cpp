// The application's entry point, which the engine calls with the program's
// arguments (UTF-8, without the program name). The app has no options of its
// own, so they are ignored.
#include "app_slots.h"
#include "platform/engine_api.h"
#include "shell/startup.h"
#include "shell/tray/tray_link.h"

extern "C" OVRIN_ENGINE_EXPORT void ovrin_main(int argc, const char *const *argv)
{
    (void)argc;
    (void)argv;
    if (ovrin::handOverToRunningInstance())
        return;
    ovrin::startApp(ovrin::appSlots());
}
