/*
 * Runs ovrin-server as a child process for tests. start() picks a free port, launches the program
 * with its output appended to server.log in the temporary data folder, and polls until an
 * unauthenticated GET /v1/me answers 401. stop() and kill() end it, and runCommand() runs the same
 * program once on the same folder for operator commands. prepare() sets up every child: the
 * database address goes through the environment, and the child dies with the test program.
 */
#include "support/server_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <signal.h>
#include <sys/prctl.h>

namespace ovrin::test {

namespace {

// At most kPortAttempts fresh ports are tried, and the next one only when the server ended before
// answering.
constexpr int kStartMs = 30'000;
constexpr int kStopMs = 15'000;
constexpr int kCommandMs = 60'000;
constexpr int kPortAttempts = 5;

} // namespace

ServerProcess::ServerProcess(QString database, QString serverProgram)
    : store(std::move(database)), program(serverProgram.isEmpty() ? binary() : std::move(serverProgram)),
      data(QDir::tempPath() + QStringLiteral("/ovrin-server-XXXXXX"))
{
}

ServerProcess::~ServerProcess()
{
    if (running())
        stop();
}

// OVRIN_SERVER_BINARY comes from the build's compile definitions; without it the path is empty and
// start() fails with "no ovrin-server program".
QString ServerProcess::binary()
{
#ifdef OVRIN_SERVER_BINARY
    return QStringLiteral(OVRIN_SERVER_BINARY);
#else
    return {};
#endif
}

QStringList ServerProcess::storeArguments() const
{
    return {QStringLiteral("--data"), data.path()};
}

void ServerProcess::prepare(QProcess &child) const
{
    // The database's address holds its password: given through the
    // environment, it stays out of every process list.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // It is removed first, so an OVRIN_SERVER_DATABASE in the test's own environment never reaches
    // the child; with store empty the server keeps its SQLite file in the data folder.
    env.remove(QStringLiteral("OVRIN_SERVER_DATABASE"));
    if (!store.isEmpty())
        env.insert(QStringLiteral("OVRIN_SERVER_DATABASE"), store);
    child.setProcessEnvironment(env);
    child.setChildProcessModifier([] {
        // A test program that crashes or is killed takes its server with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
}

QString ServerProcess::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(listenPort);
}

QString ServerProcess::sqliteFile() const
{
    return data.filePath(QStringLiteral("ovrin-server.db"));
}

QByteArray ServerProcess::log() const
{
    QFile f(data.filePath(QStringLiteral("server.log")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool ServerProcess::running() const
{
    return process && process->state() != QProcess::NotRunning;
}

qint64 ServerProcess::pid() const
{
    return process ? process->processId() : 0;
}

bool ServerProcess::start(const QStringList &extraArguments)
{
    failure.clear();
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        failure = QStringLiteral("no ovrin-server program at '%1'").arg(program);
        return false;
    }
    if (!data.isValid()) {
        failure = QStringLiteral("no temporary data folder: %1").arg(data.errorString());
        return false;
    }
    if (running())
        return true;
    // A restart keeps its port, so that the devices find it again.
    const bool again = listenPort != 0;
    // A restart tries its one port once; a first start draws a new port on each attempt.
    for (int attempt = 0; attempt < (again ? 1 : kPortAttempts); ++attempt) {
        if (!again)
            listenPort = freePort();
        // The client must point at the new port before waitUntilListening() calls /v1/me.
        service.setUrl(url());
        process = std::make_unique<QProcess>();
        // Append keeps the output of every run, restarts included, in the one server.log that
        // log() reads.
        process->setStandardOutputFile(data.filePath(QStringLiteral("server.log")), QIODevice::Append);
        process->setStandardErrorFile(data.filePath(QStringLiteral("server.log")), QIODevice::Append);
        prepare(*process);
        process->start(program, storeArguments() + QStringList{QStringLiteral("--port"), QString::number(listenPort)}
                                     + extraArguments);
        if (!process->waitForStarted(kStartMs)) {
            failure = QStringLiteral("cannot run %1: %2").arg(program, process->errorString());
            return false;
        }
        if (waitUntilListening(kStartMs))
            return true;
        // Still running but silent: it is killed, and the reason carries the log's last 2000
        // bytes; only a server that ended by itself lets the loop retry.
        if (running()) {
            kill();
            failure = QStringLiteral("ovrin-server did not answer on port %1 within %2 s:\n%3")
                          .arg(listenPort)
                          .arg(kStartMs / 1000)
                          .arg(QString::fromUtf8(log().right(2000)));
            return false;
        }
    }
    failure = QStringLiteral("ovrin-server ended at start (exit code %1):\n%2")
                  .arg(process ? process->exitCode() : -1)
                  .arg(QString::fromUtf8(log().right(2000)));
    return false;
}

bool ServerProcess::waitUntilListening(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!running())
            return false;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, listenPort);
        if (probe.waitForConnected(200)) {
            probe.abort();
            // Something listens; it must be this server speaking HTTP.
            const ServerAnswer me = service.call("GET", QStringLiteral("/v1/me"), QString());
            // A 401 without a token shows an HTTP server asking for sign-in; any other status, or
            // 0 for no answer, keeps polling until the deadline or the end of the process.
            if (me.status == 401)
                return true;
        }
        // A program starting up: nothing to wait on but the next try.
        QThread::msleep(20);
    }
    return false;
}

int ServerProcess::stop()
{
    // A server that never started gives 0; one that has already ended gives its last exit code.
    if (!running())
        return process ? process->exitCode() : 0;
    process->terminate();
    // terminate() sends SIGTERM; an end by a signal counts as -1, as does one that needs SIGKILL
    // after kStopMs.
    if (process->waitForFinished(kStopMs))
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    process->kill();
    process->waitForFinished();
    return -1;
}

void ServerProcess::kill()
{
    if (!running())
        return;
    process->kill();
    process->waitForFinished();
}

int ServerProcess::runCommand(const QStringList &arguments, const QByteArray &input, QByteArray *output)
{
    if (program.isEmpty())
        return -1;
    QProcess command;
    prepare(command);
    command.setProcessChannelMode(QProcess::MergedChannels);
    command.start(program, storeArguments() + arguments);
    if (!command.waitForStarted(kCommandMs))
        return -1;
    command.write(input);
    // Closing the write channel gives the command end of file after `input`, so a command that
    // reads standard input to the end can finish.
    command.closeWriteChannel();
    const bool ended = command.waitForFinished(kCommandMs);
    if (output)
        *output = command.readAll();
    if (!ended) {
        command.kill();
        command.waitForFinished();
        return -1;
    }
    return command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1;
}

bool ServerProcess::addUser(const QString &email, const QString &password)
{
    QByteArray output;
    // The password goes on standard input with a newline after it, not on the command line.
    const int code = runCommand({QStringLiteral("add-user"), email}, password.toUtf8() + '\n', &output);
    if (code != 0)
        failure = QStringLiteral("add-user %1 ended with %2: %3").arg(email).arg(code).arg(QString::fromUtf8(output));
    return code == 0;
}

} // namespace ovrin::test
