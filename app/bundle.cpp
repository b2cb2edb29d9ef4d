// The application's entry point, which the engine calls with the program's
// arguments (UTF-8, without the program name). The app has no options of its
// own, so they are ignored.
#include "platform/engine_api.h"
#include "journal/stats.h"
#include "pages/trends_view.h"
#include "planner/outline_page.h"
#include "planner/year_view.h"
#include "shell/shell_slots.h"
#include "shell/startup.h"
#include "shell/update_dialog.h"
#include "shell/updater.h"
#include "shell/whats_new.h"

#include <memory>

namespace {

// What the other parts of the app put in the shell. A slot left empty shows a
// placeholder.
ovrin::ShellSlots appSlots()
{
    ovrin::ShellSlots parts;
    // The selected day's outline stands where the week page will hold it in its day card.
    parts.pages[ovrin::Screen::week] = [](ovrin::ShellContext &c) { return new ovrin::OutlinePage(c); };
    parts.streak = [](ovrin::Store &store) {
        const ovrin::Streak s = ovrin::streak(store);
        return ovrin::StreakCount{s.best, s.current};
    };
    // The year's statistics outlive the page, so that coming back to it walks
    // no journal until the journal changes.
    auto years = std::make_shared<ovrin::YearStatsCache>();
    parts.pages[ovrin::Screen::year] = [years](ovrin::ShellContext &c) { return new ovrin::YearView(c, *years); };
    parts.pages[ovrin::Screen::trends] = [](ovrin::ShellContext &c) { return new ovrin::TrendsView(c); };
    // The process-wide updater and its dialogs.
    ovrin::Updater &updater = ovrin::Updater::instance();
    parts.updater.start = [&updater](const QString &folder, std::function<void()> showUpdates,
                                     std::function<void()> showWhatsNew) {
        updater.start(folder, std::move(showUpdates), std::move(showWhatsNew));
    };
    parts.updater.notifier = &updater;
    parts.updater.pending = [&updater] { return updater.pending(); };
    parts.updater.showUpdateDialog = [&updater](QWidget *window, std::function<bool()> save) {
        ovrin::showUpdateDialog(window, updater, std::move(save));
    };
    parts.updater.showWhatsNew = [&updater](QWidget *window) { ovrin::showWhatsNew(window, updater); };
    parts.updater.installOnQuit = [&updater] { updater.installOnQuit(); };
    return parts;
}

} // namespace

extern "C" OVRIN_ENGINE_EXPORT void ovrin_main(int argc, const char *const *argv)
{
    (void)argc;
    (void)argv;
    ovrin::startApp(appSlots());
}
