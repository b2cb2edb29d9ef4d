#pragma once

#include "journal/settings/settings.h"
#include "journal/store/file_failure.h"
#include "journal/store/storage_failure.h"
#include "journal/store/store.h"
#include "journal/sync/network_reach.h"
#include "journal/sync/sync.h"
#include "shell/nav.h"
#include "shell/shell_slots.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <stdexcept>

namespace ovrin {

class App;
class Clock;
class ScreenInfo;
class WindowControl;
struct Display;

// A start-up that cannot go on: what() is the one line printed before the process
// ends; title() and text() are what the dialog says, in the current language.
class StartupError : public std::runtime_error
{
public:
    enum class Kind {
        cannotOpen,   // the journal file at `path` could not be opened, for `failure`
        openElsewhere // another Ovrin holds the journal in the folder `path` and does not answer
    };

    StartupError(Kind kind, const QString &path, StorageFailure failure, const std::string &line);

    QString title() const;
    QString text() const;

    Kind kind;
    QString path;
    StorageFailure failure;
    // A file where a folder on the way to `path` should be: said in place of
    // the database's reason, which only knows that the file could not be opened.
    std::optional<FileFailure> blocked;
};

// PENDREL_DIR when set and not empty, else "Ovrin" under the app-data folder.
QString dataDir();
// The legacy markdown journal; may fill it from its older folder once.
QString journalDir();
// "Ovrin on " and the host name without one trailing ".local".
QString deviceName(const QString &hostName);
// A window of `size` centred on the display under the pointer (the primary
// display when none holds it), kept within that display's visible area.
QRect startBounds(const QList<Display> &displays, const Display &primary, QPoint pointer, QSize size);

// The window's least size: 900 × 600, within the visible area of the display
// that holds the middle of `bounds` (the primary one when none does).
QSize windowMinimum(const ScreenInfo *screens, const QRect &bounds);

// The start-up's window options, in order: no system caption, out of full screen
// and maximised state, 1280 × 860 centred, at least 900 × 600 as far as the
// display shows it, the app's background.
void applyWindowOptions(WindowControl &window, const ScreenInfo *screens);

// The process's long-lived services, made once by the start-up.
struct Services
{
    std::unique_ptr<Nav> nav;
    std::unique_ptr<Store> store;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<NetworkReach> network; // outlives the Sync that watches it
    std::unique_ptr<Sync> syncService;
    SyncLink sync;
    QString syncAccount; // the credential account of the sync token
    QString device;      // the device name sync reports
};

// The start-up error for a journal that cannot be opened or read.
StartupError journalUnopened(const std::exception &e);

// Opens the data folder, the journal and the settings and makes and starts
// the sync service. Throws StartupError when the journal cannot be opened.
void openServices(Services &services);

// The app's root view: it owns the services and the App, which it puts in
// once the start-up has run.
class RootView : public QWidget
{
public:
    RootView();
    ~RootView() override;

    // The start-up after the program registered its services; throws
    // StartupError when it cannot go on.
    void start(ShellSlots parts, Clock &clock);

    App *app() const { return root; }
    Services &services() { return held; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    Services held;
    App *root = nullptr;
};

// Prints the failure and says it in a dialog, in the language of the settings
// (their file is read afresh: the start-up may not have got that far).
void reportStartupFailure(const StartupError &error);
// reportStartupFailure, then ends the process with 1. Nothing is open that
// needs closing, and the program's own exit path would report success.
[[noreturn]] void endStartup(const StartupError &error);

// The entry point's body: runs the start-up in order and the app in the view;
// a start-up that cannot go on says why and ends the process with 1.
void startApp(ShellSlots parts);

} // namespace ovrin
