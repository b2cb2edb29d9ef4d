// The program itself on a private X display, for what happens before there
// is a window to test in-process: a journal that cannot be opened, and a
// second program on the same journal. Skipped, with the reason, when the
// tools are missing.
#include "journal/store/journal_lock.h"
#include "journey.h"
#include "support/files.h"
#include "support/x_desktop.h"
#ifdef OVRIN_TEST_XSMP
#include "support/session_manager.h"
#endif

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <QTemporaryDir>
#include <exception>
#include <gtest/gtest.h>

using ovrin::test::pollFor;

namespace {

class DesktopStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString tool = ovrin::test::missingTool({"Xvfb", "openbox", "xdotool"}); !tool.isEmpty())
            GTEST_SKIP() << tool.toStdString() << " is not installed (scripts/install-deps installs it)";
        ASSERT_TRUE(desk.start());
        ASSERT_TRUE(desk.startWindowManager(wmHome.path())) << desk.wmSaid.toStdString();
        ovrin::test::writeSettings(home);
    }

    // Starts the program with its folders in `home` and the journal in `data`,
    // on `page` when one is named.
    void launch(QProcess &app, const QString &data, const QString &page = {})
    {
        QProcessEnvironment env = ovrin::test::withHome(desk.env, home);
        env.insert("PENDREL_DIR", data);
        if (!page.isEmpty())
            env.insert("PENDREL_PAGE", page);
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(OVRIN_EXE), {});
        ASSERT_TRUE(app.waitForStarted(5000));
    }

    // Starts the program on `data` and waits until its main window shows.
    bool launchShown(QProcess &app, const QString &data)
    {
        launch(app, data);
        return pollFor([&] {
            for (const auto &w : desk.windows("Ovrin", true))
                if (w.bounds.width() >= 900)
                    return true;
            return false;
        }, 60000);
    }

    // The id of the shown window titled `title` (no regular-expression
    // characters in it), once there is one.
    QString windowTitled(const QString &title, int ms = 30000)
    {
        QString id;
        pollFor([&] {
            id = desk.run({"search", "--onlyvisible", "--name", "^" + title + "$"})
                     .section('\n', 0, 0)
                     .trimmed();
            return !id.isEmpty();
        }, ms);
        return id;
    }

    // Answers the dialog with its default button, again until the program
    // ends: on a loaded machine the first key may come before the focus.
    bool answer(QProcess &app, const QString &box)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            desk.run({"windowactivate", "--sync", box});
            desk.run({"key", "--clearmodifiers", "Return"});
            if (app.waitForFinished(3000))
                return true;
        }
        return false;
    }

    static QString errors(QProcess &app) { return QString::fromUtf8(app.readAllStandardError()); }

    // The program's main window once it shows and the manager made it active.
    QString activeMain()
    {
        QString main;
        pollFor([&] {
            for (const auto &w : desk.windows("Ovrin", true))
                if (w.bounds.width() >= 900)
                    main = w.id;
            return !main.isEmpty() && desk.run({"getactivewindow"}).trimmed() == main;
        }, 60000);
        return main;
    }

    // Clicks at a place of the window (logical pixels of its 1280 × 860) and
    // types there, as a person does, a key every 40 ms.
    void typeAt(const QString &window, QPoint at, const QString &text)
    {
        desk.run({"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y()), "click", "1"});
        desk.run({"sleep", "0.5"});
        desk.run({"type", "--delay", "40", text});
    }

    // Today's to-do rows as the journal in `data` holds them.
    // Read beside a running program too: a journal it is writing that moment is
    // busy, which reads as nothing saved yet so that a poll asks again.
    static QStringList savedRows(const QString &data)
    {
        try {
            ovrin::Store store(data, {});
            return ovrin::test::rowTexts(store.day(QDate::currentDate()));
        } catch (const std::exception &) {
            return {};
        }
    }

    QTemporaryDir wmHome; // outlives the manager, which is stopped with the display
    QTemporaryDir home;
    ovrin::test::XDesktop desk;
};

} // namespace

TEST_F(DesktopStart, AJournalThatCannotBeOpenedIsSaidInADialogBeforeTheProgramEnds)
{
    const QString data = home.filePath("data");
    QDir().mkpath(data);
    QFile text(QDir(data).filePath("ovrin.db"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray("shopping: milk, eggs\n").repeated(100));
    text.close();
    const QByteArray before = ovrin::test::fileBytes(text.fileName());

    QProcess app;
    launch(app, data);
    const QString box = windowTitled("Ovrin can't open your journal");
    ASSERT_FALSE(box.isEmpty()) << "a dialog says why: " << errors(app).toStdString();
    EXPECT_EQ(app.state(), QProcess::Running) << "the program waits for the dialog";
    ASSERT_TRUE(answer(app, box)) << "the dialog's button ends the program";
    EXPECT_EQ(app.exitCode(), 1);
    EXPECT_TRUE(errors(app).contains("file is not a database"));
    EXPECT_EQ(ovrin::test::fileBytes(text.fileName()), before) << "the file is left byte for byte";
}

// The file opens, but a damaged page is first read while the first page is
// built: the same dialog, and nothing half-built is left to crash behind it.
TEST_F(DesktopStart, AJournalDamagedWhereTheFirstPageReadsIsSaidInADialog)
{
    const QString data = home.filePath("data");
    {
        ovrin::Store store(data, {});
        for (int i = 0; i < 40; ++i)
            store.day(QDate::currentDate()).items.append(ovrin::Item(QString(200, QChar(u'a' + i % 26))));
        store.changed(ovrin::WeekId::of(QDate::currentDate()));
        store.save();
    }
    const QString db = QDir(data).filePath("ovrin.db");
    ASSERT_GT(QFileInfo(db).size(), 12 * 1024);
    ASSERT_TRUE(ovrin::test::scribble(db));
    const QByteArray before = ovrin::test::fileBytes(db);

    QProcess app;
    launch(app, data);
    const QString box = windowTitled("Ovrin can't open your journal");
    ASSERT_FALSE(box.isEmpty()) << "a dialog says why: " << errors(app).toStdString();
    ASSERT_TRUE(answer(app, box));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 1);
    EXPECT_EQ(ovrin::test::fileBytes(db), before);
}

TEST_F(DesktopStart, ASecondProgramOnTheSameJournalByALinkHandsOverToTheFirst)
{
    const QString data = home.filePath("data");
    QDir().mkpath(data);
    ASSERT_TRUE(QFile::link(data, home.filePath("link")));

    QProcess first;
    ASSERT_TRUE(launchShown(first, data)) << "the first program shows its window: " << errors(first).toStdString();

    QProcess second;
    launch(second, home.filePath("link"));
    const bool ended = second.waitForFinished(15000);
    EXPECT_TRUE(ended) << "the second program ends rather than run beside the first";
    if (ended)
        EXPECT_EQ(second.exitCode(), 0) << errors(second).toStdString();
    else
        ovrin::test::XDesktop::stop(second);
    EXPECT_EQ(first.state(), QProcess::Running);
    ovrin::test::XDesktop::stop(first);
}

// A first program that holds the journal but cannot be reached (here the
// test itself holds the lock): the second says so and writes nothing.
TEST_F(DesktopStart, AJournalHeldByAnOvrinThatDoesNotAnswerIsLeftAlone)
{
    const QString data = ovrin::JournalLock::canonicalFolder(home.filePath("data"));
    ovrin::JournalLock held(data);
    ASSERT_EQ(held.take(), ovrin::JournalLock::Result::taken);

    QProcess app;
    launch(app, data);
    const QString box = windowTitled("Your journal is open in another Ovrin");
    ASSERT_FALSE(box.isEmpty()) << "a dialog says why: " << errors(app).toStdString();
    ASSERT_TRUE(answer(app, box));
    EXPECT_EQ(app.exitCode(), 1);
    EXPECT_FALSE(QFile::exists(QDir(data).filePath("ovrin.db"))) << "it never writes the journal";
}

// The first program hangs (here: it is stopped): the system still takes the
// second's call, but nobody answers it.
TEST_F(DesktopStart, ASecondProgramSaysSoWhenTheFirstHangs)
{
    const QString data = home.filePath("data");
    QDir().mkpath(data);
    ASSERT_TRUE(QFile::link(data, home.filePath("link")));
    QProcess first;
    ASSERT_TRUE(launchShown(first, data)) << errors(first).toStdString();
    ::kill(pid_t(first.processId()), SIGSTOP);

    QProcess second;
    launch(second, home.filePath("link"));
    const QString box = windowTitled("Your journal is open in another Ovrin");
    EXPECT_FALSE(box.isEmpty()) << "a dialog says why: " << errors(second).toStdString();
    if (!box.isEmpty()) {
        EXPECT_TRUE(answer(second, box));
        EXPECT_EQ(second.exitCode(), 1);
    }
    ovrin::test::XDesktop::stop(second);
    ::kill(pid_t(first.processId()), SIGCONT);
    ovrin::test::XDesktop::stop(first);
}

// openbox has neither a tray nor a taskbar: a window that is not shown is one
// the user can only get back by starting the program again.
TEST_F(DesktopStart, WithoutATrayNothingIsLeftRunningOutOfReach)
{
    QFile::remove(home.filePath("appdata/Pendrel/settings.json")); // first run: onboarding
    const QString data = home.filePath("data");
    {
        QProcess app;
        launch(app, data);
        ASSERT_FALSE(activeMain().isEmpty()) << errors(app).toStdString();
        desk.run({"key", "ctrl+q"});
        const bool ended = app.waitForFinished(10000);
        EXPECT_TRUE(ended) << "Ctrl+Q quits from onboarding too";
        if (ended) {
            EXPECT_EQ(app.exitCode(), 0) << errors(app).toStdString();
        }
        ovrin::test::XDesktop::stop(app);
    }

    QProcess first;
    launch(first, data);
    const QString main = activeMain();
    ASSERT_FALSE(main.isEmpty()) << errors(first).toStdString();
    desk.run({"key", "alt+F4"});
    EXPECT_TRUE(pollFor([&] { return desk.windows("Ovrin", true).isEmpty(); }, 10000)) << "the close is answered";
    ASSERT_EQ(first.state(), QProcess::Running);
    if (!ovrin::test::missingTool({"xprop"}).isEmpty()) {
        QProcess state;
        state.setProcessEnvironment(desk.env);
        state.start(QStringLiteral("xprop"), {"-id", main, "WM_STATE"});
        state.waitForFinished(5000);
        EXPECT_TRUE(state.readAllStandardOutput().contains("Iconic")) << "minimised, not hidden";
    }

    // A later start brings the first one's window back, shown and active.
    QProcess second;
    launch(second, data);
    EXPECT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0) << errors(second).toStdString();
    EXPECT_EQ(activeMain(), main) << "the first program's window is back";
    desk.run({"key", "ctrl+q"});
    EXPECT_TRUE(first.waitForFinished(10000));
    ovrin::test::XDesktop::stop(second);
    ovrin::test::XDesktop::stop(first);
}

// Where the week page's first empty to-do row and the food page's pencil key
// stand in the window.
constexpr QPoint firstRow(430, 447);
constexpr QPoint foodPencil(1003, 131);

// What a logout, a shutdown or Ctrl+C in a terminal sends: the program saves
// as Ctrl+Q does, a row typed a moment before included, and ends with 0.
TEST_F(DesktopStart, TheSystemsQuitSignalsSaveAsCtrlQDoes)
{
    for (const auto &[signal, name] : {std::pair{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(name);
        const QString data = home.filePath(QStringLiteral("data-%1").arg(signal));
        QProcess app;
        launch(app, data);
        const QString main = activeMain();
        ASSERT_FALSE(main.isEmpty()) << errors(app).toStdString();
        typeAt(main, firstRow, "buy milk");
        QThread::msleep(100);
        ::kill(pid_t(app.processId()), signal);
        const bool ended = app.waitForFinished(15000);
        EXPECT_TRUE(ended) << "the program ends: " << errors(app).toStdString();
        if (!ended) {
            ovrin::test::XDesktop::stop(app);
            continue;
        }
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0) << errors(app).toStdString();
        EXPECT_EQ(savedRows(data), QStringList{"buy milk"});
    }

    // A quick sheet's draft, typed a moment before, is on disk too.
    QProcess app;
    launch(app, home.filePath("data-sheet"), "food");
    const QString main = activeMain();
    ASSERT_FALSE(main.isEmpty()) << errors(app).toStdString();
    desk.run({"mousemove", "--window", main, QString::number(foodPencil.x()), QString::number(foodPencil.y()),
              "click", "1"});
    desk.run({"sleep", "1"});
    desk.run({"type", "--delay", "40", "Lunch"});
    QThread::msleep(100);
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(15000));
    EXPECT_EQ(app.exitCode(), 0) << errors(app).toStdString();
    const QByteArray drafts = ovrin::test::fileBytes(home.filePath("appdata/Pendrel/drafts.json"));
    EXPECT_TRUE(drafts.contains("\"Lunch\"")) << drafts.toStdString();
}

// A logout under a session manager: asked to save, the program saves as
// Ctrl+Q does, a row typed a moment before included, says it saved and ends
// with 0.
TEST_F(DesktopStart, ALogoutSavesAsCtrlQDoes)
{
#ifndef OVRIN_TEST_XSMP
    GTEST_SKIP() << "built without libSM, which the session manager speaks through";
#else
    ovrin::test::SessionManager manager;
    const QString why = manager.start();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    desk.env.insert("SESSION_MANAGER", manager.address());
    const QString data = home.filePath("data");
    QProcess app;
    launch(app, data);
    const QString main = activeMain();
    ASSERT_FALSE(main.isEmpty()) << errors(app).toStdString();
    ASSERT_TRUE(pollFor([&] { return manager.registered() == 1; }, 10000)) << "the program registers";
    typeAt(main, firstRow, "pack the car");
    QThread::msleep(100);
    manager.logout();
    const bool ended = app.waitForFinished(15000);
    EXPECT_TRUE(ended) << "the program ends: " << errors(app).toStdString();
    if (!ended)
        ovrin::test::XDesktop::stop(app);
    EXPECT_EQ(app.exitCode(), 0) << errors(app).toStdString();
    EXPECT_EQ(manager.saved(), 1) << "it told the manager that it saved";
    EXPECT_EQ(savedRows(data), QStringList{"pack the car"});
#endif
}

// Another client destroys the window under the program (`xdotool
// windowclose`): the program takes it as a close, saving first (on this
// desktop without a tray that minimises it), and a later start brings the
// window back, shown and active.
TEST_F(DesktopStart, AWindowAnotherClientDestroyedComesBackAtTheNextStart)
{
    const QString data = home.filePath("data");
    QProcess first;
    launch(first, data);
    const QString main = activeMain();
    ASSERT_FALSE(main.isEmpty()) << errors(first).toStdString();
    typeAt(main, firstRow, "call the bank");
    desk.run({"windowclose", main});
    EXPECT_TRUE(pollFor([&] { return desk.windows("Ovrin", true).isEmpty(); }, 10000)) << "the window is gone";
    ASSERT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(pollFor([&] { return savedRows(data) == QStringList{"call the bank"}; }, 10000))
        << "the close saved the row";

    QProcess second;
    launch(second, data);
    EXPECT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0) << errors(second).toStdString();
    const QString back = activeMain();
    EXPECT_FALSE(back.isEmpty()) << "the first program's window is back: " << errors(first).toStdString();

    desk.run({"key", "ctrl+q"});
    EXPECT_TRUE(first.waitForFinished(10000)) << "and it still quits";
    EXPECT_EQ(first.exitCode(), 0);
    ovrin::test::XDesktop::stop(second);
    ovrin::test::XDesktop::stop(first);
}
