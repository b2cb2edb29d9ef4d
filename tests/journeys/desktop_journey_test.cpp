// The program itself under a window manager on a private X display, for what
// the offscreen platform cannot show: the window made active by the manager
// and the keyboard focus that follows. Skipped, with the reason, when the
// tools are missing.
#include "journey.h"
#include "support/x_desktop.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#ifdef OVRIN_TEST_XCB
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#endif

using ovrin::test::pollFor;

namespace {

// Starts the program with its folders in `home` and waits until the manager
// makes its main window active: that window's id, or empty if it never is.
QString startActive(ovrin::test::XDesktop &desk, const QTemporaryDir &home, QProcess &app)
{
    app.setProcessEnvironment(ovrin::test::withHome(desk.env, home));
    app.start(QStringLiteral(OVRIN_EXE), {});
    if (!app.waitForStarted(5000))
        return {};
    QString main;
    const bool active = pollFor([&] {
        for (const auto &w : desk.windows("Ovrin", true))
            if (w.bounds.width() >= 900)
                main = w.id;
        return !main.isEmpty() && desk.run({"getactivewindow"}).trimmed() == main;
    }, 60000);
    return active ? main : QString();
}

} // namespace

TEST(DesktopJourney, ShortcutsReachTheAppUnderAWindowManagerWithoutAClick)
{
    if (const QString tool = ovrin::test::missingTool({"Xvfb", "openbox", "xdotool"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed (scripts/install-deps installs it)";
    QTemporaryDir wmHome; // outlives the manager, which is stopped with the display
    ovrin::test::XDesktop desk;
    ASSERT_TRUE(desk.start());
    ASSERT_TRUE(desk.startWindowManager(wmHome.path())) << desk.wmSaid.toStdString();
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
        QProcess app;
        EXPECT_FALSE(startActive(desk, home, app).isEmpty())
            << "the window shows and the manager makes it active: "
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

#ifdef OVRIN_TEST_XCB
namespace {

// The window's pixels as the display holds them; empty when they cannot be read.
QByteArray windowPixels(const QString &display, const QString &id)
{
    xcb_connection_t *c = xcb_connect((":" + display).toLatin1().constData(), nullptr);
    QByteArray pixels;
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t w = id.toUInt();
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
        if (g) {
            xcb_get_image_reply_t *image = xcb_get_image_reply(
                c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, g->width, g->height, ~0u), nullptr);
            if (image) {
                pixels = QByteArray(reinterpret_cast<const char *>(xcb_get_image_data(image)),
                                    xcb_get_image_data_length(image));
                std::free(image);
            }
            std::free(g);
        }
    }
    xcb_disconnect(c);
    return pixels;
}

// The same picture, but for a few pixels' antialiasing: a turned sticker
// painted in other pieces may round an edge pixel otherwise.
bool samePicture(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size() || a.isEmpty())
        return false;
    qsizetype differ = 0;
    for (qsizetype i = 0; i + 3 < a.size(); i += 4)
        if (std::memcmp(a.constData() + i, b.constData() + i, 4) != 0)
            ++differ;
    return differ <= a.size() / 4 / 1000;
}

} // namespace
#endif

// With a German layout the brackets are AltGr+8 and AltGr+9; Ctrl with them
// still steps the page. Seen on the screen: a step forward changes the page,
// the step back brings the same picture back.
TEST(DesktopJourney, StepKeysWorkWhereTheBracketsNeedAltGr)
{
#ifndef OVRIN_TEST_XCB
    GTEST_SKIP() << "built without xcb, which reads the window back";
#else
    if (const QString tool = ovrin::test::missingTool({"Xvfb", "openbox", "xdotool", "setxkbmap"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed (scripts/install-deps installs it)";
    QTemporaryDir wmHome;
    ovrin::test::XDesktop desk;
    ASSERT_TRUE(desk.start());
    ASSERT_TRUE(desk.startWindowManager(wmHome.path())) << desk.wmSaid.toStdString();
    QProcess layout;
    layout.setProcessEnvironment(desk.env);
    layout.start(QStringLiteral("setxkbmap"), {"de"});
    ASSERT_TRUE(layout.waitForFinished(10000) && layout.exitCode() == 0) << "the German layout is there";

    QTemporaryDir home;
    ovrin::test::writeSettings(home);
    QProcess app;
    const QString main = startActive(desk, home, app);
    ASSERT_FALSE(main.isEmpty()) << QString::fromUtf8(app.readAllStandardError()).toStdString();

    // The picture once it holds still (a step may slide the page in).
    const auto settled = [&] {
        QByteArray last;
        QByteArray now = windowPixels(desk.display, main);
        pollFor([&] {
            QThread::msleep(300);
            last = std::exchange(now, windowPixels(desk.display, main));
            return now == last;
        }, 20000);
        return now;
    };
    const QByteArray before = settled();
    ASSERT_FALSE(before.isEmpty()) << "the window can be read back";
    // xdotool presses AltGr itself where the layout puts the key on its level.
    desk.run({"key", "ctrl+bracketright"});
    const QByteArray stepped = settled();
    EXPECT_FALSE(samePicture(stepped, before)) << "Ctrl+AltGr+9 steps forward";
    desk.run({"key", "ctrl+bracketleft"});
    EXPECT_TRUE(samePicture(settled(), before)) << "Ctrl+AltGr+8 steps back";

    desk.run({"key", "ctrl+q"});
    if (!app.waitForFinished(10000))
        ovrin::test::XDesktop::stop(app);
#endif
}
