/*
 * Tests start-up: where the data folder comes from, the device name, where the first window goes
 * and how small it may get, and how RootView opens the journal and reveals the window. It also
 * covers start-up failures: a StartupError from openServices or from RootView::start, and the
 * dialog reportStartupFailure shows in the language of the saved settings. A journal file that
 * fails to open must stay byte for byte the same. The fixture points the data and app-data folders
 * at a temporary directory, clears the variables that pick the first page, fakes one 1920×1080
 * display and drives animations from a manual clock.
 */
#include "core/clock.h"
#include "fake_window.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "kit/motion/motion.h"
#include "kit/text/i18n.h"
#include "shell/caption_bar.h"
#include "shell/main_window.h"
#include "shell/placeholders.h"
#include "shell/shell_slots.h"
#include "shell/startup.h"
#include "support/env.h"
#include "support/fake_message_boxes.h"
#include "support/files.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ovrin;

TEST(Startup, DataFolderAndDeviceName)
{
    QTemporaryDir tmp;
    {
        // PENDREL_DIR names the data folder directly, and the journal lives in that same folder.
        test::ScopedEnv env("PENDREL_DIR", tmp.filePath("d").toUtf8());
        EXPECT_EQ(dataDir(), tmp.filePath("d"));
        EXPECT_EQ(journalDir(), tmp.filePath("d"));
    }
    {
        test::ScopedEnv env;
        env.set("PENDREL_DIR", "").set("APPDATA", tmp.path().toUtf8());
        // An empty PENDREL_DIR falls back to an Ovrin folder under APPDATA.
        EXPECT_EQ(dataDir(), QDir(tmp.path()).filePath("Ovrin")) << "empty counts as unset";
    }
    // Only one trailing .local is dropped: a.local.local keeps a.local, and my.local.box, where
    // .local is not at the end, stays whole.
    EXPECT_EQ(deviceName("studio.local"), "Ovrin on studio");
    EXPECT_EQ(deviceName("my.local.box"), "Ovrin on my.local.box");
    EXPECT_EQ(deviceName("a.local.local"), "Ovrin on a.local");
}

TEST(Startup, CentresOnTheDisplayUnderThePointer)
{
    // Each Display holds its full geometry, its work area and its scale.
    const ovrin::Display left{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1};
    const ovrin::Display right{{1920, 0, 2560, 1440}, {1920, 0, 2560, 1400}, 1};
    const ovrin::Display small{{0, 0, 1024, 768}, {0, 30, 1024, 738}, 1};
    const QSize size(1280, 860);
    // The pointer at (2000, 100) is on the right display, so the window is centred in its work
    // area: x = 1920 + (2560 − 1280) / 2, y = (1400 − 860) / 2 = 270.
    EXPECT_EQ(startBounds({left, right}, left, {2000, 100}, size), QRect(1920 + 640, 270, 1280, 860));
    // (320, 90) is (1920 − 1280) / 2 and (1040 − 860) / 2 on the left display's work area.
    EXPECT_EQ(startBounds({left, right}, left, {-50, -50}, size), QRect(320, 90, 1280, 860))
        << "the primary display when none holds the pointer";
    // On a 1024×738 work area neither side fits, so the window becomes the whole work area,
    // starting at its 30-pixel top offset.
    EXPECT_EQ(startBounds({small}, small, {10, 10}, size), QRect(0, 30, 1024, 738)) << "kept within the visible area";
    const ovrin::Display laptop{{0, 0, 1366, 768}, {0, 0, 1366, 728}, 1};
    // Width 1280 fits in 1366 and is centred at 43; height 860 does not fit in 728, so it shrinks
    // to 728 at the top.
    EXPECT_EQ(startBounds({laptop}, laptop, {10, 10}, size), QRect(43, 0, 1280, 728)) << "only the side that does not fit shrinks";
}

TEST(Startup, TheWindowFitsTheVisibleAreaAtEveryScale)
{
    // 1920 × 1080 at scales 1, 1.5 and 2, less a 24-pixel panel.
    struct Case
    {
        double scale;
        QSize minimum;
    };
    // At scale 2 the logical screen is 960×540 and the work area 960×516, so the minimum height
    // drops from 600 to 516; at 1.5 the 1280×696 area still holds 900×600.
    for (const Case &c : {Case{1, {900, 600}}, Case{1.5, {900, 600}}, Case{2, {900, 516}}}) {
        const QRect screen(0, 0, int(1920 / c.scale), int(1080 / c.scale));
        const ovrin::Display display{screen, screen.adjusted(0, 0, 0, -24), c.scale};
        test::FakeWindow window;
        test::FakeScreens screens;
        screens.all = {display};
        screens.primary = display;
        applyWindowOptions(window, &screens);
        EXPECT_EQ(window.minimum, c.minimum) << "scale " << c.scale;
        // The window's rectangle, grown to at least the minimum size, must still lie within the
        // work area.
        EXPECT_TRUE(display.workArea.contains(QRect(window.rect.topLeft(), window.rect.size().expandedTo(window.minimum))))
            << "scale " << c.scale;
    }
}

namespace {

class StartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Animations read the manual clock, so timing does not depend on wall time; TearDown
        // unhooks it before the fixture's clock is destroyed.
        AnimationDriver::instance().setClock(&clock);
        // The variables are unset so that the environment cannot choose the first page, date,
        // layer or pop-over mode.
        env.set("PENDREL_DIR", tmp.filePath("d").toUtf8())
            .set("APPDATA", tmp.filePath("appdata").toUtf8())
            .unset("PENDREL_PAGE")
            .unset("PENDREL_DATE")
            .unset("PENDREL_LAYER")
            .unset("PENDREL_POPOVER");
        host.screens.primary = {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1};
        host.screens.all = {host.screens.primary};
    }
    void TearDown() override { AnimationDriver::instance().setClock(nullptr); }

    QTemporaryDir tmp;
    test::ScopedEnv env;
    test::HostFakes host;
    ManualClock clock{QDateTime(QDate(2025, 6, 15), QTime(9, 0))};
};

} // namespace

TEST_F(StartTest, OpensTheJournalAndShowsTheWindowAfterTheFirstFrame)
{
    RootView root;
    root.resize(1280, 860);
    root.start({}, clock);
    root.show();
    // Three event rounds let the first frame pass, since the window is shown only after it.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();

    EXPECT_TRUE(QFile::exists(tmp.filePath("d/ovrin.db")));
    EXPECT_FALSE(QFile::exists(tmp.filePath("appdata/Ovrin/analytics-id"))) << "no analytics with PENDREL_DIR";
    // The sync account is built from the data folder, while settings sit under APPDATA/Pendrel
    // rather than in the data folder.
    EXPECT_EQ(root.services().syncAccount, "sync:" + tmp.filePath("d"));
    EXPECT_EQ(root.services().settings->path, tmp.filePath("appdata/Pendrel/settings.json"));
    ASSERT_TRUE(root.app());
    EXPECT_TRUE(root.app()->onboarding()) << "no settings.json: the first run onboards";
    EXPECT_FALSE(root.services().settings->cloudToken()) << "no token while signed out";

    // The exact order the fake window recorded: styling, bounds and close handling first, then
    // opacity, and show and focus last.
    const QStringList want{"titleBarHidden:1", "bounds", "minimumSize", "background", "preventClose:1",
                           "opacity",          "show",   "focus"};
    EXPECT_EQ(host.window.calls, want);
    // Centred on the single 1920×1080 display: (1920 − 1280) / 2 = 320 and (1080 − 860) / 2 = 110.
    EXPECT_EQ(host.window.rect, QRect(320, 110, 1280, 860));
    EXPECT_EQ(host.window.minimum, QSize(900, 600));
    EXPECT_EQ(host.window.background, QColor::fromRgba(0xFFF4F1FF));
}

TEST_F(StartTest, PopoverModeKeepsTheWindowHiddenAndOffTheTaskbar)
{
    env.set("PENDREL_POPOVER", "1");
    bool opened = false;
    ShellSlots parts;
    parts.tray.open = [&] { opened = true; };
    RootView root;
    root.resize(1280, 860);
    root.start(parts, clock);
    root.show();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    // In pop-over mode the window is kept off the taskbar and never shown directly; the tray slot
    // is called instead.
    EXPECT_TRUE(host.window.skipTaskbar);
    EXPECT_FALSE(host.window.calls.contains("show"));
    EXPECT_TRUE(opened) << "the tray opens the pop-over after the first frame";
}

TEST_F(StartTest, AJournalThatCannotBeOpenedIsOneClearError)
{
    // A plain file named file makes it impossible to create file/d as a folder.
    QFile blocker(tmp.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    env.set("PENDREL_DIR", tmp.filePath("file/d").toUtf8());
    Services services;
    try {
        openServices(services);
        FAIL() << "expected a start-up error";
    } catch (const StartupError &e) {
        // what() gives the short cause with the path; text() is the longer message, which must
        // point at the file in the way.
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("cannot open the journal in " + tmp.filePath("file/d")))
            << e.what();
        // The file in the way, not the rights, is what to look at.
        EXPECT_TRUE(e.text().contains("\n\nThere is a file at " + QDir::toNativeSeparators(tmp.filePath("file"))
                                      + " where Ovrin needs a folder.\n\n"))
            << e.text().toStdString();
    }
}

// Before the first frame there is no window to say it in: a dialog names the
// cause and the file and says that the file was not changed.
TEST_F(StartTest, AJournalThatCannotBeOpenedIsSaidInADialogAndLeftAlone)
{
    const QString db = tmp.filePath("d/ovrin.db");
    struct Case
    {
        const char *name;
        std::function<void()> make;
        QString cause;
    };
    const Case cases[] = {
        {"random bytes inside",
         [&] {
             {
                 Store store(tmp.filePath("d"), {});
                 for (int i = 0; i < 200; ++i)
                     store.day(QDate(2025, 6, 2).addDays(i % 7)).items.append(Item(QString(500, QChar(u'a' + i % 26))));
                 store.changed(WeekId::of(QDate(2025, 6, 2)));
                 store.save();
             }
             QFile f(db);
             // A few pages past the tables' roots, so that the stamps' indexes read at
             // open are among them whatever tables come before.
             ASSERT_GT(f.size(), 96 * 1024);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // Overwrites 32 KiB starting at 64 KiB, a range ending at 96 KiB and so inside the
             // file size checked above, with a byte pattern that is the same on every run.
             f.seek(64 * 1024);
             QByteArray noise(32 * 1024, 0);
             for (int i = 0; i < noise.size(); ++i)
                 noise[i] = char((i * 7919 + 13) % 251);
             f.write(noise);
         },
         "The file is damaged."},
        {"a text file",
         [&] {
             QFile f(db);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // Text repeated a couple of hundred times stands in place of the database.
             f.write(QByteArray("meeting notes, not a journal\n").repeated(200));
         },
         "The file is not a journal database."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder so the previous case's file does not remain.
        QDir(tmp.filePath("d")).removeRecursively();
        QDir().mkpath(tmp.filePath("d"));
        c.make();
        // Snapshot taken before opening, compared with the file after the dialog.
        const QByteArray before = ovrin::test::fileBytes(db);
        test::FakeMessageBoxes boxes;
        Services services;
        try {
            openServices(services);
            ADD_FAILURE() << "expected a start-up error";
            // Skips the dialog checks when no error came, since there would be nothing to report.
            continue;
        } catch (const StartupError &e) {
            // The error goes straight to the report, as it would at start-up before any window
            // exists.
            reportStartupFailure(e);
        }
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].title, "Ovrin can't open your journal");
        EXPECT_EQ(boxes.shown[0].text, "Ovrin couldn't open the journal file\n" + QDir::toNativeSeparators(db) + "\n\n"
                                           + c.cause + "\n\nThe file was not changed. Ovrin closes now.");
        // The dialog offers no answers to choose from.
        EXPECT_TRUE(boxes.shown[0].answers.isEmpty());
        EXPECT_EQ(ovrin::test::fileBytes(db), before) << "byte for byte";
    }
}

TEST_F(StartTest, TheStartUpFailureSpeaksTheLanguageOfTheSettings)
{
    auto settings = Settings::at(tmp.filePath("appdata/Pendrel/settings.json"));
    settings->language = QStringLiteral("de");
    settings->save();
    test::FakeMessageBoxes boxes;
    // reportStartupFailure picks up the saved settings itself: no language was set before the
    // call, yet the title comes out in German.
    reportStartupFailure(StartupError(StartupError::Kind::openElsewhere, tmp.filePath("d"), {}, "held"));
    // Puts English back so the language chosen for the dialog does not carry into later tests.
    useLanguage(englishLanguage());
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].title, "Dein Journal ist in einem anderen Ovrin geöffnet");
    EXPECT_TRUE(boxes.shown[0].text.contains(QDir::toNativeSeparators(tmp.filePath("d"))));
}

// The file opens but the first page cannot be read: the dialog that says so
// stands over an empty window, not over pages that claim to show what can
// still be read while the program is about to end.
TEST_F(StartTest, AJournalDamagedWhereTheFirstPageReadsShowsNoPagesBehindTheDialog)
{
    auto settings = Settings::at(tmp.filePath("appdata/Pendrel/settings.json"));
    // Marked as onboarded, so start builds the pages instead of the onboarding.
    settings->onboarded = true;
    settings->save();
    const QDate today = clock.today();
    {
        Store store(tmp.filePath("d"), {});
        for (int i = 0; i < 40; ++i)
            store.day(today).items.append(Item(QString(200, QChar(u'a' + i % 26))));
        store.changed(WeekId::of(today));
        store.save();
    }
    // scribble must succeed; otherwise the store would read cleanly and start would not throw.
    ASSERT_TRUE(test::scribble(tmp.filePath("d/ovrin.db")));

    // A first page that reads its week as it is built, as the week's does.
    ShellSlots parts;
    // Reading the day while the page is built makes start throw while the pages are being made,
    // which is why app() exists afterwards.
    parts.pages[Screen::week] = [today](ShellContext &c) -> Page * {
        (void)c.store.day(today);
        return new PlaceholderPage(Screen::week);
    };
    RootView root;
    root.resize(1280, 860);
    EXPECT_THROW(root.start(parts, clock), StartupError);
    ASSERT_TRUE(root.app()) << "the pages were built when the damage was read";
    // The window comes up for the dialog.
    root.show();
    // After the failure, the app, caption bar included, stays hidden when the window is shown.
    EXPECT_FALSE(root.app()->isVisible());
    EXPECT_FALSE(root.app()->captionBar()->isVisible()) << "the window's keys stood alone behind the dialog";
}
