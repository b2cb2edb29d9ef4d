#pragma once
// The settings page: the profile place, the journal and general sections,
// the AI set-up, the shortcuts and the footer. Every field writes into the
// process's Settings at once; the file follows 500 ms after the last change
// and at once when the page goes away.
#include "settings/settings_footer.h"
#include "settings/settings_page_model.h"
#include "shell/shell_slots.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace ovrin {

class AiSection;
class LanguagePicker;
class LoginItems;
class LoginSwitch;
class NumberField;
class TextLabel;
class Toggle;

struct SettingsPageLinks
{
    FooterLinks footer;
    // The start-at-login facility and the program it starts.
    std::function<std::unique_ptr<LoginItems>()> loginItems;
    QString program;
    // A folder for the export, none when cancelled; and the file manager on a folder.
    std::function<std::optional<QString>(QWidget *context)> chooseFolder;
    std::function<void(const QString &folder)> openFolder;
    // The goals page: calls back with true when it saved new goals.
    std::function<void(QWidget *context, Settings &settings, std::function<void(bool saved)> done)> openGoals;
};

// The links of the running app: the desktop's login items, dialogs and file manager.
SettingsPageLinks systemSettingsLinks(FooterLinks footer);

class SettingsPage : public Page
{
public:
    SettingsPage(ShellContext &context, SettingsPageLinks links, QWidget *parent = nullptr);
    ~SettingsPage() override;

    void rebuild() override;
    void exportTo(bool csv);
    void workItOut();

    NumberField *kcalField() const { return kcal; }
    NumberField *proteinField() const { return protein; }
    AiSection *aiSection() const { return ai; }
    Toggle *loginToggle() const { return login; }
    const DebouncedSave &saver() const { return *save; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void build();
    QWidget *profilePlace();
    QWidget *journalPanel();
    QWidget *generalPanel();
    void refreshDemo();

    ShellContext &context;
    SettingsPageLinks links;
    std::unique_ptr<DebouncedSave> save;
    std::unique_ptr<LoginItems> loginItems;
    std::unique_ptr<LoginSwitch> loginSwitch;
    DemoRemoval demo;
    std::optional<QString> exported;
    std::optional<QString> demoError;

    QWidget *content = nullptr;
    NumberField *kcal = nullptr;
    NumberField *protein = nullptr;
    TextLabel *exportedLine = nullptr;
    QWidget *demoRow = nullptr;
    TextLabel *demoText = nullptr;
    QWidget *keepButton = nullptr;
    TextLabel *deleteLabel = nullptr;
    Toggle *login = nullptr;
    TextLabel *loginError = nullptr;
    AiSection *ai = nullptr;
    TextLabel *title = nullptr;
    QWidget *titleGap = nullptr;
    QString shownLanguage;
};

} // namespace ovrin
