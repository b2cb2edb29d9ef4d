// The application's entry point, which the engine calls with the program's
// arguments (UTF-8, without the program name). The app has no options of its
// own, so they are ignored.
#include "platform/engine_api.h"
#include "journal/stats.h"
#include "planner/week_view.h"
#include "shell/shell_slots.h"
#include "shell/startup.h"

namespace {

// What the other parts of the app put in the shell. A slot left empty shows a
// placeholder.
ovrin::ShellSlots appSlots()
{
    ovrin::ShellSlots parts;
    parts.pages[ovrin::Screen::week] = [](ovrin::ShellContext &c) { return new ovrin::WeekView(c); };
    parts.streak = [](ovrin::Store &store) {
        const ovrin::Streak s = ovrin::streak(store);
        return ovrin::StreakCount{s.best, s.current};
    };
    return parts;
}

} // namespace

extern "C" OVRIN_ENGINE_EXPORT void ovrin_main(int argc, const char *const *argv)
{
    (void)argc;
    (void)argv;
    ovrin::startApp(appSlots());
}
