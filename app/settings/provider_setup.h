#pragma once
// The AI section of the settings page: the assistant's look, the provider
// cards, the fields the provider needs and the connection test.
#include "kit/controls/clickable.h"
#include "kit/motion/motion.h"
#include "settings/provider_setup_model.h"

#include <QWidget>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace ovrin {

class Clock;
class DebouncedSave;
class FieldBox;
class LookChoice;
class Press;
class Settings;
class SettingsBadge;
class SettingsPanel;
class TextLabel;

// A card of the provider picker.
class ProviderCard : public Clickable
{
public:
    ProviderCard(const QString &title, const QString &subtitle, bool selected, std::function<void()> onTap,
                 std::optional<bool> expanded = std::nullopt, QWidget *parent = nullptr);
    // A provider that cannot be chosen: muted, no tap, its reason as the subtitle.
    void setUnavailable(bool unavailable);
    QSize sizeHint() const override { return {280, 64}; }
    QSize minimumSizeHint() const override { return {120, 64}; }
    void setTexts(const QString &title, const QString &subtitle);
    // Turns the chevron of the top card: up while the list is open.
    void setExpanded(bool expanded);
    // The chevron's turn as drawn: 0 pointing down, 0.5 up.
    double chevronTurn() const { return turn.value(); }
    const QString &subtitleText() const { return subtitle; }
    bool unavailable() const { return muted; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString title;
    QString subtitle;
    bool selected;
    bool muted = false;
    bool chevron; // the top card's
    Animated<double> turn;
};

// The current provider's card; a tap lists the others below it. A provider
// the service does not offer is listed muted with its reason and takes no tap.
class ProviderPicker : public QWidget
{
public:
    static constexpr int cardHeight = 64;
    static constexpr int cardGap = 10;

    ProviderPicker(const Settings &settings, std::function<void(Provider)> onPick, QWidget *parent = nullptr);
    bool expanded() const { return open; }
    void toggle();
    // Follows the settings: after a switch the top card names the new
    // provider, and what the service offers may have changed; the list stays
    // open or closed as it is.
    void follow();
    ProviderCard *topCard() const { return top; }
    const std::vector<ProviderCard *> &listed() const { return others; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void fill();
    void place();
    int fullHeight() const;
    const Settings &settings;
    Provider current;
    // Why each provider was unavailable when the cards were made.
    std::vector<std::optional<QString>> shownReasons;
    std::function<void(Provider)> onPick;
    ProviderCard *top;
    std::vector<ProviderCard *> others;
    bool open = false;
    // Cards below the animated height are clipped away.
    Animated<double> shownHeight;
};

// A labelled text field with an optional note under it.
class SetupField : public QWidget
{
public:
    SetupField(const QString &label, const QString &text, std::function<void(const QString &)> onChanged,
               const QString &hint, const QString &note, bool obscure, QWidget *parent = nullptr);
    FieldBox *box() const { return field; }
    // The interface's face instead of the monospace one meant for keys.
    void useTextFace();
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override { return {300, arrange(300, false)}; }

protected:
    void resizeEvent(QResizeEvent *) override { arrange(width(), true); }

private:
    int arrange(int width, bool apply) const;
    TextLabel *title;
    FieldBox *field;
    TextLabel *note = nullptr;
};

// Two columns from 620 wide; a full item spans both.
class SetupGrid : public QWidget
{
public:
    static constexpr int twoColumnsAt = 620;
    static constexpr int gap = 14;
    struct Item
    {
        QWidget *child;
        bool full;
    };
    explicit SetupGrid(std::vector<Item> items, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override { return {twoColumnsAt, arrange(twoColumnsAt, false)}; }

protected:
    void resizeEvent(QResizeEvent *) override { arrange(width(), true); }
    bool event(QEvent *e) override;

private:
    int arrange(int width, bool apply) const;
    std::vector<Item> items;
};

class AiSection : public QWidget
{
public:
    AiSection(Settings &settings, DebouncedSave &saver, Clock &clock, QWidget *parent = nullptr);
    // What may have changed: the badge, the status line, the test button.
    void refresh();
    ProviderSetup &setup() { return model; }
    ProviderPicker *providerPicker() const { return picker; }
    SettingsBadge *badge() const { return badgeView; }
    TextLabel *status() const { return statusView; }

private:
    void switchTo(Provider provider);
    void buildFields();
    Settings &settings;
    ProviderSetup model;
    SettingsPanel *panel;
    SettingsBadge *badgeView;
    std::vector<LookChoice *> looks;
    ProviderPicker *picker;
    QWidget *fieldsPart = nullptr;
    SetupField *keyField = nullptr;
    bool wasTesting = false;
    Press *testButton;
    TextLabel *statusView;
};

} // namespace ovrin
