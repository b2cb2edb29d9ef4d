// The settings page through the changes that rebuild it: its profile panel
// keeps what it shows and the page keeps its place under the pointer.
#include "journey.h"

#include "kit/controls/toggle.h"
#include "l10n/l10n.h"
#include "settings/profile/profile.h"
#include "settings/settings_page.h"
#include "settings/settings_page_parts.h"
#include "shell/caption_bar.h"
#include "shell/page_area.h"

#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>

using namespace ovrin;
using ovrin::test::Journey;
using ovrin::test::named;

namespace {

} // namespace

TEST_F(Journey, SettingsPageKeepsTheProfilePanelAndItsPlaceThroughRebuilds)
{
    start();
    key(Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(pageAs<SettingsPage>());
    // A person with the pointer: the page's first control, which the shortcut gave the
    // focus, shows no mark once they click in the page.
    click(page(), QPoint(2, 2));
    QScrollBar *scroll = shell().pageArea()->scrollArea()->verticalScrollBar();
    const auto profile = [&] { return ovrin::test::find<ProfilePanel>(page()); };
    // Through the picker's menu, as a user picks a language.
    const auto pickLanguage = [&](const QString &name) {
        click(ovrin::test::find<LanguagePicker>(page()));
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        QAction *choice = nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == name)
                choice = action;
        ASSERT_TRUE(choice) << name.toStdString();
        click(menu, menu->actionGeometry(choice).center());
        settle(100);
        ASSERT_EQ(services().settings->language, name == "Deutsch" ? "de" : "en");
    };
    ASSERT_TRUE(profile());

    struct Rebuild
    {
        const char *name;
        std::function<void()> run;
    };
    const Rebuild rebuilds[] = {
        {"toggling Open at login", [&] { click(pageAs<SettingsPage>()->loginToggle()); }},
        {"back from the goals page",
         [&] {
             click(named(page(), l10n().settingsWorkItOut()));
             settle(300);
             key(Qt::Key_Escape);
         }},
        {"a language switch there and back",
         [&] {
             pickLanguage("Deutsch");
             pickLanguage("English");
         }},
    };
    for (const Rebuild &r : rebuilds) {
        SCOPED_TRACE(r.name);
        scroll->setValue(240);
        settle(300);
        ASSERT_EQ(scroll->value(), 240);
        const QImage before = profile()->grab().toImage();
        const int height = profile()->height();
        r.run();
        settle(400);
        EXPECT_EQ(scroll->value(), 240) << "the page stays where it was";
        ASSERT_TRUE(profile());
        EXPECT_EQ(profile()->height(), height);
        EXPECT_TRUE(profile()->grab().toImage() == before) << "the panel shows what it showed";
    }
}

// The goals page opens over the window but leaves the caption bar's strip:
// a click on minimise, maximise or close still reaches the caption bar.
TEST_F(Journey, TheGoalsPageLeavesTheCaptionButtonsWithinReach)
{
    start();
    key(Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(pageAs<SettingsPage>());
    click(named(page(), l10n().settingsWorkItOut()));
    settle(300);
    CaptionBar *bar = app().captionBar();
    for (const CaptionBar::Button b : {CaptionBar::Button::minimize, CaptionBar::Button::maximize, CaptionBar::Button::close}) {
        const QPoint at = bar->mapTo(window(), bar->buttonRect(b).center());
        QWidget *hit = window()->childAt(at);
        EXPECT_TRUE(hit == bar || bar->isAncestorOf(hit)) << "button " << int(b) << " lies under "
                                                          << ovrin::test::typeName(hit).toStdString();
    }
}
