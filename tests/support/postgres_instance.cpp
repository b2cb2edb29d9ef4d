/*
 * Runs a throw-away PostgreSQL server for tests. start() finds initdb and postgres, then builds a
 * cluster in a temporary folder. The cluster is copied from a per-installation cache when one
 * exists, or else made by initdb and then cached. postgres is then launched on a free loopback
 * port and polled until it accepts connections. A failed start is stored in failure and reported
 * to every later caller instead of being retried. One shared instance, made on demand by
 * sharedPostgres() and stopped by a gtest environment after all tests, gives each test a fresh
 * database through freshPostgresUrl().
 */
#include "support/postgres_instance.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLockFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <algorithm>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace ovrin::test {

namespace {

// The superuser role initdb creates, and the user every URL and ping logs in as.
constexpr auto kRole = "ovrin";
// Limit for initdb, cp and chown; it also sets the stale time of the cache lock.
constexpr int kToolTimeoutMs = 120'000;
// Up to a minute for the server to answer a ping, checked every kReadyPollMs.
constexpr int kReadyTimeoutMs = 60'000;
constexpr int kReadyPollMs = 20;
// Each of the two graceful signals in stop() gets this long before a harder one.
constexpr int kStopTimeoutMs = 30'000;
// A port found free can be taken by another program before the server binds it.
constexpr int kPortAttempts = 5;

// The folder of initdb and postgres: PATH first, else Debian's versioned
// folders, newest first.
QString findBindir()
{
    // Only initdb is looked up on PATH; postgres is then taken from the same folder.
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    if (!onPath.isEmpty())
        return QFileInfo(onPath).absolutePath();
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Folder names sort numerically, highest first. E.g. 16, 15, 9; a name that is not a number
    // converts to 0 and sorts last.
    std::sort(versions.begin(), versions.end(),
              [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &v : versions) {
        const QString bin = root.filePath(v + QStringLiteral("/bin"));
        // A version folder is used only if both programs in it are executable.
        if (QFileInfo(bin + QStringLiteral("/initdb")).isExecutable()
            && QFileInfo(bin + QStringLiteral("/postgres")).isExecutable())
            return bin;
    }
    return {};
}

QString randomPassword()
{
    // Six random 32-bit words make 24 bytes, which hex-encode to 48 characters.
    quint32 words[6];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

bool chownTo(const QString &path, int uid, int gid)
{
    // A negative uid means no user switch, so nothing is changed and the call succeeds.
    return uid < 0 || ::chown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

} // namespace

PostgresInstance::PostgresInstance()
{
    // A user is picked only when running as root; otherwise runUid keeps its initial value and
    // children run as this process.
    if (::geteuid() != 0)
        return;
    const struct passwd *user = ::getpwnam("postgres");
    if (!user)
        user = ::getpwnam("nobody");
    if (user) {
        runUid = static_cast<int>(user->pw_uid);
        runGid = static_cast<int>(user->pw_gid);
    }
}

PostgresInstance::~PostgresInstance()
{
    stop();
}

bool PostgresInstance::start()
{
    // Repeated calls are cheap while the server runs.
    if (running())
        return true;
    if (!failure.isEmpty())
        return false; // one attempt per run: every caller gets the same reason
    if (::geteuid() == 0 && runUid < 0) {
        failure = QStringLiteral("running as root, and neither a \"postgres\" nor a \"nobody\" user "
                                 "exists to run PostgreSQL as (it refuses root)");
        return false;
    }
    bindir = findBindir();
    if (bindir.isEmpty()) {
        failure = QStringLiteral("initdb and postgres were found neither on PATH nor under "
                                 "/usr/lib/postgresql/*/bin; run scripts/install-deps");
        return false;
    }
    if (!initCluster() || !startServer()) {
        // Fallback for a step that failed without setting its own message.
        if (failure.isEmpty())
            failure = QStringLiteral("PostgreSQL did not start");
        return false;
    }
    return true;
}

void PostgresInstance::prepareChild(QProcess &child, int deathSignal) const
{
    child.setWorkingDirectory(dir->path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // English messages, whatever the machine's locale, so failures read the same everywhere.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    child.setProcessEnvironment(env);
    const int uid = runUid;
    const int gid = runGid;
    // Drops supplementary groups first, then the group, then the user. After setuid the process
    // could no longer change its groups.
    child.setChildProcessModifier([uid, gid, deathSignal]() {
        // Between fork and exec: only async-signal-safe calls.
        if (uid >= 0
            && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(gid)) != 0
                || ::setuid(static_cast<uid_t>(uid)) != 0)) {
            static const char message[] = "cannot switch to the PostgreSQL user\n";
            // The message reaches run()'s merged output, or the server log for postgres.
            [[maybe_unused]] auto written = ::write(2, message, sizeof message - 1);
            ::_exit(127);
        }
        // Set after the switch of user, which clears it. A test program that
        // crashes or is killed takes its server with it.
        ::prctl(PR_SET_PDEATHSIG, deathSignal);
    });
}

bool PostgresInstance::run(const QString &program, const QStringList &arguments, bool asServerUser, QString *output)
{
    QProcess tool;
    if (asServerUser)
        prepareChild(tool, SIGTERM);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    // Output is read before any kill, so a tool that timed out still reports what it printed.
    const bool finished = tool.waitForFinished(kToolTimeoutMs);
    *output = QString::fromLocal8Bit(tool.readAll()).trimmed();
    if (!finished) {
        tool.kill();
        tool.waitForFinished();
        *output += QStringLiteral("\n(%1 did not finish within %2 s)").arg(program).arg(kToolTimeoutMs / 1000);
        return false;
    }
    if (tool.error() == QProcess::FailedToStart)
        *output += QStringLiteral("cannot run %1: %2").arg(program, tool.errorString());
    // Success needs a normal exit with code 0.
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool PostgresInstance::initCluster()
{
    // The XXXXXX part is replaced by random characters; the folder and the cluster in it are
    // deleted with dir.
    dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ovrin-pg-XXXXXX"));
    if (!dir->isValid()) {
        failure = QStringLiteral("cannot make a temporary folder under %1: %2").arg(QDir::tempPath(), dir->errorString());
        return false;
    }
    const QString sockets = dir->filePath(QStringLiteral("sock"));
    // The server user must own both folders to create the data directory and bind its socket
    // there.
    if (!QDir().mkdir(sockets) || !chownTo(dir->path(), runUid, runGid) || !chownTo(sockets, runUid, runGid)) {
        failure = QStringLiteral("cannot prepare %1 for uid %2: %3").arg(dir->path()).arg(runUid).arg(qt_error_string(errno));
        return false;
    }
    const QString data = dir->filePath(QStringLiteral("data"));

    // initdb costs half a second, and every test runs in a process of its own:
    // the first process of a build keeps a copy of its fresh cluster, and the
    // others start from that copy. One cache per PostgreSQL installation.
    const QString cache = QStringLiteral(OVRIN_POSTGRES_TEMPLATE) + QLatin1Char('-')
                          + QString::number(qHash(bindir), 16);
    const QString cachedPassword = cache + QStringLiteral("/password");
    // Serialises processes of one build. The first one to lock runs initdb and fills the cache,
    // and the others wait and then copy it.
    QLockFile lock(cache + QStringLiteral(".lock"));
    // A lock older than this counts as left by a dead process and can be taken over.
    lock.setStaleLockTime(kToolTimeoutMs * 2);
    if (!QDir().mkpath(QFileInfo(cache).absolutePath()) || !lock.lock()) {
        failure = QStringLiteral("cannot lock %1.lock").arg(cache);
        return false;
    }
    QFile kept(cachedPassword);
    // The password file is written last, so its presence marks a complete cache.
    if (kept.open(QIODevice::ReadOnly)) {
        password = QString::fromLatin1(kept.readAll()).trimmed();
        QString output;
        // cp runs as this process, so under root the copy is then handed to the server user with
        // chown -R.
        if (!run(QStringLiteral("cp"), {QStringLiteral("-a"), cache + QStringLiteral("/data"), data}, false, &output)
            || (runUid >= 0
                && !run(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("%1:%2").arg(runUid).arg(runGid), data},
                        false, &output))) {
            failure = QStringLiteral("cannot copy the cluster kept in %1:\n%2").arg(cache, output);
            return false;
        }
        return true;
    }
    if (!initdb(data))
        return false;
    // The copy is an optimisation: a cache that cannot be written costs time only.
    QDir(cache).removeRecursively();
    QString output;
    QFile keep(cachedPassword);
    if (QDir().mkpath(cache)
        && run(QStringLiteral("cp"), {QStringLiteral("-a"), data, cache + QStringLiteral("/data")}, false, &output)
        && keep.open(QIODevice::WriteOnly)) {
        // Only the owner may read the cached password.
        keep.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        keep.write(password.toLatin1());
    }
    return true;
}

bool PostgresInstance::initdb(const QString &data)
{
    const QString pwfile = dir->filePath(QStringLiteral("pwfile"));
    // Each new cluster gets a new password, which is cached with the cluster so that copies log in
    // with it.
    password = randomPassword();
    QFile pw(pwfile);
    if (!pw.open(QIODevice::WriteOnly) || pw.write(password.toLatin1() + '\n') < 0) {
        failure = QStringLiteral("cannot write in %1").arg(dir->path());
        return false;
    }
    pw.close();
    if (!chownTo(pwfile, runUid, runGid)) {
        failure = QStringLiteral("cannot hand %1 to uid %2: %3").arg(pwfile).arg(runUid).arg(qt_error_string(errno));
        return false;
    }
    QString output;
    const bool ok = run(QDir(bindir).filePath(QStringLiteral("initdb")),
                        {QStringLiteral("-D"), data,
                             QStringLiteral("-U"), QString::fromLatin1(kRole),
                             QStringLiteral("--pwfile=") + pwfile,
                             QStringLiteral("--auth=scram-sha-256"),
                             QStringLiteral("--encoding=UTF8"),
                             QStringLiteral("--locale=C.UTF-8"),
                             QStringLiteral("--locale-provider=icu"),
                             QStringLiteral("--icu-locale=en-US"),
                             QStringLiteral("--no-sync"),
                             QStringLiteral("--no-instructions")},
                        true, &output);
    // Removed whether initdb succeeded or not, so the password stays only in memory and the cache.
    QFile::remove(pwfile);
    if (!ok) {
        failure = QStringLiteral("initdb failed%1:\n%2")
                      .arg(runUid >= 0 ? QStringLiteral(" (run as uid %1)").arg(runUid) : QString(), output);
        return false;
    }
    return true;
}

bool PostgresInstance::startServer()
{
    const QString log = dir->filePath(QStringLiteral("server.log"));
    // The probe finds a free port and releases it at the end of the block. If postgres then loses
    // that port, the loop tries another.
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0)) {
                failure = QStringLiteral("no free port on 127.0.0.1: %1").arg(probe.errorString());
                return false;
            }
            serverPort = probe.serverPort();
        }
        // Removed so logTail() reads only this attempt's messages.
        QFile::remove(log);
        process = std::make_unique<QProcess>();
        // The postmaster's children notice its death; an immediate shutdown
        // is the one that leaves nothing behind.
        prepareChild(*process, SIGQUIT);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(log);
        process->start(QDir(bindir).filePath(QStringLiteral("postgres")),
                       {QStringLiteral("-D"), dir->filePath(QStringLiteral("data")),
                        QStringLiteral("-p"), QString::number(serverPort),
                        QStringLiteral("-k"), dir->filePath(QStringLiteral("sock")),
                        QStringLiteral("-c"), QStringLiteral("listen_addresses=127.0.0.1"),
                        // A throw-away cluster: durability only costs time.
                        QStringLiteral("-c"), QStringLiteral("fsync=off"),
                        QStringLiteral("-c"), QStringLiteral("synchronous_commit=off"),
                        QStringLiteral("-c"), QStringLiteral("full_page_writes=off"),
                        QStringLiteral("-c"), QStringLiteral("lc_messages=C")});
        if (!process->waitForStarted()) {
            failure = QStringLiteral("cannot run %1/postgres: %2").arg(bindir, process->errorString());
            process.reset();
            return false;
        }
        const QByteArray ping = QStringLiteral("host=127.0.0.1 port=%1 dbname=postgres user=%2 connect_timeout=5")
                                    .arg(serverPort)
                                    .arg(QString::fromLatin1(kRole))
                                    .toUtf8();
        QDeadlineTimer deadline(kReadyTimeoutMs);
        // An outside process: nothing to wait on but the process itself and its port.
        while (!process->waitForFinished(kReadyPollMs)) {
            // PQping only asks whether the server accepts connections, so no password is needed.
            if (PQping(ping.constData()) == PQPING_OK)
                return true;
            if (deadline.hasExpired()) {
                failure = QStringLiteral("PostgreSQL did not accept connections within %1 s:\n%2")
                              .arg(kReadyTimeoutMs / 1000)
                              .arg(logTail());
                // stop() ends the server that never became ready.
                stop();
                return false;
            }
        }
        const QString tail = logTail();
        process.reset();
        // postgres exited during start. A port-in-use message leads to another attempt; any other
        // reason ends the start.
        if (!tail.contains(QStringLiteral("could not bind")) && !tail.contains(QStringLiteral("already in use"))) {
            failure = QStringLiteral("postgres ended at start:\n%1").arg(tail);
            return false;
        }
    }
    failure = QStringLiteral("postgres found no free port in %1 attempts:\n%2").arg(kPortAttempts).arg(logTail());
    return false;
}

QString PostgresInstance::logTail() const
{
    QFile f(dir->filePath(QStringLiteral("server.log")));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("(no server log)");
    const QStringList lines = QString::fromLocal8Bit(f.readAll()).trimmed().split(QLatin1Char('\n'));
    // The last 20 lines, or all of them when there are fewer.
    return lines.mid(std::max<qsizetype>(0, lines.size() - 20)).join(QLatin1Char('\n'));
}

QString PostgresInstance::url(const QString &database) const
{
    // The password is hex, so it needs no escaping in the URL.
    return QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/%4")
        .arg(QString::fromLatin1(kRole), password)
        .arg(serverPort)
        .arg(database);
}

QString PostgresInstance::createDatabase()
{
    if (!start())
        return {};
    // Names test_1, test_2 and so on are unique within this instance, whose cluster is fresh.
    const QString name = QStringLiteral("test_%1").arg(++databases);
    // Connects to the postgres maintenance database to create the new one.
    PGconn *conn = PQconnectdb(url(QStringLiteral("postgres")).toUtf8().constData());
    QString problem;
    if (PQstatus(conn) != CONNECTION_OK) {
        problem = QString::fromUtf8(PQerrorMessage(conn));
    } else {
        // The name is ours, never outside input.
        PGresult *result = PQexec(conn, ("CREATE DATABASE " + name).toUtf8().constData());
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            problem = QString::fromUtf8(PQresultErrorMessage(result));
        PQclear(result);
    }
    // Called whether or not the connection succeeded, releasing the PGconn either way.
    PQfinish(conn);
    if (!problem.isEmpty()) {
        failure = QStringLiteral("cannot create database %1: %2").arg(name, problem.trimmed());
        return {};
    }
    return url(name);
}

void PostgresInstance::stop()
{
    if (process && process->state() != QProcess::NotRunning) {
        const auto pid = static_cast<pid_t>(process->processId());
        ::kill(pid, SIGINT); // fast shutdown: ends open connections instead of waiting for them
        // If the fast shutdown stalls, SIGQUIT asks for an immediate shutdown, and only after that
        // does SIGKILL follow.
        if (!process->waitForFinished(kStopTimeoutMs)) {
            ::kill(pid, SIGQUIT);
            if (!process->waitForFinished(kStopTimeoutMs)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }
    process.reset();
}

namespace {

std::unique_ptr<PostgresInstance> &shared()
{
    // Created empty on first use; sharedPostgres() fills it.
    static std::unique_ptr<PostgresInstance> instance;
    return instance;
}

// Stops the shared server once every test has run.
class PostgresEnvironment : public ::testing::Environment
{
public:
    void TearDown() override
    {
        // Stops the server once every test has run.
        shared().reset();
    }
};

// Registered during static initialisation, so gtest runs TearDown after all tests without any test
// asking for it.
[[maybe_unused]] const auto *const registered = ::testing::AddGlobalTestEnvironment(new PostgresEnvironment);

} // namespace

PostgresInstance *sharedPostgres()
{
    if (!shared())
        shared() = std::make_unique<PostgresInstance>();
    // The instance is kept after a failed start, so error() can still report why.
    return shared()->start() ? shared().get() : nullptr;
}

QString freshPostgresUrl()
{
    if (!sharedPostgres()) {
        // ADD_FAILURE marks the test failed but lets it continue; the caller gets an empty URL.
        ADD_FAILURE() << "PostgreSQL could not start: " << shared()->error().toStdString();
        return {};
    }
    const QString url = shared()->createDatabase();
    if (url.isEmpty())
        ADD_FAILURE() << "PostgreSQL: " << shared()->error().toStdString();
    return url;
}

QStringList postgresQuery(const QString &url, const QString &sql)
{
    QStringList out;
    PGconn *conn = PQconnectdb(url.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        ADD_FAILURE() << "PostgreSQL: " << PQerrorMessage(conn);
    } else {
        PGresult *result = PQexec(conn, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            ADD_FAILURE() << sql.toStdString() << ": " << PQresultErrorMessage(result);
        // Only the first column of each row is returned; a statement without rows gives an empty
        // list.
        for (int i = 0; status == PGRES_TUPLES_OK && i < PQntuples(result); ++i)
            out.append(QString::fromUtf8(PQgetvalue(result, i, 0)));
        PQclear(result);
    }
    PQfinish(conn);
    return out;
}

} // namespace ovrin::test
