/*
 * Tests the settings page against a real journal store and settings file in a temporary folder, an
 * in-memory secret store and a manual clock, so debounced saves and animations move only when a
 * test advances time. The fixture's open() builds a page whose links record folder choices, opened
 * folders and the goals dialog instead of showing system UI. Each test acts through keys, clicks
 * or direct calls, then checks the widgets and the Settings object. The `saves` spy counts the
 * settings' changed signal, which the tests read as writes, and rebuild() stands in for the
 * shell's answer to a Settings notification.
 */
#include "settings/settings_page.h"

#include "core/clock.h"
#include "core/json.h"
#include "journal/sample/demo.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "kit/controls/press.h"
#include "kit/controls/toggle.h"
#include "kit/motion/motion.h"
#include "kit/text/i18n.h"
#include "kit/text/text_paint.h"
#include "platform/login_items.h"
#include "platform/secret_store.h"
#include "settings/provider_setup.h"
#include "settings/settings_page_parts.h"
#include "shell/nav.h"
#include "support/files.h"

#include <QAccessible>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <tuple>

namespace ovrin {
namespace {

// Whether a screen reader hears the choice as the selected one.
bool heardSelected(QWidget *w)
{
    QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(w);
    return heard && heard->role() == QAccessible::Button && heard->state().selectable && heard->state().selected;
}

// Members are built in declaration order, and that order is needed: dir comes before the store and
// settings that take paths in it, clock before store and nav, and settings before the context and
// the spy that use it.
struct PageFixture : ::testing::Test
{
    QTemporaryDir dir;
    MemorySecretStore secrets;
    // Time moves only when a test calls advance(), which is what fires the page's delayed save
    // and, once the animation driver is pointed here, its animations.
    ManualClock clock{QDateTime(QDate(2025, 3, 7), QTime(9, 0))};
    Store store{QString(), dir.filePath("journal"), {}, clock};
    // The settings file lives in a subfolder, which the unwritable-folder test blocks. The secret
    // store is passed in so keys land there and not in the file.
    std::unique_ptr<Settings> settings = Settings::at(dir.filePath("Pendrel/settings.json"), &secrets);
    Nav nav{clock, {}, [](const QString &) {}};
    SyncLink sync;
    ShellContext context{store, *settings, nav, sync};
    // Made after settings exist; it only counts signals and never resets between steps, so counts
    // add up across one test.
    QSignalSpy saves{settings.get(), &Notifier::changed};
    // Empty means the folder chooser was cancelled; once set to a path, export writes there.
    std::optional<QString> chosen;
    QStringList opened;
    bool goalsOpened = false;

    // Each call makes fresh links and a new page, so a test can close a page and reopen one to see
    // what was kept.
    std::unique_ptr<SettingsPage> open()
    {
        SettingsPageLinks links;
        const QString folder = dir.filePath("autostart");
        // Points the login entry at a folder inside the temporary dir, where the login test looks
        // for the written entry file.
        links.loginItems = [folder] { return LoginItems::autostart(folder); };
        links.program = QStringLiteral("/opt/ovrin/Ovrin");
        links.chooseFolder = [this](QWidget *) { return chosen; };
        links.openFolder = [this](const QString &f) { opened << f; };
        // Stands in for the goals dialog: it writes 1900 and 120 straight into the settings and
        // reports success, so workItOut can be checked for refilling the fields.
        links.openGoals = [this](QWidget *, Settings &s, std::function<void(bool)> done) {
            goalsOpened = true;
            s.kcalGoal = 1900;
            s.proteinGoal = 120;
            done(true);
        };
        auto page = std::make_unique<SettingsPage>(context, std::move(links));
        // Sized to its own height for 800 px so every section is laid out and visible, which
        // label()'s visibility check needs.
        page->resize(800, page->heightForWidth(800));
        page->show();
        return page;
    }

    // Returns the first visible label with exactly this text, or nullptr, so tests use it both to
    // find a label and to assert that one is absent.
    static TextLabel *label(QWidget *w, const QString &text)
    {
        for (TextLabel *l : w->findChildren<TextLabel *>())
            if (l->text() == text && l->isVisibleTo(w))
                return l;
        return nullptr;
    }
};

TEST_F(PageFixture, GoalFieldsTakeDigitsAndSaveOnceAfterTheLastKey)
{
    auto page = open();
    QLineEdit *kcal = page->kcalField()->edit();
    kcal->setFocus();
    kcal->selectAll();
    // Typing over a selection: the letters are dropped, leaving 250 with the cursor after its
    // three digits.
    QTest::keyClicks(kcal, QStringLiteral("2a5b0"));
    EXPECT_EQ(kcal->text(), QStringLiteral("250"));
    EXPECT_EQ(kcal->cursorPosition(), 3);
    // The goal takes the value at once, but nothing is written until 500 ms of clock pass after
    // the last key.
    EXPECT_EQ(settings->kcalGoal, 250);
    EXPECT_EQ(saves.count(), 0);
    clock.advance(500);
    EXPECT_EQ(saves.count(), 1);

    // Clearing the field sets the goal to 0 and shows the default as the placeholder.
    QTest::keyClick(kcal, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(kcal, Qt::Key_Backspace);
    EXPECT_EQ(settings->kcalGoal, 0);
    EXPECT_EQ(kcal->placeholderText(), QStringLiteral("2200"));
    page.reset(); // leaving the page writes at once
    EXPECT_EQ(saves.count(), 2);
    // Reloading from the file proves the flushed write held 0, and a new page shows an empty field
    // rather than "0".
    EXPECT_EQ(Settings::at(settings->path, &secrets)->kcalGoal, 0);
    EXPECT_EQ(open()->kcalField()->edit()->text(), QString());
}

TEST_F(PageFixture, GoalFieldsFollowAGoalThatChangedElsewhereAndKeepWhatIsTyped)
{
    auto page = open();
    QLineEdit *kcal = page->kcalField()->edit();
    // As a pull from another device brings them.
    settings->kcalGoal = 1800;
    settings->proteinGoal = 150;
    // rebuild refills fields from the settings while they are not being typed in.
    page->rebuild(); // as the shell does when Settings notify
    EXPECT_EQ(kcal->text(), QStringLiteral("1800"));
    EXPECT_EQ(page->proteinField()->edit()->text(), QStringLiteral("150"));

    kcal->setFocus();
    kcal->selectAll();
    QTest::keyClicks(kcal, QStringLiteral("175"));
    // With focus in the field and text typed, rebuild leaves the typed text, which already matches
    // the goal.
    page->rebuild();
    EXPECT_EQ(kcal->text(), QStringLiteral("175"));
    EXPECT_EQ(settings->kcalGoal, 175);
}

TEST_F(PageFixture, ExportAndWorkItOut)
{
    auto page = open();
    // With no folder chosen the export does nothing: no folder opened and none created.
    page->exportTo(true); // cancelled
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(QDir(dir.path()).exists("Ovrin 2025-03-07 CSV"));

    chosen = dir.path();
    page->exportTo(true);
    ASSERT_EQ(opened.size(), 1);
    // A successful export opens exactly one folder and names it in the page's notice.
    EXPECT_TRUE(label(page.get(), QStringLiteral("Exported to ") + opened[0]));

    page->workItOut();
    EXPECT_TRUE(goalsOpened);
    EXPECT_EQ(page->kcalField()->edit()->text(), QStringLiteral("1900"));
    EXPECT_EQ(page->proteinField()->edit()->text(), QStringLiteral("120"));
}

TEST_F(PageFixture, SampleDaysRowAsksBeforeItRemoves)
{
    // Without sample data the notice is not shown.
    EXPECT_FALSE(label(open().get(), QStringLiteral("The sample days from when you started are still in the journal.")));
    Demo::add(store, {.food = true, .training = true, .todos = true}, 2200, clock);
    auto page = open();
    TextLabel *del = label(page.get(), QStringLiteral("Delete sample days"));
    ASSERT_TRUE(del);
    auto *button = static_cast<Press *>(del->parentWidget());
    // The first click only asks; the button's label turns into the question, with "Keep them"
    // offered.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->faceRect().center().toPoint());
    EXPECT_TRUE(label(page.get(), QStringLiteral("Delete the sample days? What you wrote yourself stays.")));
    EXPECT_TRUE(label(page.get(), QStringLiteral("Keep them")));
    // A second click on the same button confirms, and the sample days are removed.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->faceRect().center().toPoint());
    EXPECT_FALSE(Demo::present(store));
    page->rebuild();
    // After a rebuild the row is gone.
    EXPECT_FALSE(label(page.get(), QStringLiteral("Delete")));
}

TEST_F(PageFixture, LanguageMenuListsAutoThenFifteen)
{
    // An unknown system locale; the source is reset right after so later tests see the default.
    setSystemLocalesSource([] { return QStringList{QStringLiteral("tlh-001")}; });
    const auto choices = languageChoices();
    setSystemLocalesSource({});
    // Sixteen entries: "auto" first, then fifteen languages. The auto label falls back to English,
    // and so does an unknown code.
    ASSERT_EQ(choices.size(), 16u);
    EXPECT_EQ(choices[0].code, QStringLiteral("auto"));
    EXPECT_EQ(choices[0].label, QStringLiteral("System (English)"));
    EXPECT_EQ(choices[12].label, QStringLiteral("日本語"));
    EXPECT_EQ(languageLabel(QStringLiteral("xx")), QStringLiteral("English"));
}

TEST_F(PageFixture, OpenAtLoginFollowsTheEntry)
{
    auto page = open();
    Toggle *toggle = page->loginToggle();
    // Turning the toggle on sets the setting and writes the entry file in the temporary autostart
    // folder.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(settings->openAtLogin);
    EXPECT_TRUE(QFile::exists(dir.filePath("autostart/Ovrin.desktop")));
    page.reset();
    // Removed outside the app: the next opening shows it off.
    QFile::remove(dir.filePath("autostart/Ovrin.desktop"));
    // On opening, the page reads the entry file itself, so a removed file turns the setting and
    // the toggle off.
    page = open();
    EXPECT_FALSE(settings->openAtLogin);
    EXPECT_FALSE(page->loginToggle()->value());
}

TEST_F(PageFixture, KeyTypedJustBeforeASwitchIsKept)
{
    auto page = open();
    QLineEdit *key = nullptr;
    // The loop keeps the last password-mode field in the AI section as the key field.
    for (QLineEdit *e : page->aiSection()->findChildren<QLineEdit *>())
        if (e->echoMode() == QLineEdit::Password)
            key = e;
    ASSERT_TRUE(key);
    QTest::keyClicks(key, QStringLiteral("sk-typed"));
    // Switching provider right after typing, before the field loses focus.
    page->aiSection()->setup().switchTo(Provider::openai);
    // The typed key is stored under the provider active when it was typed.
    EXPECT_EQ(secrets.get(QStringLiteral("Pendrel AI"), QStringLiteral("claude")), QStringLiteral("sk-typed"));
    // A missing file reads as empty, so the check also holds if nothing was written.
    EXPECT_FALSE(readFile(settings->path).value_or("").contains("sk-typed"));
}

TEST_F(PageFixture, LookRingFollowsThePick)
{
    auto page = open();
    // A pick is found by matching both its accessible name and its tooltip to the same text.
    auto choice = [&](const QString &name) -> QWidget * {
        for (QWidget *w : page->aiSection()->findChildren<QWidget *>())
            if (w->accessibleName() == name && w->toolTip() == name)
                return w;
        return nullptr;
    };
    ASSERT_TRUE(choice(QStringLiteral("Smile")) && choice(QStringLiteral("Wave")));
    // Before any pick, "Wink" is heard as selected.
    EXPECT_TRUE(heardSelected(choice(QStringLiteral("Wink"))));
    QTest::mouseClick(choice(QStringLiteral("Wave")), Qt::LeftButton);
    EXPECT_EQ(settings->ovrinFace, QStringLiteral("wave"));
    page->rebuild(); // as the shell does when Settings notify
    EXPECT_TRUE(heardSelected(choice(QStringLiteral("Wave"))));
    EXPECT_FALSE(heardSelected(choice(QStringLiteral("Wink"))));
}

// A settings folder that cannot be written: each pick holds for the run and
// the settings say why, where the card reads it; nothing escapes the click.
TEST_F(PageFixture, PicksTheSettingsFileCannotKeepHoldForTheRun)
{
    // Written first so the file exists before its folder is made unwritable for the rest of the
    // test.
    settings->save();
    auto page = open();
    test::UnwritableFolder blocked(dir.filePath("Pendrel"));
    auto choice = [&](const QString &name) -> QWidget * {
        for (QWidget *w : page->aiSection()->findChildren<QWidget *>())
            if (w->accessibleName() == name && w->toolTip() == name)
                return w;
        return nullptr;
    };
    // "Wave" sets the face and a colour; "White" then changes only the colour and keeps the face,
    // so both kinds of pick are checked against the same blocked file.
    for (const auto &[name, face, color] : {std::tuple{"Wave", "wave", "violet"}, {"White", "wave", "white"}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(choice(QString::fromLatin1(name)));
        QTest::mouseClick(choice(QString::fromLatin1(name)), Qt::LeftButton);
        EXPECT_EQ(settings->ovrinFace, QString::fromLatin1(face));
        EXPECT_EQ(settings->ovrinColor, QString::fromLatin1(color));
        // The failed write is recorded, but the in-memory pick stays and the ring still moves
        // after rebuild.
        EXPECT_TRUE(settings->saveFailure());
        page->rebuild();
        EXPECT_TRUE(heardSelected(choice(QString::fromLatin1(name)))) << "the ring follows the pick";
    }
}

TEST_F(PageFixture, OpeningProviderListPushesWhatFollowsAlong)
{
    // Animations now step only with clock.advance; the driver is reset after the last measurement.
    AnimationDriver::instance().setClock(&clock);
    auto page = open();
    QWidget *test = label(page.get(), QStringLiteral("Test it"));
    ASSERT_TRUE(test);
    auto testTop = [&] {
        // Each level of the page takes its new height in a layout request of its own.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::sendPostedEvents();
        return test->mapTo(page.get(), QPoint()).y();
    };
    const int closed = testTop();
    // Opening the provider list: 96 ms later the button has moved part of the way, and by 208 ms
    // it has moved all of it.
    page->aiSection()->providerPicker()->toggle();
    clock.advance(96);
    const int mid = testTop();
    clock.advance(112);
    const int opened = testTop();
    AnimationDriver::instance().setClock(nullptr);
    EXPECT_GT(mid, closed);
    EXPECT_LT(mid, opened);
    // The full shift is two cards and two gaps.
    EXPECT_EQ(opened - closed, 2 * (ProviderPicker::cardHeight + ProviderPicker::cardGap));
}

} // namespace
} // namespace ovrin
