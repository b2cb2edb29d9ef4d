#include "shell/main_window.h"

#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "kit/controls/clickable.h"
#include "kit/reveal.h"
#include "kit/text/language_scope.h"
#include "kit/text/text_style.h"
#include "kit/theme.h"
#include "platform/ui/engine.h"
#include "platform/ui/host_services.h"
#include "shell/caption_bar.h"
#include "shell/chat_slot.h"
#include "shell/page_area.h"
#include "shell/placeholders.h"
#include "shell/quit_question.h"
#include "shell/save_banner.h"
#include "shell/shortcuts.h"
#include "shell/sidebar.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include "shell/tooltip_style.h"

namespace ovrin {

namespace {

WindowControl *windowControl()
{
    return hostServices().windowControl();
}

void call(const std::function<void()> &f)
{
    if (f)
        f();
}

constexpr int popoverWidth = 360;

} // namespace

ShellView::ShellView(ShellContext &c, const ShellSlots &parts, Actions a, QWidget *parent)
    : QWidget(parent), context(c), actions(std::move(a))
{
    // It holds the keys when nothing else does, but is no stop for Tab: nothing shows it.
    setFocusPolicy(Qt::ClickFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    side = new Sidebar(context, parts, actions.toggleChat);
    row->addWidget(side);
    pages = new PageArea(context, parts.pages);
    row->addWidget(pages, 1);

    chat = new ChatSlot(
        [this, make = parts.chatPanel]() -> ChatPanelView * {
            ChatPanelView *panel = make ? make(context, actions.toggleChat) : nullptr;
            return panel ? panel : new ChatPlaceholder(actions.toggleChat);
        },
        this);
}

void ShellView::rebuild()
{
    side->rebuild();
    pages->refresh();
}

void ShellView::setChatOpen(bool open)
{
    // Asked before the panel hides: hiding the focused field hands the focus
    // on to the next field of the page (the week note), which would then
    // take the typing and swallow the shortcuts.
    QWidget *focus = QApplication::focusWidget();
    const bool typingInChat = !focus || chat->isAncestorOf(focus);
    if (open)
        chatOpener = Clickable::focused();
    chat->setOpen(open);
    if (!open && typingInChat) {
        if (chatOpener && chatOpener->isVisible())
            chatOpener->setFocus(Qt::OtherFocusReason);
        else
            setFocus();
    }
}

bool ShellView::focusNextPrevChild(bool next)
{
    // Asked by a control that is being hidden with the focus (what held it
    // was built anew, or went): the next stop of the chain may be anything,
    // the window's Minimize key among them, and the next Space or Return
    // would press it. The shell holds the keys instead.
    QWidget *focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus) && !focus->isVisible()) {
        setFocus(Qt::OtherFocusReason);
        // A control a rebuild only moves (the month's layer switch, kept for its
        // slide) is shown again in its new place: it takes the focus back.
        QMetaObject::invokeMethod(
            this,
            [this, was = QPointer<QWidget>(focus)] {
                if (was && QApplication::focusWidget() == this && was->isVisible() && was->isEnabled()
                    && isAncestorOf(was))
                    was->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void ShellView::keyPressEvent(QKeyEvent *e)
{
    // Keys reach here when the focused element below left them alone.
    const auto action = shortcutFor(e->key(), e->modifiers());
    if (!action) {
        QWidget::keyPressEvent(e);
        return;
    }
    runShortcut(*action, context.nav, {actions.close, actions.toggleChat, actions.quit});
    e->accept();
}

void ShellView::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (!focused) {
        focused = true;
        setFocus();
    }
}

App::App(ShellContext c, ShellSlots s, QWidget *parent)
    : QWidget(parent), context(c), parts(std::move(s)), content(new QWidget(this)), caption(new CaptionBar(this)),
      banner(new SaveBanner(context.store, context.settings, this)), quitting(quitHooks())
{
    // The window's keys can hold the focus (from Tab); the shortcuts still work there.
    caption->setKeysTo([this]() -> QWidget * { return shellView ? static_cast<QWidget *>(shellView.data()) : this; });
    // Leaving the loop leaves every loop inside it too, an open question's among them.
    endProcess = [] { QCoreApplication::exit(0); };
    reportSaveFailure = [](const QString &message) {
        qWarning("save failed: %s", message.toUtf8().constData());
    };

    // The look every screen inherits.
    QPalette look = palette();
    look.setColor(QPalette::Window, palette::paper);
    look.setColor(QPalette::Highlight, palette::selection);
    look.setColor(QPalette::HighlightedText, palette::ink);
    look.setColor(QPalette::Text, palette::ink);
    look.setColor(QPalette::WindowText, palette::ink);
    setPalette(look);
    setAutoFillBackground(true);
    setFont(t(14).font());
    installTooltipStyle();

    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);

    if (WindowControl *w = windowControl())
        w->setListener([this](WindowEvent e) { windowEvent(e); });
    // The system's quit request, passed on by the program (its signals).
    quitRequests = addTopLevelMessageDelegate([this](const OvrinWindowMessage &m) -> std::optional<intptr_t> {
        if (m.message != QEvent::Quit)
            return std::nullopt;
        systemQuit();
        return 0;
    });
    if (parts.tray.setUp)
        parts.tray.setUp(context);
    if (context.nav.popover())
        afterFirstFrame([this] { call(parts.tray.open); });
    if (parts.updater.start)
        parts.updater.start(QFileInfo(context.settings.path).absolutePath(), [this] { showUpdates(); },
                            [this] { showWhatsNew(); });

    language = new LanguageScope([this] { return context.settings.language; }, &context.settings, this, this);
    connect(language, &Notifier::changed, this, [this] {
        call(parts.tray.relabel);
        storeChanged();
    });
    call(parts.tray.relabel);

    connect(&context.nav, &Notifier::changed, this, [this] { navChanged(); });
    connect(&context.settings, &Notifier::changed, this, [this] { settingsChanged(); });
    connect(&context.settings, &Settings::failuresChanged, this, [this] { storeChanged(); });
    connect(&context.store, &Notifier::changed, this, [this] {
        storeChanged();
        if (shellView)
            shellView->rebuild();
    });

    // The shortcuts are keys the shell hears from the focused widget below
    // it. When nothing of ours holds the focus while the window is active
    // (a sheet or panel that had it went away, or the window around the app
    // took it on activation) the keys would reach nobody.
    // A key that comes before the focus is ours reaches the window around us.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && isAncestorOf(now))
            lastFocus = now;
        if (!now || now->isAncestorOf(this))
            QTimer::singleShot(0, this, [this] { keepKeys(); });
    });

    try {
        applyGate();
        applyMode();
    } catch (...) {
        // No destructor runs for a half-built App (a damaged journal read by
        // the first page): what it hung outside itself must not outlive it.
        detach();
        delete caption.data();
        throw;
    }
}

App::~App()
{
    detach();
    delete caption.data();
}

CaptionBar *App::captionBar() const
{
    return caption;
}

void App::detach()
{
    if (WindowControl *w = windowControl())
        w->setListener({});
    removeTopLevelMessageDelegate(std::exchange(quitRequests, 0));
    call(parts.tray.dispose);
}

void App::afterFirstFrame(std::function<void()> fn)
{
    if (framed) {
        fn();
        return;
    }
    frameWaiters.push_back(std::move(fn));
    update();
}

void App::paintEvent(QPaintEvent *e)
{
    QWidget::paintEvent(e);
    if (!framed) {
        framed = true;
        // After the frame, not inside it.
        QTimer::singleShot(0, this, [this] {
            for (auto &fn : std::exchange(frameWaiters, {}))
                fn();
        });
    }
}

void App::navChanged()
{
    applyGate();
    applyMode();
    // Browsing reads week after week: let the Store drop those read longest ago. When it
    // does, its notification has every screen rebuilt already.
    if (context.store.trim())
        return;
    if (shellView)
        shellView->rebuild();
}

void App::settingsChanged()
{
    applyGate();
    if (shellView)
        shellView->rebuild();
}

void App::applyGate()
{
    const bool onboarded = context.settings.onboarded;
    // The old view may be the caller (the flow's last button): drop it later.
    const auto drop = [](QWidget *view) {
        if (view) {
            view->hide();
            view->setParent(nullptr);
            view->deleteLater();
        }
    };
    if (onboarded && !shellView) {
        drop(onboardingView);
        onboardingView = nullptr;
        ShellView::Actions actions{[this] { toggleChat(); },
                                   [this] {
                                       if (WindowControl *w = windowControl())
                                           w->close();
                                       else
                                           closeRequested();
                                   },
                                   [this] { quit(); }};
        shellView = new ShellView(context, parts, std::move(actions));
        content->layout()->addWidget(shellView);
        if (!QApplication::focusWidget() || !isActiveWindow())
            shellView->setFocus(Qt::OtherFocusReason);
        if (chatIsOpen)
            shellView->setChatOpen(true);
        caption->setFill(palette::paper);
    } else if (!onboarded && !onboardingView) {
        drop(shellView);
        shellView = nullptr;
        auto done = [this](bool ownAi) { context.nav.go(ownAi ? Screen::settings : Screen::week); };
        QWidget *flow = parts.onboarding ? parts.onboarding(context, done) : nullptr;
        if (!flow)
            flow = new OnboardingPlaceholder(context.settings, done);
        onboardingView = flow;
        content->layout()->addWidget(flow);
        // Held before the window is first activated, so that Qt does not hand
        // the keys to the first control in the window: the caption's buttons.
        flow->setFocus(Qt::OtherFocusReason);
        caption->setFill(palette::transparent);
    }
}

void App::applyMode()
{
    const bool pop = context.nav.popover();
    if (pop && !popover) {
        popover = parts.popover ? parts.popover(context) : nullptr;
        if (!popover)
            popover = makePopoverPlaceholder();
        popover->setParent(this);
        popover->show();
    } else if (!pop && popover) {
        // The pop-over's own button may have asked for the window: let it go
        // once its event is done.
        popover->hide();
        popover->deleteLater();
        popover = nullptr;
    }
    content->setVisible(!pop);
    // What a field scrolls into view lands below the caption bar.
    setCoveredTop(this, pop ? 0 : CaptionBar::height);
    banner->refresh();
    if (pop)
        banner->hide();
    setAutoFillBackground(!pop);
    layoutLayers();
}

void App::layoutLayers()
{
    if (context.nav.popover()) {
        const QSize normal = parts.tray.normalSize ? parts.tray.normalSize() : QSize(1280, 860);
        content->setGeometry(QRect(QPoint(0, 0), normal));
        if (popover) {
            const int h = popover->heightForWidth(popoverWidth);
            popover->setGeometry((width() - popoverWidth) / 2, 0, popoverWidth,
                                 h > 0 ? h : popover->sizeHint().height());
        }
    } else {
        content->setGeometry(rect());
    }
    placeCaption();
    banner->setGeometry(banner->placeIn(size()));
    banner->raise();
}

void App::placeCaption()
{
    // The pages lay their sheets, the large editor and their other overlays
    // over the whole window, as children of the window itself: the bar stands
    // among them, where it keeps itself on top, so that the window's keys and
    // its drag area stay within reach while they show.
    if (!caption)
        return;
    QWidget *top = window();
    if (caption->parentWidget() != top)
        caption->setParent(top);
    caption->setGeometry(QRect(mapTo(top, QPoint(0, 0)), QSize(width(), CaptionBar::height)));
    caption->setVisible(!context.nav.popover() && isVisibleTo(top));
}

void App::storeChanged()
{
    banner->refresh();
    if (context.nav.popover())
        banner->hide();
    else if (banner->isVisibleTo(this))
        banner->setGeometry(banner->placeIn(size()));
}

bool App::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate) {
        activationPending = true;
        QTimer::singleShot(0, this, [this] { keepKeys(true); });
    }
    // The pop-over view is as tall as it asks, also when it asks again later.
    if (e->type() == QEvent::LayoutRequest)
        layoutLayers();
    if (e->type() == QEvent::ParentChange)
        placeCaption();
    return QWidget::event(e);
}

void App::keyPressEvent(QKeyEvent *e)
{
    // The shell hears its own keys; before it exists there is still a way out.
    if (onboardingView && shortcutFor(e->key(), e->modifiers()) == ShortcutAction::quit) {
        quit();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool App::eventFilter(QObject *watched, QEvent *e)
{
    // During onboarding, Ctrl+Q pressed before the focus reached us (just after
    // the window was activated) lands on the window around us, and must still quit.
    if (e->type() == QEvent::KeyPress && onboardingView && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->isAncestorOf(this)) {
        auto *key = static_cast<QKeyEvent *>(e);
        if (shortcutFor(key->key(), key->modifiers()) == ShortcutAction::quit) {
            quit();
            return true;
        }
    }
    // A key typed ahead, after what held the focus went away and before keepKeys() ran
    // (Escape on a sheet, then Ctrl+1 at once), reaches the window around us or us; the
    // shell takes the focus back now and hears it.
    // So does one typed at once after the window was activated, which Qt gave
    // the caption's keys.
    if (e->type() == QEvent::KeyPress && !onboardingView && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        QWidget *focus = QApplication::focusWidget();
        const bool aheadOfActivation = activationPending && caption && caption->isAncestorOf(w);
        if (((w == this || w->isAncestorOf(this)) && (!focus || focus == w)) || aheadOfActivation) {
            keepKeys(aheadOfActivation);
            QWidget *now = QApplication::focusWidget();
            if (now && now != w && isAncestorOf(now)) {
                QCoreApplication::sendEvent(now, e);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

void App::resizeEvent(QResizeEvent *)
{
    layoutLayers();
}

void App::moveEvent(QMoveEvent *)
{
    placeCaption();
}

void App::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    placeCaption();
}

void App::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    placeCaption();
}

void App::toggleChat()
{
    chatIsOpen = !chatIsOpen;
    if (shellView)
        shellView->setChatOpen(chatIsOpen);
}

bool App::save()
{
    try {
        context.store.save();
        return true;
    } catch (const std::exception &e) {
        if (reportSaveFailure)
            reportSaveFailure(QString::fromUtf8(e.what()));
        return false;
    }
}

void App::closeRequested()
{
    if (!save())
        return;
    if (context.nav.popover()) {
        if (parts.tray.dismiss)
            parts.tray.dismiss(false);
        return;
    }
    if (WindowControl *w = windowControl()) {
        // Without an icon nothing could bring a hidden window back.
        if (parts.tray.available && !parts.tray.available()) {
            w->minimize();
            return;
        }
        w->hide();
        w->setSkipTaskbar(true);
    }
}

void App::quit()
{
    if (parts.tray.quit) {
        parts.tray.quit();
        return;
    }
    quitting.byPerson();
}

void App::systemQuit()
{
    if (parts.tray.end) {
        parts.tray.end();
        return;
    }
    quitting.bySystem();
}

QuitFlow::Hooks App::quitHooks()
{
    QuitFlow::Hooks hooks;
    hooks.save = [this]() -> std::optional<StorageFailure> {
        // As the tray's quit does: the field in use commits before the save.
        if (QWidget *field = QApplication::focusWidget())
            field->clearFocus();
        if (save())
            return std::nullopt;
        return context.store.saveFailure().value_or(StorageFailure{});
    };
    hooks.ask = [this](const StorageFailure &failure) { return askQuitUnsaved(window(), failure); };
    hooks.saved = [this] { call(parts.updater.installOnQuit); };
    hooks.end = [this] {
        // Saved: the window goes before the program is torn down.
        if (WindowControl *w = windowControl()) {
            w->hide();
            QGuiApplication::sync();
        }
        call(endProcess);
    };
    return hooks;
}

void App::windowEvent(WindowEvent event)
{
    switch (event) {
    case WindowEvent::focus:
        try {
            context.store.reload();
        } catch (const std::exception &e) {
            // The weeks stay dirty in memory; the next save tries again.
            if (reportSaveFailure)
                reportSaveFailure(QString::fromUtf8(e.what()));
        }
        context.sync.runSoon();
        break;
    case WindowEvent::blur:
        if (context.nav.popover() && parts.tray.dismiss)
            parts.tray.dismiss(true);
        break;
    case WindowEvent::close: closeRequested(); break;
    case WindowEvent::resize:
    case WindowEvent::move:
        if (caption)
            caption->refreshMaximized();
        break;
    }
}

void App::keepKeys(bool activated)
{
    if (activated)
        activationPending = false;
    if (onboardingView && onboardingView->isVisible() && isActiveWindow()) {
        // Keys that reach nobody of ours cannot quit, and the first Tab must
        // walk the step's own keys rather than start at the window's buttons.
        QWidget *focus = QApplication::focusWidget();
        if (!focus || focus == this || focus->isAncestorOf(this))
            onboardingView->setFocus(Qt::ActiveWindowFocusReason);
        return;
    }
    if (!shellView || !shellView->isVisible() || !isActiveWindow())
        return;
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return;
    QWidget *focus = QApplication::focusWidget();
    if (!focus) {
        // Let go on purpose, or its holder went away: the shell holds the keys.
        shellView->setFocus(Qt::OtherFocusReason);
        return;
    }
    // When what had the focus went while the window was inactive (rows built
    // anew), Qt's activation gives it to a stop of its own choosing, a key of
    // the caption bar among them, where the next Space or Return would
    // minimise the window. What had the keys last takes them back, else the shell.
    const bool onCaption = caption && caption->isAncestorOf(focus);
    if (!focus->isAncestorOf(this) && !(activated && onCaption))
        return; // ours, or something laid over the window (the goals page)
    if (lastFocus && lastFocus->isVisible() && lastFocus->isEnabled() && lastFocus->window() == window())
        lastFocus->setFocus(Qt::ActiveWindowFocusReason);
    else
        shellView->setFocus(Qt::ActiveWindowFocusReason);
}

void App::bringForward()
{
    if (context.nav.popover())
        call(parts.tray.showMain);
    if (WindowControl *w = windowControl()) {
        w->setSkipTaskbar(false);
        w->show();
        w->focus();
    }
}

void App::showUpdates()
{
    bringForward();
    if (parts.updater.showUpdateDialog)
        parts.updater.showUpdateDialog(this, [this] { return save(); });
}

void App::showWhatsNew()
{
    bringForward();
    if (parts.updater.showWhatsNew)
        parts.updater.showWhatsNew(this);
}

} // namespace ovrin
