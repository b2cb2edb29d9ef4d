#pragma once

#include "shell/shell_slots.h"

#include <functional>

namespace ovrin {

class TextLabel;

// The page's title as the sidebar and the pages name it.
QString pageTitle(Screen screen);

// Stands in for a page that is not part of the app yet: its title alone.
class PlaceholderPage : public Page
{
public:
    explicit PlaceholderPage(Screen screen, QWidget *parent = nullptr);
    Screen screen() const { return shown; }
    QString title() const;

protected:
    void changeEvent(QEvent *e) override;

private:
    void retext();
    Screen shown;
    TextLabel *heading;
};

// Stands in for the first-run flow: a greeting and the one action that ends it.
class OnboardingPlaceholder : public QWidget
{
public:
    OnboardingPlaceholder(Settings &settings, std::function<void(bool ownAi)> done, QWidget *parent = nullptr);
    // What the action does: marks onboarding done, saves, calls done(false).
    // A failed save is reported and the flow stays.
    void finish();

protected:
    void changeEvent(QEvent *e) override;

private:
    void retext();
    Settings &settings;
    std::function<void(bool)> done;
    TextLabel *heading;
    TextLabel *buttonText;
};

// Stands in for the chat panel: its title and a close control.
class ChatPlaceholder : public ChatPanelView
{
public:
    explicit ChatPlaceholder(std::function<void()> close, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void retext();
    std::function<void()> close;
    TextLabel *heading;
    TextLabel *closeText;
};

// Stands in for the sidebar's chat button: a pill with the label.
QWidget *makeChatButtonPlaceholder(std::function<void()> onTap, int height, const QString &label);

// Stands in for the pop-over's view of today.
QWidget *makePopoverPlaceholder();

} // namespace ovrin
