/*
 * Tests how release notes are split by language and listed by version, and how the update dialog
 * and the "what's new" card follow the updater. The fixture shows a 1000×800 window and opens the
 * dialog on it with a save callback that counts its calls. Each test sets up the feed from
 * UpdaterFixture, waits for an updater state, then compares the title, body and button labels.
 * Buttons are found by their text and clicked like a person would. The language is reset to
 * English before and after each test, so a test that switches it does not affect the next one.
 */
#include "kit/controls/big_button.h"
#include "kit/controls/press.h"
#include "kit/text/i18n.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "shell/updater/release_notes.h"
#include "shell/updater/update_dialog.h"
#include "shell/updater/update_dialog_parts.h"
#include "shell/updater/whats_new.h"
#include "support/printers.h"
#include "updater_testing.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>

using namespace ovrin;
using namespace ovrin::test;

namespace {

// In row order, so comparisons check the order of the buttons too.
QStringList labels(const ButtonRow *row)
{
    QStringList out;
    for (const Press *b : row->buttons())
        out << buttonText(b);
    return out;
}

// The first button whose text matches, or null, which click reports with the button's text.
Press *buttonNamed(const ButtonRow *row, const QString &text)
{
    for (Press *b : row->buttons())
        if (buttonText(b) == text)
            return b;
    return nullptr;
}

class UpdateDialogTest : public UpdaterFixture
{
protected:
    QWidget window;
    std::unique_ptr<Updater> updater;
    // Counts calls of the save callback passed to showUpdateDialog; a restart is expected to save
    // once.
    int saves = 0;

    void SetUp() override
    {
        UpdaterFixture::SetUp();
        useLanguage(englishLanguage());
        window.resize(1000, 800);
        window.show();
    }
    void TearDown() override { useLanguage(englishLanguage()); }

    // Both are found as children of the window, so an old dialog must be deleted before a new one
    // can be found.
    UpdateModal *modal() const { return window.findChild<UpdateModal *>(); }
    UpdateDialog *dialog() const { return window.findChild<UpdateDialog *>(); }

    void open()
    {
        updater = started();
        showUpdateDialog(&window, *updater, [this] {
            ++saves;
            return true;
        });
        ASSERT_TRUE(dialog());
    }

    void click(const QString &button)
    {
        // A person only ever clicks a laid-out dialog; on a loaded machine the
        // wait can return before the rebuild's layout requests have run.
        QCoreApplication::sendPostedEvents();
        Press *b = buttonNamed(dialog()->buttons(), button);
        ASSERT_TRUE(b) << button.toStdString();
        // Clicks the button's centre, then runs pending events so the handler's effects show
        // before the next check.
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        QCoreApplication::processEvents();
    }

    bool closed() const
    {
        const UpdateModal *m = modal();
        // A modal that is still present but closing counts as closed.
        return !m || m->closing();
    }
};

} // namespace

// "# code" starts a section, with trailing spaces, tabs and CRLF tolerated; a repeated language
// keeps its last section ("en" → "Hi"); text before the first heading is dropped. "#en", "#  de"
// and "# zh Hans" are not headings, so only pt-BR is found and takes the lines after it.
TEST(ReleaseNotes, SectionsByLanguage)
{
    using Sections = std::map<QString, QString>;
    struct Case
    {
        QString text;
        Sections want;
    } cases[] = {
        {"intro\n# en\nHello\n# de  \nHallo\n# en\nHi", {{"en", "Hi"}, {"de", "Hallo"}}},
        {"intro\r\n# en\r\n- one\r\n- two\r\n# de\t\r\nHallo\r\n", {{"en", "- one\n- two"}, {"de", "Hallo"}}},
        {"no sections here", {}},
        {"#en\nx\n#  de\ny\n# pt-BR\nOlá\n# zh Hans\nz", {{"pt-BR", "Olá\n# zh Hans\nz"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(noteSections(c.text), c.want) << c.text.toStdString();
}

// Versions are ordered by number, newest first, from the running version down, so 1.1.0 is left
// out; a file with no sections is used whole, and a language with no section ("pl") falls back to
// English.
TEST(ReleaseNotes, NewestFirstUpToTheRunningVersion)
{
    QTemporaryDir dir;
    auto write = [&](const QString &version, const QByteArray &text) {
        QFile f(dir.filePath(version + ".md"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    for (const char *v : {"1.0.1", "1.0.2", "1.1.0"})
        write(v, QByteArray("# en\nNotes of ") + v);
    write("1.0.3", "# en\n  English  \n# de\nDeutsch\n");
    write("1.0.0", "Whole file\n");

    auto versions = [](const std::vector<ReleaseNote> &notes) {
        QStringList out;
        for (const ReleaseNote &n : notes)
            out << n.version;
        return out;
    };
    const auto en = releaseNotes(dir.path(), "1.0.3", "en");
    EXPECT_EQ(versions(en), QStringList({"1.0.3", "1.0.2", "1.0.1", "1.0.0"}));
    EXPECT_EQ(en[0].notes, "English");
    EXPECT_EQ(en[3].notes, "Whole file");
    EXPECT_EQ(releaseNotes(dir.path(), "1.0.3", "de")[0].notes, "Deutsch");
    EXPECT_EQ(releaseNotes(dir.path(), "1.0.3", "pl")[0].notes, "English");
    // An empty running version lists every version.
    EXPECT_EQ(versions(releaseNotes(dir.path(), "", "en")).first(), "1.1.0");

    // Writes 0.0.0–0.13.0: at most ten notes come back, 0.13.0 down to 0.4.0, which shows 0.13
    // counts as newer than 0.4.
    for (int i = 0; i < 14; ++i)
        write(QStringLiteral("0.%1.0").arg(i), "# en\nold");
    const auto many = releaseNotes(dir.path(), "0.13.0", "en");
    ASSERT_EQ(many.size(), 10u);
    EXPECT_EQ(many.front().version, "0.13.0");
    EXPECT_EQ(many.back().version, "0.4.0");

    EXPECT_TRUE(releaseNotes(dir.filePath("missing"), "1.0.3", "en").empty());
}

// Every language gets non-empty notes for the running version, directly or through the English
// fallback.
TEST(ReleaseNotes, TheAppsOwnNotesCoverItsVersion)
{
    const QString dir = releaseNotesDir();
    ASSERT_FALSE(dir.isEmpty());
    const auto notes = releaseNotes(dir, OVRIN_TEST_APP_VERSION, "en");
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front().version, OVRIN_TEST_APP_VERSION);
    for (const Language &l : languages())
        EXPECT_FALSE(releaseNotes(dir, OVRIN_TEST_APP_VERSION, l.code).front().notes.isEmpty()) << l.code.toStdString();
}

TEST(UpdateNotesView, LinesBecomeHeadingsBulletsAndText)
{
    using K = NoteLine::Kind;
    const std::vector<NoteLine> want = {
        {K::heading, "New"},   {K::bullet, "Faster sync"}, {K::bullet, "Tray"},
        {K::text, "-no space"}, {K::heading, "Fixes"},      {K::text, "Plain   line"},
    };
    // "- " and "* " make bullets, "-" with no space stays text, "#" makes a heading with or
    // without a space, blank lines go, and spaces inside a line are kept.
    EXPECT_EQ(noteLines("## New\n- Faster sync  \n\n   * Tray  \t\n-no space\n#Fixes\r\n  \nPlain   line\n"),
              want);
}

TEST(UpdateNotesView, LongLinesWrapInsideTheBox)
{
    // 220 is the largest height the box may take; a longer text scrolls inside it.
    UpdateNotes box("- " + QString("A long line of release notes ").repeated(4), 220);
    const int height = box.heightForWidth(300);
    box.resize(300, height);
    box.show();
    QCoreApplication::processEvents();
    const QScrollArea *area = box.scrollArea();
    // The wrapped text is never wider than the viewport, so it does not scroll sideways.
    EXPECT_LE(area->widget()->width(), area->viewport()->width());
    EXPECT_GT(height, 3 * 14) << "the line takes more than one row";
    EXPECT_EQ(UpdateNotes("- " + QString("Many lines\n").repeated(40), 220).heightForWidth(300), 220);
}

TEST_F(UpdateDialogTest, ACopyThatDoesNotUpdateItselfSaysSo)
{
    // Without the uninstaller beside the program, the dialog says it does not update itself and
    // the feed is never asked.
    QFile::remove(program + "/unins000.exe");
    open();
    EXPECT_EQ(dialog()->title()->text(), "Updates");
    EXPECT_EQ(dialog()->body()->text(), l10n().updaterNotSelf());
    EXPECT_EQ(labels(dialog()->buttons()), QStringList({"OK"}));
    EXPECT_EQ(feed.requests.size(), 0);
    click("OK");
    EXPECT_TRUE(closed());
}

TEST_F(UpdateDialogTest, FollowsTheUpdaterFromCheckToRestart)
{
    offer(setupBytes, setupBytes.size(), keys.sign(setupBytes));
    // Puts a notes field at the front of the manifest, which gives one heading and one bullet.
    feed.manifest.replace("{", R"({"notes":"## Better\n- Faster sync",)");
    open();
    EXPECT_EQ(dialog()->title()->text(), "Checking for updates…");
    ASSERT_TRUE(dialog()->bar());
    // The bar has no value while checking and one while downloading.
    EXPECT_FALSE(dialog()->bar()->value());
    EXPECT_EQ(labels(dialog()->buttons()), QStringList({"Cancel"}));

    ASSERT_TRUE(waitFor([&] { return updater->state() == UpdateState::available; }));
    EXPECT_EQ(dialog()->title()->text(), "Ovrin 1.1.0 is out");
    EXPECT_EQ(dialog()->body()->text(), "You have 1.0.3.");
    ASSERT_TRUE(dialog()->notes());
    EXPECT_EQ(dialog()->notes()->lines().size(), 2u);
    EXPECT_EQ(labels(dialog()->buttons()), QStringList({"Skip this version", "Later", "Install"}));

    click("Install");
    EXPECT_FALSE(closed());
    EXPECT_EQ(updater->state(), UpdateState::downloading);
    EXPECT_EQ(dialog()->title()->text(), "Downloading Ovrin 1.1.0…");
    EXPECT_EQ(labels(dialog()->buttons()), QStringList({"Cancel"}));
    ASSERT_TRUE(dialog()->bar() && dialog()->bar()->value());

    ASSERT_TRUE(waitFor([&] { return updater->state() == UpdateState::ready; }));
    EXPECT_EQ(dialog()->title()->text(), "Ovrin 1.1.0 is ready");
    EXPECT_EQ(labels(dialog()->buttons()), QStringList({"Later", "Restart"}));
    click("Restart");
    EXPECT_EQ(saves, 1);
    ASSERT_EQ(launcher.launches.size(), 1);
    // Restart saves, launches the installer with "/RELAUNCH=1" as its last argument and exits with
    // 0.
    EXPECT_EQ(launcher.launches[0].arguments.last(), "/RELAUNCH=1");
    EXPECT_EQ(exits, QList<int>({0}));
}

TEST_F(UpdateDialogTest, AvailableWithoutNotesAndItsChoices)
{
    feed.manifest = R"({"version":"1.1.0"})";
    open();
    ASSERT_TRUE(waitFor([&] { return updater->state() == UpdateState::available; }));
    EXPECT_FALSE(dialog()->notes());
    click("Later");
    EXPECT_TRUE(closed());
    EXPECT_EQ(updater->laterVersion(), "1.1.0");

    // Deletes the closed modal so findChild finds the new dialog, which is opened without a save
    // callback.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    showUpdateDialog(&window, *updater);
    ASSERT_TRUE(waitFor([&] { return updater->state() == UpdateState::available; }));
    click("Skip this version");
    EXPECT_EQ(updater->skipped(), "1.1.0");
    EXPECT_FALSE(updater->pending());
}

TEST_F(UpdateDialogTest, TryAgainChecksOrDownloadsAgain)
{
    feed.manifestStatus = 500;
    open();
    ASSERT_TRUE(waitFor([&] { return updater->state() == UpdateState::failed; }));
    EXPECT_EQ(dialog()->title()->text(), "Hmm");
    EXPECT_EQ(dialog()->body()->text(), l10n().updaterCheckFailed());
    EXPECT_EQ(labels(dialog()->buttons()), QStringList({"Close", "Try again"}));

    feed.manifestStatus = 200;
    offer(setupBytes, setupBytes.size(), keys.sign(setupBytes));
    feed.installerStatus = 503;
    click("Try again");
    ASSERT_TRUE(waitFor([&] { return updater->state() == UpdateState::available; }));
    click("Install");
    ASSERT_TRUE(waitFor([&] { return updater->state() == UpdateState::failed; }));
    EXPECT_EQ(dialog()->body()->text(), l10n().updaterInstallFailed());

    feed.installerStatus = 200;
    // A second try after a failed install downloads again without fetching the manifest again.
    const int asked = feed.count("/windows/update-windows-x64.json");
    click("Try again");
    EXPECT_EQ(updater->state(), UpdateState::downloading);
    ASSERT_TRUE(waitFor([&] { return updater->state() == UpdateState::ready; }));
    EXPECT_EQ(feed.count("/windows/update-windows-x64.json"), asked);
}

TEST_F(UpdateDialogTest, AClickOutsideCloses)
{
    feed.manifest = R"({"version":"1.0.3"})";
    open();
    ASSERT_TRUE(waitFor([&] { return updater->state() == UpdateState::upToDate; }));
    EXPECT_EQ(dialog()->body()->text(), "Ovrin 1.0.3 is the newest version.");
    // A click inside the dialog keeps it open; one on the modal around it closes it.
    QTest::mouseClick(dialog(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(closed());
    QTest::mouseClick(modal(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(closed());
}

TEST_F(UpdateDialogTest, WhatsNewListsTheNotesUpToTheRunningVersion)
{
    for (const char *v : {"1.0.1", "1.0.2", "1.0.3", "1.1.0"}) {
        QFile f(notes + "/" + v + ".md");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("# en\n- In ") + v + "\n# de\n- In Version " + v);
    }
    updater = started();
    // With German chosen, the German sections are shown and 1.1.0, newer than the running 1.0.3,
    // is left out; the running version is the marked first line.
    useLanguage(*std::find_if(languages().begin(), languages().end(), [](const Language &l) { return l.code == "de"; }));
    ASSERT_EQ(ovrin::language().code, "de");
    showWhatsNew(&window, *updater);
    auto *card = window.findChild<WhatsNew *>();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->versionLines(), QStringList({"Ovrin 1.0.3", "Ovrin 1.0.2", "Ovrin 1.0.1"}));
    EXPECT_EQ(card->markedIndex(), 0);
    EXPECT_EQ(card->notes()[0].notes, "- In Version 1.0.3");
    QTest::mouseClick(card->okButton(), Qt::LeftButton, {}, card->okButton()->rect().center());
    EXPECT_TRUE(closed());

    // With no notes directory, the card still opens, empty.
    QDir(notes).removeRecursively();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    showWhatsNew(&window, *updater);
    card = window.findChild<WhatsNew *>();
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->notes().empty());
    EXPECT_TRUE(card->versionLines().isEmpty());
}
