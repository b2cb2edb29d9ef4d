#include "shell/startup.h"

#include "core/clock.h"
#include "journal/sample/demo.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "journal/sync/analytics.h"
#include "journal/sync/sync.h"
#include "journal/sync/sync_account.h"
#include "journal/transfer/import.h"
#include "kit/accessibility.h"
#include "kit/text/i18n.h"
#include "kit/text/text_style.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "platform/ui/engine.h"
#include "platform/ui/host_services.h"
#include "platform/ui/message_boxes.h"
#include "shell/caption_bar.h"
#include "shell/main_window.h"
#include "shell/nav.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QSysInfo>
#include <QTimer>
#include <cstdlib>

namespace ovrin {

namespace {

constexpr QSize startSize(1280, 860);
constexpr QSize minimumSize(900, 600);

} // namespace

StartupError::StartupError(Kind k, const QString &p, StorageFailure f, const std::string &line)
    : std::runtime_error(line), kind(k), path(p), failure(std::move(f))
{
}

QString StartupError::title() const
{
    return kind == Kind::cannotOpen ? l10n().appOpenFailedTitle() : l10n().appOpenElsewhereTitle();
}

QString StartupError::text() const
{
    const QString shown = QDir::toNativeSeparators(path);
    if (kind != Kind::cannotOpen)
        return l10n().appOpenElsewhereText(shown);
    return l10n().appOpenFailedText(shown, blocked ? blocked->cause() : failure.cause());
}

void reportStartupFailure(const StartupError &error)
{
    qWarning("Ovrin cannot start: %s", error.what());
    // Reading the settings file never fails: a broken one gives the defaults.
    useLanguage(resolveLanguage(Settings::load()->language));
    messageBoxes().error(nullptr, error.title(), error.text());
}

void endStartup(const StartupError &error)
{
    reportStartupFailure(error);
    std::_Exit(1);
}

QString dataDir()
{
    const QString dir = qEnvironmentVariable("PENDREL_DIR");
    return dir.isEmpty() ? appSupportDir(QStringLiteral("Ovrin")) : dir;
}

QString journalDir()
{
    return legacyJournalDir();
}

QString deviceName(const QString &hostName)
{
    QString name = hostName;
    if (name.endsWith(QLatin1String(".local")))
        name.chop(6);
    return l10n().syncDeviceName(name);
}

QRect startBounds(const QList<Display> &displays, const Display &primary, QPoint pointer, QSize size)
{
    Display target = primary;
    for (const Display &d : displays) {
        if (d.bounds.contains(pointer)) {
            target = d;
            break;
        }
    }
    const QRect area = target.workArea.isValid() ? target.workArea : target.bounds;
    if (!area.isValid())
        return QRect(QPoint(0, 0), size);
    // On a screen smaller than the window, the window fits it rather than
    // hiding its lower part (the window's minimum still holds).
    size = size.boundedTo(area.size());
    QPoint origin(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
    origin.setX(std::max(origin.x(), area.x()));
    origin.setY(std::max(origin.y(), area.y()));
    return QRect(origin, size);
}

QSize windowMinimum(const ScreenInfo *screens, const QRect &bounds)
{
    if (!screens)
        return minimumSize;
    Display on = screens->primaryDisplay();
    for (const Display &d : screens->displays()) {
        if (d.bounds.contains(bounds.center())) {
            on = d;
            break;
        }
    }
    const QRect area = on.workArea.isValid() ? on.workArea : on.bounds;
    // A display smaller than the minimum in logical pixels (a small one, or
    // one at a large scale) keeps the whole window on it: the pages scroll,
    // the window never runs off the screen.
    return area.isValid() ? minimumSize.boundedTo(area.size()) : minimumSize;
}

void applyWindowOptions(WindowControl &window, const ScreenInfo *screens)
{
    window.setTitleBarHidden(true);
    // The window service reports neither full screen nor a minimised state; the
    // program's freshly made window is in neither, so only maximised is undone.
    if (window.isMaximized())
        window.unmaximize();
    QRect bounds(window.bounds().topLeft(), startSize);
    if (screens)
        bounds = startBounds(screens->displays(), screens->primaryDisplay(), screens->cursorPosition(), startSize);
    window.setBounds(bounds);
    window.setMinimumSize(windowMinimum(screens, bounds));
    window.setBackgroundColor(palette::paper);
}

StartupError journalUnopened(const std::exception &e)
{
    const QString data = dataDir();
    const QString file = QDir(data).filePath(QStringLiteral("ovrin.db"));
    StartupError error(StartupError::Kind::cannotOpen, file, StorageFailure::of(e),
                       QStringLiteral("cannot open the journal in %1 (%2)")
                           .arg(QDir::toNativeSeparators(data), QString::fromUtf8(e.what()))
                           .toStdString());
    if (std::optional<FileFailure> in = FileFailure::blocking(file); in && in->kind == FileFailure::Kind::notAFolder)
        error.blocked = in;
    return error;
}

void openServices(Services &s)
{
    const QString data = dataDir();
    const QString journal = journalDir();
    try {
        // A failed import is logged by the store, which leaves it unrecorded so the
        // next start tries again; the journal opens without it.
        s.store = std::make_unique<Store>(data, journal,
                                          [](Store &store, const QString &dir) { importMarkdown(store, dir); });
    } catch (const std::exception &e) {
        throw journalUnopened(e);
    }

    s.settings = Settings::load();
    s.settings->attach(*s.store);
    Demo::follow(*s.store);
    QObject::connect(s.store.get(), &Notifier::changed, s.settings.get(), [settings = s.settings.get()] {
        settings->readSynced();
    });

    s.syncAccount = syncTokenAccount();
    s.device = deviceName(QSysInfo::machineHostName());
    const QString account = s.syncAccount;
    const QString service = QStringLiteral("Ovrin");
    Settings *settings = s.settings.get();
    // The token is read after the start, off the window's thread: a keyring
    // that asks for its password holds neither the start nor the window.
    s.syncService = std::make_unique<Sync>(
        s.device, Sync::TokenReader{}, [settings] { return settings->serviceUrl; }, *s.store,
        [account, service](const QString &token) { keychainSet(account, token, service); });
    Sync *sync = s.syncService.get();
    const QString host = QSysInfo::machineHostName();
    sync->account().setDeviceName([host] { return deviceName(host); });
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Sign-in happens in the browser. Here the account's own opener runs
    // xdg-open and hears when no browser starts; the desktop's service only
    // says that xdg-open was launched.
#else
    // Sign-in happens in the browser: the host's opener when it registered one.
    sync->account().setBrowserOpener([](const QUrl &url, const std::function<void()> &failed) {
        UrlLauncher *launcher = hostServices().urlLauncher();
        if (!(launcher ? launcher->open(url) : QDesktopServices::openUrl(url)))
            QMetaObject::invokeMethod(QCoreApplication::instance(), failed, Qt::QueuedConnection);
    });
#endif
    Demo::followSignIns(*s.store, *sync, Clock::system());
    s.network = NetworkReach::system();
    sync->watchNetwork(*s.network);
    // Without a keyring the token dies with the program: the server lets the
    // device go with it, so that no device is left that nobody can sign out.
    // So does the token of a sign-in the person never said yes to.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, sync, [sync, settings] {
        sync->account().endAtQuit();
        if (!settings->keepsKey())
            sync->signOutAtQuit();
    });
    s.sync = {sync, [sync] { sync->soon(); }, [sync] { sync->now(); }, [sync] { return bool(sync->token()); }};
    sync->start();
    keychainFetch(account, service, sync, [sync](std::optional<QString> token) {
        if (token)
            sync->tokenFound(*token);
    });

    // The token Sync holds: without a keyring the keychain keeps none, yet the
    // device is signed in until the program ends.
    s.settings->cloudToken = [sync]() -> std::optional<QString> { return sync->token(); };
}

RootView::RootView()
{
    QPalette look = palette();
    look.setColor(QPalette::Window, palette::paper);
    setPalette(look);
    setAutoFillBackground(true);
}

RootView::~RootView()
{
    // The app reads the services until it is gone.
    delete std::exchange(root, nullptr);
}

void RootView::start(ShellSlots parts, Clock &clock)
{
    registerAppFonts();
    installKitAccessibility();

    initAnalytics();

    WindowControl *window = hostServices().windowControl();

    held.nav = Nav::fromEnvironment(clock);

    if (window) {
        applyWindowOptions(*window, hostServices().screenInfo());
        // Not awaited: the rest of the start-up goes on meanwhile.
        const bool popover = held.nav->popover();
        QTimer::singleShot(0, this, [popover] {
            if (WindowControl *w = hostServices().windowControl()) {
                w->setPreventClose(true);
                if (popover)
                    w->setSkipTaskbar(true);
            }
        });
    }

    openServices(held);

    root = new App({*held.store, *held.settings, *held.nav, held.sync}, std::move(parts), this);
    // A journal damaged where the first screen reads is one that did not open:
    // it is said before anything is shown or written. Hidden outright, the
    // pages do not come up with the window that carries the dialog.
    if (const auto &unread = held.store->readFailure()) {
        root->hide();
        // The caption bar lives on the window, beside the pages: it goes too.
        if (CaptionBar *caption = root->captionBar())
            caption->hide();
        throw journalUnopened(sql::SqlError(unread->code, unread->message));
    }
    root->setGeometry(rect());
    root->show();

    trackScreen(screenName(held.nav->screen()));

    if (!held.nav->popover()) {
        root->afterFirstFrame([] {
            if (WindowControl *w = hostServices().windowControl()) {
                w->setOpacity(1);
                w->show();
                w->focus();
            }
        });
    }
}

void RootView::resizeEvent(QResizeEvent *)
{
    if (root)
        root->setGeometry(rect());
}

void startApp(ShellSlots parts)
{
    auto *view = new RootView;
    runApp(view);
    // The program registers its services once the view exists; the start-up
    // needs them, so it runs as the loop's first work.
    QTimer::singleShot(0, view, [view, parts = std::move(parts)]() mutable {
        try {
            view->start(std::move(parts), Clock::system());
        } catch (const StartupError &e) {
            endStartup(e);
        } catch (const std::exception &e) {
            // A damaged page of the journal may first be read while the first
            // screen is built, after the file itself opened.
            if (StorageFailure::of(e).code != 0)
                endStartup(journalUnopened(e));
            qWarning("Ovrin cannot start: %s", e.what());
            std::_Exit(1);
        }
    });
}

} // namespace ovrin
