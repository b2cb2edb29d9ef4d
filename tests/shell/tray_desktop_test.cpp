// The tray on a real X display with a real tray host (trayer): the program's
// icon shows, a click on it opens the pop-over beside it and Escape brings
// the window back. Skipped, with the reason, when the tools are missing.
#include <QDeadlineTimer>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// External processes settle in their own time (slowly on a loaded machine or
// under the sanitizers): poll them up to a deadline.
bool waitFor(const std::function<bool()> &ready, int ms = 20000)
{
    // Checks before it waits, so a condition that already holds costs no sleep; at 50 ms a poll,
    // the default 20000 ms allows about 400 checks.
    QDeadlineTimer deadline(ms);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Owns the virtual display and the tray host, and the environment that points child processes at
// them; run and windows query that display through xdotool.
struct Desktop
{
    // Starts as the test's own environment; the test adds DISPLAY and drops the session bus, so
    // every child started with it talks to the virtual display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess xvfb;
    QProcess trayer;
    QString display;

    ~Desktop()
    {
        // Stops the tray host before its X server, while its display still exists: terminate, wait
        // 3 s, kill if it is still running, then wait again so neither outlives the test.
        for (QProcess *p : {&trayer, &xvfb}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(3000))
                    p->kill();
                p->waitForFinished(3000);
            }
        }
    }

    // Waits at most 5 s; on a failed start or a timeout it returns whatever was read, possibly
    // empty, which callers treat as nothing found.
    QString run(const QStringList &args)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(5000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // The program's windows by size: the icon is small, the main window is not.
    struct Window
    {
        QString id;
        QRect bounds;
    };
    // search prints one window id per line; getwindowgeometry --shell prints KEY=value lines, e.g.
    // "X=1850 Y=1058 WIDTH=24 HEIGHT=22" gives QRect(1850,1058,24,22); a missing key reads as -1.
    QList<Window> windows()
    {
        QList<Window> all;
        for (const QString &id : run({"search", "--class", "Ovrin"}).split('\n', Qt::SkipEmptyParts)) {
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

} // namespace

TEST(TrayDesktop, IconClickOpensThePopoverBesideItAndEscapeRestoresTheWindow)
{
    // Skips on the first tool not found on PATH.
    for (const char *tool : {"Xvfb", "trayer", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
    }
    Desktop desk;
    // -displayfd picks a free display, so parallel runs never share one.
    desk.xvfb.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
    ASSERT_TRUE(desk.xvfb.waitForStarted(5000));
    // With -displayfd 1, Xvfb writes the number of the display it chose followed by a newline;
    // output is gathered until that newline arrives, e.g. "99\n" becomes DISPLAY ":99".
    ASSERT_TRUE(waitFor([&] {
        desk.xvfb.waitForReadyRead(100);
        desk.display += QString::fromUtf8(desk.xvfb.readAllStandardOutput());
        return desk.display.contains('\n');
    }));
    desk.env.insert("DISPLAY", ":" + desk.display.trimmed());
    desk.env.remove("DBUS_SESSION_BUS_ADDRESS"); // the XEmbed tray, not a status-notifier service
    // Keeps the program on X even when the test runs inside a Wayland session.
    desk.env.insert("QT_QPA_PLATFORM", "xcb");

    desk.trayer.setProcessEnvironment(desk.env);
    QString trayerErrors;
    const auto startTrayer = [&] {
        // Keeps the stderr of the previous run before a restart replaces it, so a failure message
        // shows every attempt.
        trayerErrors += QString::fromUtf8(desk.trayer.readAllStandardError());
        desk.trayer.start(QStringLiteral("trayer"), {"--edge", "bottom", "--align", "right", "--widthtype", "request",
                                                     "--height", "24", "--SetDockType", "true", "--transparent",
                                                     "false"});
        desk.trayer.waitForStarted(5000);
    };
    startTrayer();
    // A tray host that met the display before it was ready gives up: start it again.
    ASSERT_TRUE(waitFor([&] {
        // Ready once xdotool finds a window of class trayer.
        if (desk.trayer.state() == QProcess::NotRunning)
            startTrayer();
        return !desk.run({"search", "--class", "trayer"}).isEmpty();
    }))
        << "display " << desk.display.trimmed().toStdString() << ": "
        << (trayerErrors + QString::fromUtf8(desk.trayer.readAllStandardError())).toStdString();

    // A fresh home and data directories, removed with the test, so no earlier settings reach the
    // program.
    QTemporaryDir home;
    QProcessEnvironment appEnv = desk.env;
    appEnv.insert("PENDREL_DIR", home.filePath("data"));
    appEnv.insert("XDG_DATA_HOME", home.filePath("xdg"));
    appEnv.insert("APPDATA", home.filePath("xdg"));
    appEnv.insert("HOME", home.path());
    appEnv.remove("QUILLET_TEST");
    QProcess app;
    app.setProcessEnvironment(appEnv);
    app.start(QStringLiteral(OVRIN_EXE), {});
    ASSERT_TRUE(app.waitForStarted(5000));

    Desktop::Window icon, main;
    // Sorts by width: 1–64 px is the icon and at least 900 px is the main window; unknown geometry
    // (-1) fits neither. The program gets 60 s to start and dock.
    ASSERT_TRUE(waitFor([&] {
        for (const auto &w : desk.windows()) {
            if (w.bounds.width() > 0 && w.bounds.width() <= 64)
                icon = w;
            else if (w.bounds.width() >= 900)
                main = w;
        }
        return !icon.id.isEmpty() && !main.id.isEmpty();
    }, 60000)) << "the icon shows in the tray host: " << QString::fromUtf8(app.readAllStandardError()).toStdString();
    // Kept to compare against after Escape.
    const QRect normal = main.bounds;

    const QPoint centre = icon.bounds.center();
    desk.run({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    QString err;
    // The program reports the pop-over's corners on stderr; err gathers across polls because the
    // line may arrive in pieces.
    const QRegularExpression placed(QStringLiteral("tray: icon .* → popover \\((-?\\d+),(-?\\d+)\\)–\\((-?\\d+),(-?\\d+)\\)"));
    QRegularExpressionMatch m;
    ASSERT_TRUE(waitFor([&] {
        app.waitForReadyRead(100);
        err += QString::fromUtf8(app.readAllStandardError());
        m = placed.match(err);
        return m.hasMatch();
    })) << err.toStdString();
    // The second printed corner lies one past the last pixel, hence the -1: (1552,694)–(1912,1050)
    // gives width 360 with bottom()+1 = 1050, which is 6 px above an icon whose top is 1056, and
    // right()+1 = 1912, 8 px from the right edge.
    const QRect popover(QPoint(m.captured(1).toInt(), m.captured(2).toInt()),
                        QPoint(m.captured(3).toInt() - 1, m.captured(4).toInt() - 1));
    EXPECT_EQ(popover.width(), 360);
    EXPECT_EQ(popover.bottom() + 1, icon.bounds.top() - 6) << "above the icon in the bottom tray";
    EXPECT_LE(popover.right() + 1, 1920 - 8);
    // The main window itself moves to the pop-over's place and width.
    EXPECT_TRUE(waitFor([&] {
        for (const auto &w : desk.windows())
            if (w.id == main.id)
                return w.bounds.topLeft() == popover.topLeft() && w.bounds.width() == 360;
        return false;
    })) << "the window became the pop-over";

    desk.run({"key", "Escape"});
    // Only the size is compared; where the restored window sits is not checked.
    EXPECT_TRUE(waitFor([&] {
        for (const auto &w : desk.windows())
            if (w.id == main.id)
                return w.bounds.size() == normal.size();
        return false;
    })) << "Escape restores the window";

    app.terminate();
    if (!app.waitForFinished(5000))
        app.kill();
    app.waitForFinished(3000);
}
