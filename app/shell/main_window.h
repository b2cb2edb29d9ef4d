#pragma once

#include "shell/quit_flow.h"
#include "shell/shell_slots.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace ovrin {

class CaptionBar;
class ChatSlot;
class LanguageScope;
class PageArea;
class SaveBanner;
class Sidebar;
enum class WindowEvent;

// The shell: sidebar and page area side by side, the floating chat panel over
// them, and the keyboard shortcuts, which work without a click because the
// shell takes the focus when it is first shown.
class ShellView : public QWidget
{
public:
    struct Actions
    {
        std::function<void()> toggleChat;
        std::function<void()> close;
        std::function<void()> quit;
    };

    ShellView(ShellContext &context, const ShellSlots &parts, Actions actions, QWidget *parent = nullptr);

    void rebuild();
    void setChatOpen(bool open);

    Sidebar *sidebar() const { return side; }
    PageArea *pageArea() const { return pages; }
    ChatSlot *chatSlot() const { return chat; }

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    ShellContext &context;
    Actions actions;
    Sidebar *side;
    PageArea *pages;
    ChatSlot *chat;
    bool focused = false;
    QPointer<QWidget> chatOpener; // the key the chat was opened with, which takes the focus back
};

// The root of the app's UI: the onboarding gate, the shell or the pop-over
// view, the caption bar, and the reactions to the window's events.
class App : public QWidget
{
public:
    App(ShellContext context, ShellSlots parts, QWidget *parent = nullptr);
    ~App() override;

    // Runs fn once after the first frame has been drawn (at once when it has).
    void afterFirstFrame(std::function<void()> fn);

    void toggleChat();
    bool chatOpen() const { return chatIsOpen; }
    // What a close request does: save first; then dismiss the pop-over, or
    // hide the window and take it off the taskbar. A failed save keeps the
    // window and reports the failure.
    void closeRequested();
    // Ctrl+Q: save, then end the process. When the journal cannot be saved the
    // user chooses: stay, or quit and lose the unsaved edits.
    void quit();
    // The system's request to end (a signal): saves what can be saved and ends
    // without asking, also while the question of a quit is open.
    void systemQuit();
    // Lets go of the window's events and the tray.
    void detach();
    void windowEvent(WindowEvent event);

    ShellView *shell() const { return shellView; }
    QWidget *onboarding() const { return onboardingView; }
    CaptionBar *captionBar() const;
    QWidget *popoverView() const { return popover; }
    SaveBanner *saveBanner() const { return banner; }
    ShellContext &services() { return context; }

    // Prints a failure of the save that a close or quit runs; replaceable (tests).
    std::function<void(const QString &)> reportSaveFailure;
    // Ends the event loop once a quit is through; replaceable (tests).
    std::function<void()> endProcess;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *) override;
    void moveEvent(QMoveEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    void navChanged();
    void settingsChanged();
    void applyGate();
    void applyMode();
    void layoutLayers();
    void placeCaption();
    void storeChanged();
    bool save();
    QuitFlow::Hooks quitHooks();
    void bringForward();
    // `activated`: the window has just been activated.
    void keepKeys(bool activated = false);
    void showUpdates();
    void showWhatsNew();

    ShellContext context;
    ShellSlots parts;
    LanguageScope *language = nullptr;
    QWidget *content;
    QPointer<ShellView> shellView;
    QPointer<QWidget> onboardingView;
    QPointer<QWidget> popover;
    // A child of the window rather than of the app: see placeCaption().
    QPointer<CaptionBar> caption;
    SaveBanner *banner;
    QuitFlow quitting;
    // The last widget of ours that held the keyboard, given it back when the
    // window around us takes the focus on activation.
    QPointer<QWidget> lastFocus;
    bool chatIsOpen = false;
    bool activationPending = false; // activated, and keepKeys() has not looked yet
    bool framed = false;
    int quitRequests = 0; // the engine's id of the quit request's delegate
    std::vector<std::function<void()>> frameWaiters;
};

} // namespace ovrin
