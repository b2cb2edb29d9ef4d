/*
 * Builds the settings page and keeps it current. build() creates a new content widget holding the
 * profile panel (only with Sync), the journal, general, AI and shortcuts panels and the footer.
 * rebuild() brings that tree's changeable parts in line with Settings, the store and the login
 * switch, and runs build() again when the language has changed. Field edits write into Settings
 * and ask DebouncedSave for a later write. The page places the content by hand: resizeEvent sizes
 * it, and the event filter repeats that when the content's layout asks.
 */
#include "settings/settings_page.h"

#include "journal/sample/demo.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "journal/sync/sync.h"
#include "kit/control_keys.h"
#include "kit/controls/press.h"
#include "kit/controls/toggle.h"
#include "kit/fold.h"
#include "kit/kit_accessibility.h"
#include "kit/text/styles.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "pages/goals/goals_page.h"
#include "platform/login_items.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/host_services.h"
#include "settings/login_items_switch.h"
#include "settings/profile/profile.h"
#include "settings/provider_setup.h"
#include "settings/settings_layout.h"
#include "settings/settings_page_model.h"
#include "settings/settings_page_parts.h"
#include "settings/shortcuts_list.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace ovrin {
namespace {

// Widest the content column gets; the content sits at the page's left edge, so a page 1200 px wide
// holds a 900 px column with free space to its right.
constexpr int maxColumn = 900;
constexpr int sectionGap = 22;
constexpr int footerGap = 28;

void openGoalsPage(QWidget *window, Settings &settings, std::function<void(bool)> done)
{
    GoalsPage::open(window, settings, std::move(done));
}

// A cancelled dialog or an empty selection gives nullopt, which exportTo treats as nothing to do.
std::optional<QString> chooseExportFolder(QWidget *context)
{
    QFileDialog dialog(context);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, l10n().settingsExportHere());
    prepareFileDialog(dialog, StartFolder::documents);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

// Compact pages get a size 34, weight 800 title with line height 1 and tighter spacing;
// resizeEvent applies this again on each size change.
TextStyle titleStyle(bool small) { return small ? t(34, 800).withHeight(1.0).withSpacing(-1) : h1Style(); }

TextLabel *smallGrey(const QString &text) { return settingsText(text, t(13.5, 500, palette::muted)); }

// A line of widgets that only takes their own width.
QWidget *buttons(std::initializer_list<QWidget *> items, int spacing = 10)
{
    auto *row = new QWidget;
    auto *l = settingsLine(row, spacing);
    for (QWidget *w : items)
        l->addWidget(w, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

// Fills each link with the desktop's version: the system login items, this executable's path as
// the program to register, the folder dialog, a folder opener and the goals page.
SettingsPageLinks systemSettingsLinks(FooterLinks footer)
{
    SettingsPageLinks links;
    links.footer = std::move(footer);
    links.loginItems = [] { return LoginItems::system(); };
    links.program = QCoreApplication::applicationFilePath();
    links.chooseFolder = chooseExportFolder;
    // The program's opener when it registered one; whether it worked is not reported.
    links.openFolder = [](const QString &folder) {
        const QUrl url = QUrl::fromLocalFile(folder);
        if (UrlLauncher *launcher = hostServices().urlLauncher())
            launcher->open(url);
        else
            QDesktopServices::openUrl(url);
    };
    links.openGoals = openGoalsPage;
    return links;
}

// Initialisation follows the header's member order: save needs the clock, and loginSwitch needs
// loginItems, made just before it from the link or, without one, from the system.
SettingsPage::SettingsPage(ShellContext &c, SettingsPageLinks l, QWidget *parent)
    : Page(parent), context(c), links(std::move(l)),
      save(std::make_unique<DebouncedSave>(c.settings, c.nav.clock())),
      loginItems(links.loginItems ? links.loginItems() : LoginItems::system()),
      loginSwitch(std::make_unique<LoginSwitch>(c.settings, *loginItems, links.program))
{
    // Height for width lets a parent layout ask heightForWidth for the page's height, and Minimum
    // keeps the page from being made shorter than its hint.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The registration may have changed outside the app since the last visit.
    loginSwitch->sync();
    build();
    // What the AI section says of the cloud provider follows the sign-in,
    // which Sync announces rather than Settings.
    if (context.sync.sync)
        connect(context.sync.sync, &Notifier::changed, this, [this] {
            if (ai)
                ai->refresh();
        });
}

SettingsPage::~SettingsPage()
{
    // Leaving the page writes what was typed in the last half second.
    save->flush();
}

// Makes a complete new tree instead of editing the old one, so every text is read again from
// l10n(); the old tree is deleted only after the new one is shown and has the focus.
void SettingsPage::build()
{
    QPointer<QWidget> old = content;
    // Recorded before any text is made; rebuild compares Settings against it to know the texts are
    // stale.
    shownLanguage = context.settings.language;
    content = new QWidget(this);
    auto *col = settingsStack(content, 0);
    title = settingsText(l10n().settingsTitle(), titleStyle(compact(this)));
    announceAsHeading(title);
    col->addWidget(besideStatus(this, title));
    titleGap = new QWidget;
    titleGap->setFixedHeight(compact(this) ? 18 : 22);
    col->addWidget(titleGap);
    if (QWidget *profile = profilePlace()) {
        col->addWidget(profile);
        col->addSpacing(sectionGap);
    }
    col->addWidget(journalPanel());
    col->addSpacing(sectionGap);
    col->addWidget(generalPanel());
    col->addSpacing(sectionGap);
    ai = new AiSection(context.settings, *save, context.nav.clock());
    col->addWidget(ai);
    col->addSpacing(sectionGap);
    col->addWidget(shortcutsPanel());
    col->addSpacing(footerGap);
    col->addWidget(new SettingsFooter(context.settings, context.nav, links.footer));
    // Lets eventFilter see the content's layout requests, since no layout of the page places the
    // content.
    content->installEventFilter(this);
    content->show();
    // Fills what depends on state and hides the empty lines; shownLanguage already matches, so
    // this does not call build again.
    rebuild();
    resizeEvent(nullptr);
    updateGeometry();
    if (old) {
        // The control that was pressed (the language picker, in another language now) keeps the focus.
        carryFocus(old, content);
        old->hide();
        old->deleteLater();
    }
}

// The profile and account panel; it follows Settings and Sync by itself.
QWidget *SettingsPage::profilePlace()
{
    if (!context.sync.sync)
        return nullptr;
    return new ProfilePanel(context.settings, *context.sync.sync, context.nav.clock());
}

QWidget *SettingsPage::journalPanel()
{
    Settings &settings = context.settings;
    auto *panel = new SettingsPanel({settingsText(l10n().settingsJournal(), settingsH2())});
    panel->add(new SettingsRow(settingsText(l10n().settingsExport(), settingsBody()),
                               buttons({settingsButton(QStringLiteral("Markdown"), [this] { exportTo(false); }),
                                        settingsButton(QStringLiteral("CSV"), [this] { exportTo(true); })})));
    exportedLine = smallGrey(QString());
    panel->add(exportedLine);
    // Each edit writes the cleaned value into Settings and restarts the save delay: typing 2, 0, 0
    // within half a second writes the file once, 500 ms after the last key. goalText leaves the
    // field empty for a goal below 1, so the hint shows.
    kcal = new NumberField(goalText(settings.kcalGoal), QStringLiteral("2200"), QStringLiteral("kcal"),
                           [this](int v) {
                               context.settings.kcalGoal = v;
                               save->soon();
                           });
    kcal->edit()->setAccessibleName(l10n().settingsKcalGoal());
    panel->add(new SettingsRow(settingsText(l10n().settingsKcalGoal(), settingsBody()), kcal));
    protein = new NumberField(goalText(settings.proteinGoal), QStringLiteral("140"), QStringLiteral("g"),
                              [this](int v) {
                                  context.settings.proteinGoal = v;
                                  save->soon();
                              });
    protein->edit()->setAccessibleName(l10n().settingsProteinGoal());
    panel->add(new SettingsRow(settingsText(l10n().settingsProteinGoal(), settingsBody()), protein));
    panel->add(new SettingsRow(smallGrey(l10n().settingsGoalsNotSure()),
                               settingsButton(l10n().settingsWorkItOut(), [this] { workItOut(); })));

    demoText = settingsText(QString(), settingsBody());
    auto *keep = settingsButton(l10n().settingsDemoKeep(), [this] {
        demo.keep();
        refreshDemo();
    });
    keepButton = keep;
    deleteLabel = settingsText(QString(), t(14, 800, palette::white));
    deleteLabel->setOptions({.align = Qt::AlignCenter, .wrap = false, .shrinkToFit = true});
    auto *del = settingsKey(
        deleteLabel,
        [this] {
            // The first tap only asks for confirmation; the second removes the sample days, and a
            // failure's text is kept for the row to show.
            demoError = demo.tapDelete(context.store);
            refreshDemo();
        },
        palette::orange);
    demoRow = new SettingsRow(demoText, buttons({keep, del}));
    panel->add(demoRow);
    return panel;
}

QWidget *SettingsPage::generalPanel()
{
    Settings &settings = context.settings;
    auto *panel = new SettingsPanel({settingsText(l10n().settingsGeneral(), settingsH2())});
    panel->add(new SettingsRow(settingsText(l10n().settingsLanguage(), settingsBody()),
                               new LanguagePicker(settings.language, [this](const QString &code) {
                                   // setLanguage saves itself, and a failed save still tells the
                                   // listeners. The picker stays as it is; once rebuild finds the
                                   // language differs from shownLanguage, build replaces the whole
                                   // tree.
                                   saveSettings(context.settings, [&] { context.settings.setLanguage(code); });
                               })));
    // The toggle hands the choice to loginSwitch; rebuild then sets the toggle from
    // settings.openAtLogin and shows the switch's error, if any, below it.
    login = new Toggle(settings.openAtLogin, [this](bool on) {
        loginSwitch->set(on);
        rebuild();
    }, l10n().settingsOpenAtLogin());
    panel->add(new SettingsRow(settingsText(l10n().settingsOpenAtLogin(), settingsBody()), login));
    loginError = settingsText(QString(), t(13.5, 600, palette::orange));
    panel->add(loginError);
    return panel;
}

void SettingsPage::refreshDemo()
{
    const bool present = Demo::present(context.store);
    demoRow->setVisible(present);
    if (!present)
        return;
    const bool confirming = demo.confirming();
    QString text = confirming ? l10n().settingsDemoConfirm() : l10n().settingsDemoPresent();
    if (demoError)
        text += QLatin1Char('\n') + *demoError;
    demoText->setText(text);
    // Keep is offered only while the delete waits for its second tap.
    keepButton->setVisible(confirming);
    deleteLabel->setText(confirming ? l10n().settingsDelete() : l10n().settingsDemoDelete());
    deleteLabel->parentWidget()->setAccessibleName(deleteLabel->text());
}

// Goal fields are compared by value: a field reading "0150" while the goal is 150 keeps its text,
// and a field reading "180" after the goals page set 150 shows "150".
void SettingsPage::rebuild()
{
    if (!content)
        return;
    if (context.settings.language != shownLanguage) {
        // The picker's label, and with a new catalog every text, follow the choice.
        build();
        return;
    }
    exportedLine->setText(exported.value_or(QString()));
    exportedLine->setVisible(exported.has_value());
    // A goal that changed elsewhere (another device, the goals page) shows;
    // what is typed here is the goal already, so it is never replaced.
    for (const auto &[field, goal] : {std::pair{kcal, context.settings.kcalGoal},
                                      std::pair{protein, context.settings.proteinGoal}})
        if (cleanGoalDigits(field->edit()->text()).value != goal)
            field->setText(goalText(goal));
    refreshDemo();
    login->setValue(context.settings.openAtLogin);
    loginError->setText(loginSwitch->error().value_or(QString()));
    loginError->setVisible(loginSwitch->error().has_value());
    ai->refresh();
}

void SettingsPage::exportTo(bool csv)
{
    // Without a folder chooser, or when the dialog is cancelled, nothing happens and the previous
    // note stays.
    const std::optional<QString> folder = links.chooseFolder ? links.chooseFolder(window()) : std::nullopt;
    if (!folder)
        return;
    const ExportResult result = exportJournal(context.store, *folder, context.nav.clock().today(), csv);
    exported = result.message;
    // Only a successful export sets target, so only then does the file manager open.
    if (result.target && links.openFolder)
        links.openFolder(*result.target);
    rebuild();
}

void SettingsPage::workItOut()
{
    if (!links.openGoals)
        return;
    // The goals page may call back after this page is gone; the QPointer then makes the callback
    // do nothing.
    QPointer<SettingsPage> self(this);
    Settings *settings = &context.settings;
    links.openGoals(window(), *settings, [self, settings](bool saved) {
        if (!saved || !self)
            return;
        // setText does not emit textEdited, so these lines schedule no save; unlike goalText, a
        // goal of 0 shows as "0".
        self->kcal->setText(QString::number(settings->kcalGoal));
        self->protein->setText(QString::number(settings->proteinGoal));
    });
}

// Asks the content's layout for its height at the given width, capped at maxColumn and margins
// included; 0 before build.
int SettingsPage::heightForWidth(int width) const
{
    if (!content)
        return 0;
    const int w = std::min(width, maxColumn);
    return content->layout()->totalHeightForWidth(w);
}

QSize SettingsPage::sizeHint() const { return {maxColumn, heightForWidth(maxColumn)}; }

void SettingsPage::resizeEvent(QResizeEvent *)
{
    if (!content)
        return;
    const bool small = compact(this);
    title->setStyle(titleStyle(small));
    titleGap->setFixedHeight(small ? 18 : 22);
    const int w = std::min(width(), maxColumn);
    // The content is at least as tall as the page: a page of 1200 by 700 gives content 900 wide
    // and max(700, heightForWidth(900)) tall.
    content->setGeometry(0, 0, w, std::max(height(), heightForWidth(w)));
}

bool SettingsPage::eventFilter(QObject *watched, QEvent *e)
{
    // A line that appears or goes (the export message, the login error) moves what follows.
    if (watched == content && e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        resizeEvent(nullptr);
    }
    return Page::eventFilter(watched, e);
}

void SettingsPage::changeEvent(QEvent *e)
{
    // A LanguageChange from Qt rebuilds even when the language in Settings stays the same.
    if (e->type() == QEvent::LanguageChange && content)
        build();
    Page::changeEvent(e);
}

} // namespace ovrin
