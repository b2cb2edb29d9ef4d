// The Ovrin program end to end: a copy of it in a folder of its own, with a
// test application library as data/app.so.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

struct Outcome
{
    // Stays -1 when the program did not end, or when it ended by a signal or a crash.
    int exitCode = -1;
    QByteArray stderrText;
    // Empty when the probe never wrote its report, which means the window never showed.
    QJsonObject report;
};

// library: what to lay out as data/app.so (null for none). With shellArguments
// the arguments are given as shell words instead, for bytes QProcess cannot pass.
Outcome runProgram(const char *library, const QStringList &arguments, const char *shellArguments = nullptr)
{
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const QString exe = dir.filePath("Ovrin");
    // The program is copied into a directory of its own, because it looks for data/app.so beside
    // itself.
    EXPECT_TRUE(QFile::copy(OVRIN_EXE, exe));
    // The copy may lose the executable bit, so the original's permissions are applied to it.
    QFile::setPermissions(exe, QFile::permissions(OVRIN_EXE));
    QDir(dir.path()).mkdir("data");
    if (library) {
        // The given library is laid out under the name the program loads, even when the file is
        // not a library.
        EXPECT_TRUE(QFile::copy(library, dir.filePath("data/app.so")));
    }

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // offscreen needs no display. The probe variables make the app write its report once the
    // window shows and then close through window control, so the program ends by itself.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("OVRIN_PROBE_OUT", dir.filePath("report.json"));
    env.insert("OVRIN_PROBE_CLOSE", "1");
    env.insert("XDG_RUNTIME_DIR", dir.path()); // else Qt warns on stderr about it
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QDir::tempPath()); // data/ is found beside the program, not here
    if (shellArguments)
        process.start("/bin/sh", {"-c", QString("exec \"$0\" ") + shellArguments, exe});
    else
        process.start(exe, arguments);
    Outcome run;
    // A minute is allowed. A program that hangs is killed and reported, and a default Outcome is
    // returned.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "the program did not end";
        return run;
    }
    // A crash or a signal counts as -1, so it cannot pass for a normal exit code.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.stderrText = process.readAllStandardError();
    QFile report(dir.filePath("report.json"));
    if (report.open(QIODevice::ReadOnly))
        run.report = QJsonDocument::fromJson(report.readAll()).object();
    return run;
}

TEST(Program, PassesItsArgumentsShowsTheWindowAndEndsWithZeroWhenItCloses)
{
    const Outcome run = runProgram(PROBE_APP, {"a", "b c", "d", QString::fromUtf8("日本")});
    EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
    const QJsonObject &r = run.report;
    EXPECT_EQ(r["arguments"].toArray(), (QJsonArray{"a", "b c", "d", QString::fromUtf8("日本")}));
    EXPECT_EQ(r["title"].toString(), "Ovrin");
    EXPECT_TRUE(r["visible"].toBool());
    EXPECT_FALSE(r["maximized"].toBool() || r["minimized"].toBool());
    // The window opens at 10,10 at 1280 by 720, and the root view fills that client area.
    EXPECT_EQ(r["bounds"].toArray(), (QJsonArray{10, 10, 1280, 720}));
    EXPECT_EQ(r["rootSize"].toArray(), (QJsonArray{1280, 720}));
    // All eight plugins are registered, and each service the probe looks for is present.
    EXPECT_EQ(r["registered"].toArray().size(), 8);
    for (const char *service : {"windowControl", "fileDialogs", "screenInfo", "urlLauncher", "bringToFront"})
        EXPECT_TRUE(r[service].toBool()) << service;
}

TEST(Program, AnArgumentThatIsNotUtf8ReachesTheAppEmpty)
{
    // printf with octal 377 produces a single byte that is never valid UTF-8, passed as the middle
    // argument.
    const Outcome run = runProgram(PROBE_APP, {}, R"sh(x "$(printf '\377')" y)sh");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.report["arguments"].toArray(), (QJsonArray{"x", "", "y"}));
}

// What a logout, a shutdown or Ctrl+C in a terminal sends: the app is asked to
// quit as its own quit does, and the program ends with 0 whether the app took
// the request or not.
TEST(Program, QuitSignalsAskTheAppAndEndTheProgramWithZero)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        for (const bool appAnswers : {true, false}) {
            SCOPED_TRACE(testing::Message() << "signal " << signal << (appAnswers ? ", the app quits" : ""));
            // Each of the six runs sets up its own copy of the program and the library.
            QTemporaryDir dir;
            const QString exe = dir.filePath("Ovrin");
            ASSERT_TRUE(QFile::copy(OVRIN_EXE, exe));
            QFile::setPermissions(exe, QFile::permissions(OVRIN_EXE));
            QDir(dir.path()).mkdir("data");
            ASSERT_TRUE(QFile::copy(PROBE_APP, dir.filePath("data/app.so")));
            QProcess process;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QT_QPA_PLATFORM", "offscreen");
            env.insert("OVRIN_PROBE_OUT", dir.filePath("report.json"));
            if (appAnswers)
                env.insert("OVRIN_PROBE_QUIT", dir.filePath("quit.txt"));
            env.insert("XDG_RUNTIME_DIR", dir.path());
            process.setProcessEnvironment(env);
            process.start(exe, {});
            ASSERT_TRUE(process.waitForStarted(10000));
            QDeadlineTimer shown(30000);
            // The report appears once the window has shown, and the window stays open because no
            // close is requested. waitForFinished with a short timeout acts as a 50 ms wait that
            // also notices an early exit.
            while (!QFile::exists(dir.filePath("report.json")) && !shown.hasExpired())
                process.waitForFinished(50);
            ASSERT_TRUE(QFile::exists(dir.filePath("report.json"))) << "the window shows";

            ::kill(pid_t(process.processId()), signal);
            if (!process.waitForFinished(20000)) {
                process.kill();
                process.waitForFinished();
                ADD_FAILURE() << "the program did not end";
                continue;
            }
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
            // quit.txt exists exactly when the app was set to take the request.
            EXPECT_EQ(QFile::exists(dir.filePath("quit.txt")), appAnswers);
        }
}

TEST(Program, FailsWithOneLineWhenTheAppCannotStart)
{
    QTemporaryDir scratch;
    // A text file with a .so name, so that loading fails on a file that exists rather than on a
    // missing one.
    const QString notALibrary = scratch.filePath("text.so");
    QFile file(notALibrary);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library");
    file.close();
    // Kept in a local so the pointer stored in the cases table stays valid through the loop.
    const QByteArray notALibraryPath = notALibrary.toUtf8();

    const struct
    {
        const char *what;
        const char *library;
    } cases[] = {
        {"no data/app.so", nullptr},
        {"no entry point", PROBE_APP_NO_ENTRY},
        {"not a library", notALibraryPath.constData()},
    };
    for (const auto &c : cases) {
        const Outcome run = runProgram(c.library, {"a"});
        // Each way of failing gives exit code 1 and exactly one line on stderr.
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_EQ(run.stderrText.toStdString(), "Failed to create view controller.\n") << c.what;
        EXPECT_TRUE(run.report.isEmpty()) << c.what << ": the window never showed";
    }
}

} // namespace
