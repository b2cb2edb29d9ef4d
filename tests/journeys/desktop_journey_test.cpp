// The program itself under a window manager on a private X display, for what
// the offscreen platform cannot show: the window made active by the manager
// and the keyboard focus that follows. Skipped, with the reason, when the
// tools are missing.
#include "journey.h"
#include "support/x_desktop.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using ovrin::test::pollFor;

TEST(DesktopJourney, ShortcutsReachTheAppUnderAWindowManagerWithoutAClick)
{
    if (const QString tool = ovrin::test::missingTool({"Xvfb", "openbox", "xdotool"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed (scripts/install-deps installs it)";
    QTemporaryDir wmHome; // outlives the manager, which is stopped with the display
    ovrin::test::XDesktop desk;
    ASSERT_TRUE(desk.start());
    ASSERT_TRUE(desk.startWindowManager(wmHome.path()));
    // Only a manager names the active window, which the paths below wait for.

    // Each path ends with Ctrl+Q, which only a shell that holds the keys answers.
    struct Path
    {
        const char *name;
        QList<QStringList> steps; // xdotool commands before Ctrl+Q
    };
    const Path paths[] = {
        {"at start-up", {}},
        {"after the chat panel closed with Escape",
         {{"key", "ctrl+j"}, {"sleep", "0.6"}, {"type", "hi"}, {"key", "Escape"}, {"sleep", "0.4"}}},
    };
    for (const Path &path : paths) {
        SCOPED_TRACE(path.name);
        QTemporaryDir home;
        ovrin::test::writeSettings(home);
        QProcessEnvironment appEnv = desk.env;
        for (const auto &[name, value] : ovrin::test::homeEnvironment(home)) {
            if (value.isNull())
                appEnv.remove(QString::fromLatin1(name));
            else
                appEnv.insert(QString::fromLatin1(name), value);
        }
        QProcess app;
        app.setProcessEnvironment(appEnv);
        app.start(QStringLiteral(OVRIN_EXE), {});
        ASSERT_TRUE(app.waitForStarted(5000));

        QString main;
        EXPECT_TRUE(pollFor([&] {
            for (const auto &w : desk.windows("Ovrin", true))
                if (w.bounds.width() >= 900)
                    main = w.id;
            return !main.isEmpty() && desk.run({"getactivewindow"}).trimmed() == main;
        }, 60000)) << "the window shows and the manager makes it active: "
                   << QString::fromUtf8(app.readAllStandardError()).toStdString();
        for (const QStringList &step : path.steps)
            desk.run(step);
        desk.run({"key", "ctrl+q"});
        const bool ended = app.waitForFinished(10000);
        EXPECT_TRUE(ended) << "Ctrl+Q ends the program";
        if (ended) {
            EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(app.exitCode(), 0) << QString::fromUtf8(app.readAllStandardError()).toStdString();
        } else {
            ovrin::test::XDesktop::stop(app);
        }
    }
}
