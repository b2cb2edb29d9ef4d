#include "core/clock.h"
#include "fake_window.h"
#include "journal/settings.h"
#include "journal/store.h"
#include "shell/main_window.h"
#include "kit/motion.h"
#include "shell/startup.h"
#include "support/env.h"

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
        test::ScopedEnv env("PENDREL_DIR", tmp.filePath("d").toUtf8());
        EXPECT_EQ(dataDir(), tmp.filePath("d"));
        EXPECT_EQ(journalDir(), tmp.filePath("d"));
    }
    {
        test::ScopedEnv env;
        env.set("PENDREL_DIR", "").set("APPDATA", tmp.path().toUtf8());
        EXPECT_EQ(dataDir(), QDir(tmp.path()).filePath("Ovrin")) << "empty counts as unset";
    }
    EXPECT_EQ(deviceName("studio.local"), "Ovrin on studio");
    EXPECT_EQ(deviceName("my.local.box"), "Ovrin on my.local.box");
    EXPECT_EQ(deviceName("a.local.local"), "Ovrin on a.local");
}

TEST(Startup, CentresOnTheDisplayUnderThePointer)
{
    const ovrin::Display left{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1};
    const ovrin::Display right{{1920, 0, 2560, 1440}, {1920, 0, 2560, 1400}, 1};
    const ovrin::Display small{{0, 0, 1024, 768}, {0, 30, 1024, 738}, 1};
    const QSize size(1280, 860);
    EXPECT_EQ(startBounds({left, right}, left, {2000, 100}, size), QRect(1920 + 640, 270, 1280, 860));
    EXPECT_EQ(startBounds({left, right}, left, {-50, -50}, size), QRect(320, 90, 1280, 860))
        << "the primary display when none holds the pointer";
    EXPECT_EQ(startBounds({small}, small, {10, 10}, size).topLeft(), QPoint(0, 30)) << "kept within the visible area";
}

namespace {

class StartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AnimationDriver::instance().setClock(&clock);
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
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();

    EXPECT_TRUE(QFile::exists(tmp.filePath("d/ovrin.db")));
    EXPECT_FALSE(QFile::exists(tmp.filePath("appdata/Ovrin/analytics-id"))) << "no analytics with PENDREL_DIR";
    EXPECT_EQ(root.services().syncAccount, "sync:" + tmp.filePath("d"));
    EXPECT_EQ(root.services().settings->path, tmp.filePath("appdata/Pendrel/settings.json"));
    ASSERT_TRUE(root.app());
    EXPECT_TRUE(root.app()->onboarding()) << "no settings.json: the first run onboards";
    EXPECT_FALSE(root.services().settings->cloudToken()) << "no token while signed out";

    const QStringList want{"titleBarHidden:1", "bounds", "minimumSize", "background", "preventClose:1",
                           "opacity",          "show",   "focus"};
    EXPECT_EQ(host.window.calls, want);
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
    EXPECT_TRUE(host.window.skipTaskbar);
    EXPECT_FALSE(host.window.calls.contains("show"));
    EXPECT_TRUE(opened) << "the tray opens the pop-over after the first frame";
}

TEST_F(StartTest, AJournalThatCannotBeOpenedIsOneClearError)
{
    QFile blocker(tmp.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    env.set("PENDREL_DIR", tmp.filePath("file/d").toUtf8());
    Services services;
    try {
        openServices(services);
        FAIL() << "expected a start-up error";
    } catch (const StartupError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("cannot open the journal in " + tmp.filePath("file/d")))
            << e.what();
    }
}
