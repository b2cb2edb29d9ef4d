// The tray on a real X display with a real tray host (trayer): the program's
// icon shows, a click on it opens the pop-over beside it and Escape brings
// the window back. Skipped, with the reason, when the tools are missing.
#include "support/x_desktop.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using ovrin::test::pollFor;

TEST(TrayDesktop, IconClickOpensThePopoverBesideItAndEscapeRestoresTheWindow)
{
    if (const QString tool = ovrin::test::missingTool({"Xvfb", "trayer", "xdotool"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed (scripts/install-deps installs it)";
    ovrin::test::XDesktop desk;
    ASSERT_TRUE(desk.start());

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
    ASSERT_TRUE(pollFor([&] {
        if (trayer.state() == QProcess::NotRunning)
            startTrayer();
        return !desk.run({"search", "--class", "trayer"}).isEmpty();
    }))
        << "display " << desk.display.toStdString() << ": "
        << (trayerErrors + QString::fromUtf8(trayer.readAllStandardError())).toStdString();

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

    ovrin::test::XDesktop::Window icon, main;
    ASSERT_TRUE(pollFor([&] {
        for (const auto &w : desk.windows("Ovrin")) {
            if (w.bounds.width() > 0 && w.bounds.width() <= 64)
                icon = w;
            else if (w.bounds.width() >= 900)
                main = w;
        }
        return !icon.id.isEmpty() && !main.id.isEmpty();
    }, 60000)) << "the icon shows in the tray host: " << QString::fromUtf8(app.readAllStandardError()).toStdString();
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
