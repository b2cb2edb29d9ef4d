// The tray on a real X display with a real tray host (trayer): the program's
// icon shows, a click on it opens the pop-over beside it and Escape brings
// the window back. Skipped, with the reason, when the tools are missing.
#include "support/x_desktop.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using ovrin::test::pollFor;

namespace {

// Starts the tray host at the display's bottom right; empty, or why not.
QString startTrayHost(ovrin::test::XDesktop &desk)
{
    QProcess &trayer = desk.helper();
    QString trayerErrors;
    const auto startTrayer = [&] {
        trayerErrors += QString::fromUtf8(trayer.readAllStandardError());
        trayer.start(QStringLiteral("trayer"), {"--edge", "bottom", "--align", "right", "--widthtype", "request",
                                                "--height", "24", "--SetDockType", "true", "--transparent", "false"});
        trayer.waitForStarted(5000);
    };
    startTrayer();
    // A tray host that met the display before it was ready gives up: start it again.
    if (pollFor([&] {
            if (trayer.state() == QProcess::NotRunning)
                startTrayer();
            return !desk.run({"search", "--class", "trayer"}).isEmpty();
        }))
        return {};
    return "display " + desk.display + ": " + trayerErrors + QString::fromUtf8(trayer.readAllStandardError());
}

// Starts the program with its folders in `home`.
void startProgram(ovrin::test::XDesktop &desk, const QTemporaryDir &home, QProcess &app)
{
    QProcessEnvironment appEnv = desk.env;
    appEnv.insert("PENDREL_DIR", home.filePath("data"));
    appEnv.insert("XDG_DATA_HOME", home.filePath("xdg"));
    appEnv.insert("APPDATA", home.filePath("xdg"));
    appEnv.insert("HOME", home.path());
    appEnv.remove("QUILLET_TEST");
    app.setProcessEnvironment(appEnv);
    app.start(QStringLiteral(OVRIN_EXE), {});
}

// The program's icon in the tray host and its main window, once both show.
bool iconAndMain(ovrin::test::XDesktop &desk, ovrin::test::XDesktop::Window &icon,
                 ovrin::test::XDesktop::Window &main, bool onlyVisible = false)
{
    return pollFor([&] {
        for (const auto &w : desk.windows("Ovrin", onlyVisible)) {
            if (w.bounds.width() > 0 && w.bounds.width() <= 64)
                icon = w;
            else if (w.bounds.width() >= 900)
                main = w;
        }
        return !icon.id.isEmpty() && !main.id.isEmpty();
    }, 60000);
}

// A display with a tray host, under a window manager when asked; skipped,
// saying why, when a tool is missing.
class TrayDesktop : public ::testing::Test
{
protected:
    void begin(bool withManager)
    {
        QString tool = ovrin::test::missingTool({"Xvfb", "trayer", "xdotool"});
        if (tool.isEmpty() && withManager)
            tool = ovrin::test::missingTool({"openbox"});
        if (!tool.isEmpty())
            GTEST_SKIP() << tool.toStdString() << " is not installed (scripts/install-deps installs it)";
        ASSERT_TRUE(desk.start());
        if (withManager) {
            ASSERT_TRUE(desk.startWindowManager(wmHome.path())) << desk.wmSaid.toStdString();
        }
        const QString trayHost = startTrayHost(desk);
        ASSERT_TRUE(trayHost.isEmpty()) << trayHost.toStdString();
    }

    // Starts the program in `home` and waits for its icon and main window
    // (shown ones only, when asked).
    void startWithIcon(QProcess &app, bool onlyVisible = false)
    {
        startProgram(desk, home, app);
        ASSERT_TRUE(app.waitForStarted(5000));
        ASSERT_TRUE(iconAndMain(desk, icon, main, onlyVisible))
            << "the icon shows in the tray host: " << QString::fromUtf8(app.readAllStandardError()).toStdString();
    }

    QTemporaryDir wmHome; // outlives the manager, which is stopped with the display
    QTemporaryDir home;
    ovrin::test::XDesktop desk;
    ovrin::test::XDesktop::Window icon, main;
};

} // namespace

TEST_F(TrayDesktop, IconClickOpensThePopoverBesideItAndEscapeRestoresTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(begin(false));
    QProcess app;
    ASSERT_NO_FATAL_FAILURE(startWithIcon(app));
    const QRect normal = main.bounds;

    const QPoint centre = icon.bounds.center();
    desk.run({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    QString err;
    const QRegularExpression placed(QStringLiteral("tray: icon .* → popover \\((-?\\d+),(-?\\d+)\\)–\\((-?\\d+),(-?\\d+)\\)"));
    QRegularExpressionMatch m;
    ASSERT_TRUE(pollFor([&] {
        app.waitForReadyRead(100);
        err += QString::fromUtf8(app.readAllStandardError());
        m = placed.match(err);
        return m.hasMatch();
    })) << err.toStdString();
    const QRect popover(QPoint(m.captured(1).toInt(), m.captured(2).toInt()),
                        QPoint(m.captured(3).toInt() - 1, m.captured(4).toInt() - 1));
    EXPECT_EQ(popover.width(), 360);
    EXPECT_EQ(popover.bottom() + 1, icon.bounds.top() - 6) << "above the icon in the bottom tray";
    EXPECT_LE(popover.right() + 1, 1920 - 8);
    EXPECT_TRUE(pollFor([&] {
        for (const auto &w : desk.windows("Ovrin"))
            if (w.id == main.id)
                return w.bounds.topLeft() == popover.topLeft() && w.bounds.width() == 360;
        return false;
    })) << "the window became the pop-over";

    desk.run({"key", "Escape"});
    EXPECT_TRUE(pollFor([&] {
        for (const auto &w : desk.windows("Ovrin"))
            if (w.id == main.id)
                return w.bounds.size() == normal.size();
        return false;
    })) << "Escape restores the window";

    app.terminate();
    if (!app.waitForFinished(5000))
        app.kill();
    app.waitForFinished(3000);
}

// Another client destroys the window under the program (`xdotool
// windowclose`): it goes to the tray as a close sends it there, and a later
// start of the program shows it again, active.
TEST_F(TrayDesktop, AWindowAnotherClientDestroyedComesBackFromTheTray)
{
    ASSERT_NO_FATAL_FAILURE(begin(true));
    QProcess first;
    ASSERT_NO_FATAL_FAILURE(startWithIcon(first, true));
    desk.run({"windowclose", main.id});
    const auto mainShown = [&] {
        for (const auto &w : desk.windows("Ovrin", true))
            if (w.bounds.width() >= 900)
                return w.id;
        return QString();
    };
    EXPECT_TRUE(pollFor([&] { return mainShown().isEmpty(); }, 10000)) << "the window is gone";
    ASSERT_EQ(first.state(), QProcess::Running) << "the icon stays";

    QProcess second;
    startProgram(desk, home, second);
    EXPECT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    QString back;
    EXPECT_TRUE(pollFor([&] {
        back = mainShown();
        return !back.isEmpty() && desk.run({"getactivewindow"}).trimmed() == back;
    }, 15000)) << "the window is back, active: " << QString::fromUtf8(first.readAllStandardError()).toStdString();

    first.terminate();
    EXPECT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0) << "SIGTERM quits as the tray's quit does";
    ovrin::test::XDesktop::stop(second);
    ovrin::test::XDesktop::stop(first);
}
