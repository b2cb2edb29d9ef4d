#pragma once

// What the main window hosts from other parts of the app: the pages, the chat
// panel and its sidebar button, the onboarding flow and the pop-over view, plus
// the calls it makes into sync, the tray and the updater. The entry point fills
// a ShellSlots; anything left empty shows a plain placeholder or does nothing.

#include "shell/nav.h"

#include <QSize>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

namespace ovrin {

class Notifier;
class Settings;
class Store;
class Sync; // the sync service; null until it is part of the app

// The sync calls the shell and its pages make.
struct SyncLink
{
    Sync *sync = nullptr;
    std::function<void()> soon;      // Sync.soon
    std::function<void()> now;       // Sync.now
    std::function<bool()> signedIn;  // Sync holds a token

    void runSoon() const { if (soon) soon(); }
    void runNow() const { if (now) now(); }
};

// The process's long-lived services, as every page receives them.
struct ShellContext
{
    Store &store;
    Settings &settings;
    Nav &nav;
    SyncLink &sync;
};

// A page of the page area. Made when its screen is shown, dropped when another
// is; rebuild() runs whenever the Store, the Nav or the Settings notifies while
// it is shown. Texts are re-read on QEvent::LanguageChange. The page is laid
// out at least as tall as its size hint (or its height for the view's width).
class Page : public QWidget
{
public:
    using QWidget::QWidget;
    virtual void rebuild() {}
};

// The chat panel: told when it opens (to focus its input) and closes.
class ChatPanelView : public QWidget
{
public:
    using QWidget::QWidget;
    virtual void setOpen(bool open) { (void)open; }
};

// The tray's side of the window; the tray fills these in.
struct TrayLink
{
    std::function<void(ShellContext &)> setUp;  // makes the icon over the app's services
    std::function<void()> open;                 // show the pop-over (after the first frame in pop-over mode)
    std::function<void(bool blurred)> dismiss;
    std::function<void()> showMain;             // leave pop-over mode
    std::function<void()> relabel;              // the menu's texts after a language change
    std::function<void()> quit;                 // save, then end the process (asks when saving fails)
    std::function<void()> end;                  // the system's request: save what can be, end without asking
    std::function<void()> dispose;
    std::function<QSize()> normalSize;          // the saved normal window size
    std::function<bool()> available;            // the desktop shows the icon
};

// The updater's side: started with the folder of "settings.json" and the two
// hooks that bring the window forward for its dialogs.
struct UpdaterLink
{
    std::function<void(const QString &folder, std::function<void()> showUpdates, std::function<void()> showWhatsNew)>
        start;
    Notifier *notifier = nullptr;         // the updater's change notifier
    std::function<bool()> pending;        // an update waits: the settings entry's dot
    // Opens the update dialog, or the release notes, over the window. save
    // writes the journal before the installer restarts the app; false means
    // it failed (and was reported), so the restart must not go ahead.
    std::function<void(QWidget *window, std::function<bool()> save)> showUpdateDialog;
    std::function<void(QWidget *window)> showWhatsNew;
    // Starts a downloaded update without restarting the app; quitting calls it
    // once the journal is saved.
    std::function<void()> installOnQuit;
};

struct StreakCount
{
    int best = 0;
    int current = 0;
};

struct ShellSlots
{
    using PageMaker = std::function<Page *(ShellContext &)>;
    // The chat panel; close runs the shell's chat toggle.
    using ChatPanelMaker = std::function<ChatPanelView *(ShellContext &, std::function<void()> close)>;
    // The sidebar's chat button, `height` high, with the label's text.
    using ChatButtonMaker =
        std::function<QWidget *(ShellContext &, std::function<void()> onTap, int height, const QString &label)>;
    // The first-run flow; it sets Settings.onboarded, saves, then calls done with
    // whether the user chose an AI provider of their own.
    using OnboardingMaker = std::function<QWidget *(ShellContext &, std::function<void(bool ownAi)> done)>;
    // The pop-over's view of today.
    using PopoverMaker = std::function<QWidget *(ShellContext &)>;

    using PageMakerMap = std::map<Screen, PageMaker>;
    PageMakerMap pages;
    ChatPanelMaker chatPanel;
    ChatButtonMaker chatButton;
    OnboardingMaker onboarding;
    PopoverMaker popover;
    // The training streak of the sidebar's card.
    std::function<StreakCount(Store &)> streak;
    TrayLink tray;
    UpdaterLink updater;
};

} // namespace ovrin
