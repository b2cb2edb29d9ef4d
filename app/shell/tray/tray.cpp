/*
 * Runs the tray icon and turns the program's window into a pop-over beside it and back again.
 * Every window change goes through a one-at-a-time queue: serial adds an action, pump runs actions
 * until one is left waiting for its done call, and finish for the current run id lets the next one
 * start. Calls that can come after their run has ended, from timers and frame hooks, are wrapped
 * by step, which drops them once their run has finished or the Tray is gone. Opening waits for the
 * view's first fit or a timeout, places the window, and lets a few frames pass before showing it.
 * Quitting saves through QuitFlow.
 */
#include "shell/tray/tray.h"

#include "core/clock.h"
#include "journal/rows/model.h"
#include "journal/store/storage_failure.h"
#include "journal/store/store.h"
#include "kit/text/i18n.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "platform/ui/host_services.h"
#include "shell/startup.h"
#include "shell/tray/tray_place.h"

#include <QApplication>
#include <QDate>
#include <QWidget>
#include <cmath>
#include <exception>

namespace ovrin {

namespace {

// Whatever an action threw, as the one line the queue prints.
QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

Tray::Tray(Store &s, Nav &n, TrayFacility &f, WindowControl *w, Clock &c, Hooks h)
    : store(s), nav(n), facility(f), window(w), clock(c), hooks(std::move(h)), quitting(quitHooks())
{
}

Tray::~Tray()
{
    *alive = false;
}

void Tray::log(const QString &line) const
{
    if (hooks.log)
        hooks.log(line);
}

void Tray::setUp()
{
    if (!facility.createIcon()) {
        // Without an icon a later start and the session's end still reach
        // the program: they are all that can bring back its window or save.
        listenToApp();
        return;
    }
    // Tells dispose that there is an icon to free.
    iconMade = true;
    facility.setIconImage(hooks.iconPath);
    facility.setTooltip(QStringLiteral("Ovrin"));
    openItem = facility.addMenuItem(l10n().trayOpen(), [this] { showMain(Screen::week); });
    facility.addSeparator();
    quitItem = facility.addMenuItem(l10n().trayQuit(), [this] { quit(); });
    // The language the labels were made in; relabel compares against it and changes the labels
    // only after the language has changed.
    menuLanguage = language().code;
    facility.onIconClicked([this] { toggle(); });
    facility.showIcon();
    listenToApp();
}

void Tray::listenToApp()
{
    appListener = facility.listenToAppEvents([this](AppEvent e) {
        if (e == AppEvent::quitRequested)
            quit();
        else
            activated();
    });
}

void Tray::relabel()
{
    const QString code = language().code;
    if (menuLanguage == code)
        return;
    menuLanguage = code;
    if (openItem >= 0)
        facility.setMenuItemLabel(openItem, l10n().trayOpen());
    if (quitItem >= 0)
        facility.setMenuItemLabel(quitItem, l10n().trayQuit());
}

void Tray::quit()
{
    quitting.byPerson();
}

void Tray::end()
{
    quitting.bySystem();
}

QuitFlow::Hooks Tray::quitHooks()
{
    QuitFlow::Hooks q;
    q.save = [this]() -> std::optional<StorageFailure> {
        // An editor commits what its field holds as the field loses the focus;
        // taking it first puts that into the journal before it is saved.
        if (QWidget *field = QApplication::focusWidget())
            field->clearFocus();
        try {
            store.save();
            return std::nullopt;
        } catch (const std::exception &e) {
            log(QStringLiteral("save failed: %1").arg(QString::fromUtf8(e.what())));
            return StorageFailure::of(e);
        }
    };
    // With no quitUnsaved hook the answer is false.
    q.ask = [this](const StorageFailure &failure) { return hooks.quitUnsaved && hooks.quitUnsaved(failure); };
    q.saved = [this] {
        if (hooks.installOnQuit)
            hooks.installOnQuit();
    };
    q.end = [this] {
        // Everything is saved: the window goes at once, before the program
        // spends a moment freeing what a long journal holds in memory.
        if (window) {
            window->setPreventClose(false);
            window->hide();
        }
        if (hooks.exit)
            hooks.exit(0);
    };
    return q;
}

void Tray::dispose()
{
    // std::exchange empties appListener before it is stopped, so a second dispose does not stop it
    // again; iconMade is cleared the same way below.
    if (appListener)
        facility.stopAppEvents(*std::exchange(appListener, std::nullopt));
    if (iconMade) {
        iconMade = false;
        facility.freeIcon();
    }
}

void Tray::activated()
{
    // Shown but minimised or covered counts too: the user asked for the window.
    serial([this](Done done) {
        // While the pop-over is on, an activation leaves it alone; otherwise the window comes
        // forward on its current screen.
        if (!popoverOn && window)
            reveal(std::nullopt, std::move(done));
        else
            done();
    });
}

// The queue.

void Tray::serial(Action action)
{
    queue.push_back(std::move(action));
    pump();
}

void Tray::pump()
{
    // An action that calls done at once reaches finish and then pump again while this loop is
    // running; the flag makes that inner call return, and this loop picks up the next action.
    if (pumping)
        return;
    pumping = true;
    while (!running && !queue.empty()) {
        Action action = std::move(queue.front());
        queue.pop_front();
        running = true;
        // Each run gets a new id, so a done call left over from an earlier run fails the id check
        // in finish and cannot start two actions at once.
        const quint64 id = ++runId;
        try {
            action([this, id, alive = std::weak_ptr<bool>(alive)] {
                if (alive.lock())
                    finish(id);
            });
        } catch (...) {
            // A throwing action is logged and finished, so the queue keeps moving.
            fail(errorText(std::current_exception()));
        }
    }
    pumping = false;
}

void Tray::finish(quint64 id)
{
    // After the first done call of a run, later ones for the same id do nothing.
    if (!running || id != runId)
        return;
    running = false;
    pump();
}

void Tray::fail(const QString &why)
{
    log(QStringLiteral("tray: ") + why);
    finish(runId);
}

std::function<void()> Tray::step(std::function<void()> fn)
{
    // The id is the run that is current when step is called, so a timer set by a run that has
    // since called done does nothing when it fires.
    return [this, id = runId, fn = std::move(fn), alive = std::weak_ptr<bool>(alive)] {
        if (!alive.lock() || !running || id != runId)
            return;
        try {
            fn();
        } catch (...) {
            fail(errorText(std::current_exception()));
        }
    };
}

void Tray::after(int ms, std::function<void()> fn)
{
    // Fired timers are dropped only while none is running its call.
    if (firing == 0)
        std::erase_if(timers, [](const std::unique_ptr<Timer> &t) { return !t->isActive(); });
    // Each timer's call goes through step. firing counts the calls in progress, so the clean-up
    // above never frees a timer whose call is still running.
    auto timer = clock.timer([this, run = step(std::move(fn)), alive = std::weak_ptr<bool>(alive)] {
        if (!alive.lock())
            return;
        ++firing;
        run();
        --firing;
    });
    timer->start(ms);
    timers.push_back(std::move(timer));
}

// Window actions.

void Tray::toggle()
{
    // A click while open dismisses; otherwise clickOpens decides from the time since the last
    // dismiss.
    if (popoverOn)
        dismiss();
    else if (clickOpens(clock.nowMs(), lastDismissMs))
        open();
}

void Tray::open()
{
    serial([this](Done done) { openNow(std::move(done)); });
}

void Tray::openNow(Done done)
{
    if (popoverOn || !window) {
        done();
        return;
    }
    // Whether the window was showing, and its bounds, are kept for dismiss and restore to put it
    // back.
    wasVisible = window->isVisible();
    normalBounds = window->bounds();
    // The native handle is looked up once, by matching the window's bounds, and then kept.
    if (!windowHandle) {
        const NativeWindowMatch match = findNativeWindow(facility.nativeWindows(), QRectF(*normalBounds));
        if (!match.debugLine.isEmpty())
            log(match.debugLine);
        windowHandle = match.handle;
    }
    // The window stays at opacity 0 until openPlaced has placed it.
    window->setOpacity(0);
    popoverOn = true;
    opened = std::make_shared<Opened>();
    try {
        store.reload();
    } catch (const std::exception &e) {
        // The edits stay in memory and the window's card says why; today shows as it stands.
        log(QStringLiteral("save failed: %1").arg(QString::fromUtf8(e.what())));
    }
    nav.setPopover(true);
    window->setMinimumSize(QSize(0, 0));
    window->setResizable(false);
    window->setTitleBarHidden(true);
    setBackground(palette::transparent);
    if (!wasVisible)
        window->show();

    // Goes on at the first height report, or with the height it has after the wait.
    auto goOn = std::make_shared<std::function<void()>>(step([this, done] { openPlaced(done); }));
    // goOn runs at most once: whichever of the height report or the timer comes first empties it,
    // and the other finds nothing.
    auto once = [goOn] {
        if (auto f = std::exchange(*goOn, nullptr))
            f();
    };
    // A fit already came in for this open.
    if (opened->complete) {
        once();
        return;
    }
    opened->waiter = once;
    after(heightWaitMs, once);
}

void Tray::openPlaced(Done done)
{
    // With opened cleared, later fits resize through the queue instead of waking an opening.
    opened.reset();
    const PopoverPlacement place = placePopover(QSizeF(popoverWidth, height), facility.iconBounds(),
                                                facility.displays(), facility.primaryDisplay(),
                                                QRectF(normalBounds.value_or(QRect())));
    log(place.debugLine);
    const QRectF r = place.rect;
    window->setBounds(QRect(int(std::round(r.x())), int(std::round(r.y())), int(std::round(r.width())),
                            int(std::round(r.height()))));
    settle(step([this, done] {
        window->setOpacity(1);
        window->focus();
        done();
    }));
}

void Tray::fit(QSizeF size)
{
    height = size.height();
    // The first fit of an open only records the height and wakes the waiting open; openPlaced
    // places the window with that height.
    if (opened && !opened->complete) {
        opened->complete = true;
        if (auto waiter = std::exchange(opened->waiter, nullptr))
            waiter();
        return;
    }
    serial([this](Done done) {
        if (popoverOn && window) {
            const QRect b = window->bounds();
            // Only a change of at least half a pixel resizes, and the width is set back to
            // popoverWidth too.
            if (std::abs(b.height() - height) >= 0.5)
                window->setBounds(QRect(b.x(), b.y(), popoverWidth, int(std::round(height))));
        }
        done();
    });
}

void Tray::dismiss(bool blurred)
{
    serial([this, blurred](Done done) { dismissNow(blurred, std::move(done)); });
}

void Tray::dismissNow(bool blurred, Done done)
{
    if (!popoverOn) {
        done();
        return;
    }
    lastDismissMs = clock.nowMs();
    // A window that was showing before the pop-over stays as the main window, unless the pop-over
    // closed by losing focus.
    if (wasVisible && !blurred) {
        reveal(std::nullopt, std::move(done));
        return;
    }
    if (window) {
        // The window is hidden at opacity 0 and put back to its normal bounds while hidden.
        // Opacity returns to 1 after that, so the next show is visible, and the window leaves the
        // taskbar.
        window->setOpacity(0);
        window->hide();
    }
    restore();
    if (window) {
        window->setOpacity(1);
        window->setSkipTaskbar(true);
    }
    facility.hideApp();
    done();
}

void Tray::restore()
{
    popoverOn = false;
    opened.reset();
    nav.setPopover(false);
    setBackground(palette::paper);
    if (!window)
        return;
    window->setTitleBarHidden(true);
    window->setResizable(true);
    window->setMinimumSize(windowMinimum(hostServices().screenInfo(), normalBounds.value_or(window->bounds())));
    if (normalBounds)
        window->setBounds(*normalBounds);
}

void Tray::showMain(std::optional<Screen> screen)
{
    serial([this, screen](Done done) { reveal(screen, std::move(done)); });
}

void Tray::reveal(std::optional<Screen> screen, Done done)
{
    // Navigation happens even when there is no window.
    if (screen)
        nav.go(*screen, clock.today());
    if (!window) {
        if (popoverOn)
            restore();
        done();
        return;
    }
    // A window already showing outside the pop-over is only brought up and focused, without the
    // fade.
    if (!popoverOn && window->isVisible()) {
        if (window->isMinimized())
            window->restore();
        window->focus();
        done();
        return;
    }
    // Otherwise it fades in: it stays at opacity 0 while it leaves the pop-over or is shown, and
    // becomes visible after settle.
    window->setOpacity(0);
    window->setSkipTaskbar(false);
    if (popoverOn)
        restore();
    else
        window->show();
    settle(step([this, done] {
        window->setOpacity(1);
        window->show();
        if (window->isMinimized())
            window->restore();
        window->focus();
        done();
    }));
}

void Tray::settle(Done done, int pass)
{
    // Done is called after settlePasses passes, or at once when there is no frame hook. Each pass
    // waits settlePauseMs, then for the next frame or frameWaitMs, whichever comes first.
    if (pass >= settlePasses || !hooks.frame) {
        done();
        return;
    }
    after(settlePauseMs, [this, done, pass] {
        auto next = std::make_shared<std::function<void()>>(step([this, done, pass] { settle(done, pass + 1); }));
        auto once = [next] {
            if (auto f = std::exchange(*next, nullptr))
                f();
        };
        after(frameWaitMs, once);
        hooks.frame(once);
    });
}

void Tray::setBackground(const QColor &color)
{
    if (windowHandle) {
        // Channels from 0 to 1 become bytes; an alpha of 0.5 gives lround(127.5) = 128. Without a
        // native handle, the window's own background is set instead.
        const auto byte = [](double v) { return std::uint8_t(std::lround(v * 255)); };
        facility.setNativeBackground(*windowHandle,
                                     {byte(color.redF()), byte(color.greenF()), byte(color.blueF()), byte(color.alphaF())});
    } else if (window) {
        window->setBackgroundColor(color);
    }
}

QSize Tray::normalSize() const
{
    // Before any open has recorded bounds, defaultNormalSize stands in.
    return normalBounds ? normalBounds->size() : defaultNormalSize;
}

} // namespace ovrin
