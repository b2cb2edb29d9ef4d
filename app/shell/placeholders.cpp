/*
 * Holds the placeholder widgets that stand in for the pages, the first-run flow, the chat panel,
 * the chat button and the pop-over. Each widget that keeps text sets it in retext, which runs at
 * construction and again on every LanguageChange event, so a language switch rewrites the labels
 * in place. Button actions reach finish or the close callback through bigButton's callback.
 */
#include "shell/placeholders.h"

#include "journal/settings/settings.h"
#include "kit/controls/big_button.h"
#include "kit/controls/press.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"

#include <QEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace ovrin {

// Each Screen value has a case; a value outside the enum falls through to an empty string.
QString pageTitle(Screen screen)
{
    const auto &l = l10n();
    switch (screen) {
    case Screen::week: return l.appNavWeek();
    case Screen::month: return l.appNavMonth();
    case Screen::year: return l.appNavYear();
    case Screen::trends: return l.trendsTitle();
    case Screen::training: return l.uiLayerTraining();
    case Screen::food: return l.uiLayerFood();
    case Screen::settings: return l.settingsTitle();
    }
    return {};
}

namespace {

// White, bold 16-point text, centred and on one line. The caller hands it to bigButton, so it
// starts without a parent.
TextLabel *buttonLabel(QWidget *parent)
{
    auto *label = new TextLabel({}, t(16, 700, palette::white), parent);
    TextOptions o;
    o.wrap = false;
    o.align = Qt::AlignCenter;
    label->setOptions(o);
    return label;
}

} // namespace

// The heading sits at the top, and the stretch below it takes the remaining height.
PlaceholderPage::PlaceholderPage(Screen screen, QWidget *parent)
    : Page(parent), shown(screen), heading(new TextLabel({}, h1Style(), this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(heading);
    column->addStretch(1);
    retext();
}

// Reads the label back, so the title follows the current language.
QString PlaceholderPage::title() const
{
    return heading->text();
}

void PlaceholderPage::retext()
{
    heading->setText(pageTitle(shown));
}

void PlaceholderPage::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange)
        retext();
    Page::changeEvent(e);
}

OnboardingPlaceholder::OnboardingPlaceholder(Settings &s, std::function<void(bool)> d, QWidget *parent)
    : QWidget(parent), settings(s), done(std::move(d)), heading(new TextLabel({}, h1Style(), this))
{
    auto *column = new QVBoxLayout(this);
    // Clear of the caption bar above.
    column->setContentsMargins(48, 28 + 48, 48, 48);
    column->setSpacing(28);
    // Together with the stretch at the end, this centres the heading and button vertically.
    column->addStretch(1);
    heading->setOptions({Qt::AlignHCenter | Qt::AlignTop});
    column->addWidget(heading);
    buttonText = buttonLabel(nullptr);
    // The padding is twice the large button padding.
    auto *button = bigButton(buttonText, [this] { finish(); }, palette::violet, theme::largeButtonPadding * 2);
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch(1);
    retext();
}

void OnboardingPlaceholder::retext()
{
    heading->setText(l10n().onboardingHelloTitle());
    buttonText->setText(l10n().onboardingStartToday());
}

void OnboardingPlaceholder::finish()
{
    // Saving swaps the gate, which lets go of this view.
    const auto done = this->done;
    // Set before saving, so the flag holds for this run even when save throws.
    settings.onboarded = true;
    try {
        settings.save();
    } catch (const std::exception &e) {
        // The flag stays set for this run, so the shell still opens; the next
        // start asks again rather than losing the choice silently.
        qWarning("settings: %s", e.what());
    }
    // Runs after the save attempt, whether it succeeded or threw, and passes false for ownAi.
    if (done)
        done(false);
}

void OnboardingPlaceholder::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange)
        retext();
    QWidget::changeEvent(e);
}

ChatPlaceholder::ChatPlaceholder(std::function<void()> c, QWidget *parent)
    : ChatPanelView(parent), close(std::move(c)), heading(new TextLabel({}, t(22, 800), this))
{
    // Takes focus, so Escape can reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);
    column->addWidget(heading);
    column->addStretch(1);
    closeText = new TextLabel({}, t(14, 700, palette::ink));
    closeText->setOptions({Qt::AlignCenter, 0, false});
    auto *button = bigButton(
        closeText,
        [this] {
            // When close is empty, the button does nothing.
            if (close)
                close();
        },
        palette::white, theme::smallButtonPadding);
    button->setBoxHeight(theme::smallButtonHeight);
    column->addWidget(button, 0, Qt::AlignLeft);
    retext();
}

void ChatPlaceholder::retext()
{
    heading->setText(l10n().chatWithOvrin());
    closeText->setText(l10n().chatCloseEsc());
}

void ChatPlaceholder::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange)
        retext();
    ChatPanelView::changeEvent(e);
}

void ChatPlaceholder::keyPressEvent(QKeyEvent *e)
{
    // Without a close callback, Escape goes on to ChatPanelView like any other key.
    if (e->key() == Qt::Key_Escape && close) {
        close();
        return;
    }
    ChatPanelView::keyPressEvent(e);
}

QWidget *makeChatButtonPlaceholder(std::function<void()> onTap, int height, const QString &label)
{
    auto *text = buttonLabel(nullptr);
    text->setText(label);
    auto *button = bigButton(text, std::move(onTap), palette::violet);
    // A radius of half the height makes both ends semicircles.
    button->setRadius(height / 2.0);
    button->setBoxHeight(height);
    // The accessible name is the chat title, not the label passed in.
    button->setAccessibleName(l10n().chatWithOvrin());
    return button;
}

QWidget *makePopoverPlaceholder()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(20, 20, 20, 20);
    // The label starts without a parent; adding it to the layout makes box its parent.
    column->addWidget(new TextLabel(l10n().menubarToday(), t(22, 800)));
    return box;
}

} // namespace ovrin
