/*
 * Connects the tray to the shell and keeps one running program per user and data folder. addTray
 * fills the shell's tray slots with closures over one shared holder. setUp makes the Qt facility
 * and the Tray, and every other slot does nothing until it has, so a call made earlier is
 * harmless. The pop-over slot builds a MenubarView whose callbacks go to the same holder.
 * handOverToRunningInstance runs at start: it asks a listening instance to show itself, otherwise
 * takes the journal lock with retries and then listens for later starts.
 */
#include "shell/tray/tray_link.h"

#include "core/clock.h"
#include "journal/store/journal_lock.h"
#include "platform/ui/host_services.h"
#include "shell/quit_question.h"
#include "shell/startup.h"
#include "shell/tray/menubar_view.h"
#include "shell/tray/tray.h"
#include "shell/tray/tray_instance.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

namespace ovrin {

namespace {

// The asset locations beside the executable are tried first, then the source asset folder. When
// none exists the first path is still returned; the read then fails and the facility draws its own
// icon.
QString trayIconPath()
{
    const QString app = QCoreApplication::applicationDirPath();
    const QStringList candidates = {
        app + "/data/quillet_assets/assets/tray/tray-color.png",
        app + "/data/quillet_assets/tray/tray-color.png",
        QStringLiteral(OVRIN_SOURCE_ASSETS "/tray/tray-color.png"),
    };
    for (const QString &c : candidates)
        if (QFileInfo::exists(c))
            return c;
    return candidates.first();
}

void printLine(const QString &line)
{
    // The line goes through qWarning as an argument to %s, so a percent sign in it is printed as
    // it is.
    qWarning("%s", line.toUtf8().constData());
}

// Draws every shown window now; the tray waits for this before it makes the
// window opaque.
void drawFrame(Tray::Done done)
{
    // repaint draws at once, unlike update. The zero-delay timer then calls done only after
    // control has returned to the event loop.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            w->repaint();
    QTimer::singleShot(0, qApp, std::move(done));
}

struct TrayHolder
{
    std::unique_ptr<TrayFacility> facility;
    std::unique_ptr<Tray> tray;
};

} // namespace

void addTray(ShellSlots &parts)
{
    // Every closure below shares this holder, so the facility and the tray live as long as any
    // slot does.
    auto held = std::make_shared<TrayHolder>();
    // Copied now, so a later change to the updater's slot is not seen, which is why the updater's
    // slots must be filled first.
    auto install = parts.updater.installOnQuit;
    parts.tray.setUp = [held, install](ShellContext &c) {
        held->facility = makeQtTrayFacility();
        Tray::Hooks hooks;
        hooks.installOnQuit = install;
        hooks.exit = [](int code) {
            // The window's hiding reaches the display before the program is torn down.
            QGuiApplication::sync();
            QCoreApplication::exit(code);
        };
        hooks.quitUnsaved = [](const StorageFailure &failure) {
            QWidget *window = QApplication::activeWindow();
            return askQuitUnsaved(window && window->isVisible() ? window : nullptr, failure);
        };
        hooks.log = printLine;
        hooks.frame = drawFrame;
        hooks.iconPath = trayIconPath();
        held->tray = std::make_unique<Tray>(c.store, c.nav, *held->facility, hostServices().windowControl(),
                                            Clock::system(), std::move(hooks));
        held->tray->setUp();
    };
    // Wraps a Tray call so that it runs only once setUp has made the tray; before that, and if
    // setUp never runs, the slot does nothing. The slot's arguments are passed on to the call.
    const auto with = [held](auto fn) {
        return [held, fn](auto &&...args) {
            if (held->tray)
                fn(*held->tray, args...);
        };
    };
    parts.tray.open = with([](Tray &t) { t.open(); });
    parts.tray.dismiss = with([](Tray &t, bool blurred) { t.dismiss(blurred); });
    parts.tray.showMain = with([](Tray &t) { t.showMain(); });
    parts.tray.relabel = with([](Tray &t) { t.relabel(); });
    parts.tray.quit = with([](Tray &t) { t.quit(); });
    parts.tray.end = with([](Tray &t) { t.end(); });
    parts.tray.dispose = with([](Tray &t) { t.dispose(); });
    // Before setUp, the default size of 1280x860 is returned.
    parts.tray.normalSize = [held] { return held->tray ? held->tray->normalSize() : Tray::defaultNormalSize; };
    // True only with a tray whose icon is docked right now, which can change while the program
    // runs.
    parts.tray.available = [held] { return held->tray && held->tray->hasIcon(); };

    auto streak = parts.streak;
    parts.popover = [held, streak](ShellContext &c) -> QWidget * {
        MenubarView::Callbacks callbacks;
        callbacks.showMain = [held](Screen s) { if (held->tray) held->tray->showMain(s); };
        callbacks.dismiss = [held](bool blurred) { if (held->tray) held->tray->dismiss(blurred); };
        callbacks.fit = [held](QSizeF size) { if (held->tray) held->tray->fit(size); };
        // Without a streak slot, the view's streak callback is left unset.
        if (streak)
            callbacks.streak = [streak](Store &store) { return streak(store).current; };
        return new MenubarView(c.store, c.settings, std::move(callbacks), Clock::system());
    };
}

bool handOverToRunningInstance()
{
    // USER is tried first and USERNAME second; when both are empty, the name is built from an
    // empty user.
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    // With the canonical folder, the socket name and the lock agree for every spelling of the same
    // path.
    const QString folder = JournalLock::canonicalFolder(dataDir());
    const QString name = TrayInstance::serverName(user, folder);
    const auto heldElsewhere = [&] {
        endStartup(StartupError(StartupError::Kind::openElsewhere, folder, {},
                                QStringLiteral("the journal in %1 is open in another Ovrin that does not answer")
                                    .arg(QDir::toNativeSeparators(folder))
                                    .toStdString()));
    };
    const auto handedOver = [&] {
        // nobody lets this start go on. shown means the first program shows itself and this one
        // ends. silent means a program holds the socket without answering: the journal is reported
        // open elsewhere through endStartup, and this start also schedules its exit.
        const TrayInstance::Reply reply = TrayInstance::askFirstToShow(name);
        if (reply == TrayInstance::Reply::nobody)
            return false;
        if (reply == TrayInstance::Reply::silent)
            heldElsewhere();
        // Ends once the loop runs, before anything of this start is shown.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        return true;
    };
    if (handedOver())
        return true;
    // Held until the process ends, as long as it may write the journal.
    static JournalLock lock(folder);
    // A holder that just started may not listen yet: ask it again before giving up.
    for (int attempt = 0; lock.take(attempt == 0 ? 0 : 500) == JournalLock::Result::heldElsewhere; ++attempt) {
        if (handedOver())
            return true;
        if (attempt == 3)
            heldElsewhere();
    }
    // Parented to the application, it listens for the rest of the run and passes each later start
    // to the handler that the Qt facility registered.
    auto *instance = new TrayInstance(name, qApp);
    instance->onActivated = [] { announceActivation(); };
    return false;
}

} // namespace ovrin
