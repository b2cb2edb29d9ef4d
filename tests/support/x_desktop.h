#pragma once

// A private X display for tests that run the real program: Xvfb on a display
// it picks itself, helper processes on it (a tray host, a window manager) and
// xdotool to look at and drive its windows.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace ovrin::test {

// External processes settle in their own time (slowly on a loaded machine or
// under the sanitizers): poll them up to a deadline.
inline bool pollFor(const std::function<bool()> &ready, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// The first of `tools` that is not installed, or an empty text.
inline QString missingTool(std::initializer_list<const char *> tools)
{
    for (const char *tool : tools)
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    return {};
}

struct XDesktop
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess xvfb;
    std::vector<std::unique_ptr<QProcess>> helpers;
    QString display;

    ~XDesktop()
    {
        for (auto it = helpers.rbegin(); it != helpers.rend(); ++it)
            stop(**it);
        stop(xvfb);
    }

    static void stop(QProcess &p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        p.terminate();
        if (!p.waitForFinished(3000))
            p.kill();
        p.waitForFinished(3000);
    }

    // Starts Xvfb; -displayfd picks a free display, so parallel runs never share one.
    bool start(const QString &screen = QStringLiteral("1920x1080x24"))
    {
        xvfb.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
        if (!xvfb.waitForStarted(5000))
            return false;
        if (!pollFor([&] {
                xvfb.waitForReadyRead(100);
                display += QString::fromUtf8(xvfb.readAllStandardOutput());
                return display.contains('\n');
            }))
            return false;
        display = display.trimmed();
        env.insert("DISPLAY", ":" + display);
        env.remove("DBUS_SESSION_BUS_ADDRESS"); // the XEmbed tray, not a status-notifier service
        env.insert("QT_QPA_PLATFORM", "xcb");
        return true;
    }

    // A process on the display, stopped with the display; not started yet.
    QProcess &helper()
    {
        helpers.push_back(std::make_unique<QProcess>());
        helpers.back()->setProcessEnvironment(env);
        return *helpers.back();
    }

    // Starts openbox, its settings and caches in `home`, and waits until it
    // manages windows: a window mapped while it is still starting can stay
    // unmapped and unmanaged, which a dialog shown at once would meet.
    bool startWindowManager(const QString &home)
    {
        QProcess &wm = helper();
        QProcessEnvironment wmEnv = env;
        wmEnv.insert("HOME", home);
        wmEnv.insert("XDG_CONFIG_HOME", home + "/config");
        wmEnv.insert("XDG_CACHE_HOME", home + "/cache");
        wm.setProcessEnvironment(wmEnv);
        // To a file: a pipe nobody reads during a long journey would fill and
        // stop the window manager at its next warning.
        const QString said = home + QStringLiteral("/openbox.log");
        wm.setStandardOutputFile(QProcess::nullDevice());
        wm.setStandardErrorFile(said, QIODevice::Append);
        const auto readSaid = [&] {
            QFile f(said);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().right(3000)) : QString();
        };
        // One that ends while starting, or that has not taken the display after
        // half a minute, is started once more; what it said is kept for the
        // failure either way.
        for (int attempt = 0; attempt < 3; ++attempt) {
            wm.start(QStringLiteral("openbox"), {"--sm-disable"});
            if (!wm.waitForStarted(5000))
                break;
            if (pollFor([&] { return wm.state() != QProcess::Running || run({"get_num_desktops"}).trimmed().toInt() > 0; },
                        30000)
                && wm.state() == QProcess::Running)
                return true;
            stop(wm);
        }
        wmSaid = readSaid();
        return false;
    }
    // What the window manager wrote to its error output when it did not start.
    QString wmSaid;

    QString run(const QStringList &args)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(5000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    struct Window
    {
        QString id;
        QRect bounds;
    };
    QList<Window> windows(const QString &cls, bool onlyVisible = false)
    {
        QList<Window> all;
        QStringList args{"search"};
        if (onlyVisible)
            args << "--onlyvisible";
        args << "--class" << cls;
        for (const QString &id : run(args).split('\n', Qt::SkipEmptyParts)) {
            const QString shell = run({"getwindowgeometry", "--shell", id});
            auto value = [&](const char *key) {
                const auto m = QRegularExpression(QStringLiteral("%1=(-?\\d+)").arg(key)).match(shell);
                return m.hasMatch() ? m.captured(1).toInt() : -1;
            };
            all << Window{id, QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"))};
        }
        return all;
    }
};

// Whether this process is a test run again on an X display by runAgainOnX11.
inline bool onX11() { return qgetenv("OVRIN_TEST_PLATFORM") == "xcb"; }

// For what the offscreen platform lacks (the X11 primary selection): runs the
// current test again, alone, in a child process with Qt's X11 platform on a
// private display, and expects it to pass; skips the test when Xvfb is
// missing. The test itself goes on only where onX11() holds.
inline void runAgainOnX11()
{
    if (const QString tool = missingTool({"Xvfb"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed (scripts/install-deps installs it)";
    XDesktop desk;
    ASSERT_TRUE(desk.start());
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment env = desk.env;
    env.insert("OVRIN_TEST_PLATFORM", "xcb");
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    const bool ended = child.waitForFinished(60000);
    const QString output = QString::fromUtf8(child.readAll());
    if (!ended)
        XDesktop::stop(child);
    EXPECT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace ovrin::test
