// What the other parts of the app put in the shell: every page, the chat
// panel and its button, onboarding, the settings page, the updater and the
// tray. The entry point runs the shell with these; the journey tests build
// the same shell over a journal of their own.
#include "app_slots.h"

#include "assistant/chat.h"
#include "assistant/ui/chat_button.h"
#include "assistant/ui/chat_panel.h"
#include "journal/store/stats.h"
#include "l10n/l10n.h"
#include "pages/food/food_view.h"
#include "pages/training/training_view.h"
#include "pages/trends/trends_view.h"
#include "planner/month/month_model.h"
#include "planner/month/month_view.h"
#include "planner/week/week_view.h"
#include "planner/year/year_view.h"
#include "settings/onboarding/onboarding.h"
#include "settings/settings_page.h"
#include "shell/shell_slots.h"
#include "shell/startup.h"
#include "shell/tray/tray_link.h"
#include "shell/updater/update_dialog.h"
#include "shell/updater/updater.h"
#include "shell/updater/whats_new.h"

#include <QPointer>
#include <memory>

ovrin::ShellSlots ovrin::appSlots()
{
    ovrin::ShellSlots parts;
    parts.pages[ovrin::Screen::week] = [](ovrin::ShellContext &c) { return new ovrin::WeekView(c); };
    parts.streak = [](ovrin::Store &store) {
        const ovrin::Streak s = ovrin::streak(store);
        return ovrin::StreakCount{s.best, s.current};
    };
    // The year's statistics outlive the page, so that coming back to it walks
    // no journal until the journal changes.
    auto years = std::make_shared<ovrin::YearStatsCache>();
    parts.pages[ovrin::Screen::year] = [years](ovrin::ShellContext &c) { return new ovrin::YearView(c, *years); };
    // Parsed days outlive the month page, so that coming back to a month
    // parses only the days whose text changed.
    auto days = std::make_shared<ovrin::DayParseCache>();
    parts.pages[ovrin::Screen::month] = [days](ovrin::ShellContext &c) { return new ovrin::MonthView(c, *days); };
    parts.pages[ovrin::Screen::training] = [](ovrin::ShellContext &c) { return new ovrin::TrainingView(c); };
    parts.pages[ovrin::Screen::food] = [](ovrin::ShellContext &c) { return new ovrin::FoodView(c); };
    parts.pages[ovrin::Screen::trends] = [](ovrin::ShellContext &c) { return new ovrin::TrendsView(c); };
    // The chat panel makes the one Chat when the shell first asks for it and owns it.
    parts.chatPanel = [](ovrin::ShellContext &c, std::function<void()> close) -> ovrin::ChatPanelView * {
        auto *chat = new ovrin::Chat(
            c.store, c.settings, [&nav = c.nav] { return std::pair{nav.date(), nav.screen()}; },
            [&sync = c.sync] { sync.runNow(); }, c.nav.clock());
        return new ovrin::ChatPanel(std::unique_ptr<ovrin::Chat>(chat), std::move(close), false, c.nav.clock());
    };
    parts.chatButton = [](ovrin::ShellContext &c, std::function<void()> onTap, int height,
                          const QString &label) -> QWidget * {
        auto *button = new ovrin::ChatButton(c.settings, std::move(onTap), label);
        button->setBoxHeight(height);
        button->setRadius(height / 2.0);
        button->setLabelSource([] { return ovrin::l10n().appAskOvrin(); });
        return button;
    };
    // The first-run flow, over the app's analytics, samples, photos and sign-in.
    parts.onboarding = [](ovrin::ShellContext &c, std::function<void(bool)> done) -> QWidget * {
        auto view = std::make_shared<QPointer<QWidget>>();
        auto *onboarding = new ovrin::Onboarding(
            c.settings,
            ovrin::appOnboardingServices(c.settings, c.store, c.sync.sync, c.nav.clock(),
                                         [view]() -> QWidget * { return *view; }),
            std::move(done), c.sync.sync);
        *view = onboarding;
        return onboarding;
    };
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
    // The settings page, with the updater's links for its footer.
    parts.pages[ovrin::Screen::settings] = [&updater](ovrin::ShellContext &c) -> ovrin::Page * {
        ovrin::FooterLinks footer{
            .enabled = [&updater] { return updater.enabled(); },
            .pending = [&updater] { return updater.pending(); },
            .offered = [&updater] { return updater.version().value_or(QString()); },
            .notifier = &updater,
            .showUpdates = [&updater, &store = c.store](QWidget *window) {
                ovrin::showUpdateDialog(window, updater, [&store] {
                    try {
                        store.save();
                        return true;
                    } catch (const std::exception &e) {
                        qWarning("journal: %s", e.what());
                        return false;
                    }
                });
            },
            .showWhatsNew = [&updater](QWidget *window) { ovrin::showWhatsNew(window, updater); },
        };
        return new ovrin::SettingsPage(c, ovrin::systemSettingsLinks(std::move(footer)));
    };
    // The tray icon, its pop-over and the pop-over's view of today.
    ovrin::addTray(parts);
    return parts;
}

