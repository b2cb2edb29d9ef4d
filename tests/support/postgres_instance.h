#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace ovrin::test {

// A PostgreSQL server of its own for one test run: a cluster in a temporary
// folder, the postmaster on a free port of 127.0.0.1 with its Unix socket in
// that folder, one role with a random password. Run as root, the server runs
// as the "postgres" system user (else "nobody"), since PostgreSQL refuses
// root. initdb is slow, so the build folder keeps one fresh cluster that the
// next runs copy. The cluster's default collation is ICU's en-US, so a query
// that lets the database's collation order clock stamps sorts them wrongly
// here. Everything stops and goes with the object; the postmaster also dies
// with the test process.
class PostgresInstance
{
public:
    PostgresInstance();
    ~PostgresInstance();
    PostgresInstance(const PostgresInstance &) = delete;
    PostgresInstance &operator=(const PostgresInstance &) = delete;

    // Starts the server once; false with error() saying why.
    bool start();
    bool running() const { return process && process->state() == QProcess::Running; }
    QString error() const { return failure; }

    // A new, empty database; its postgresql:// address, or empty with error() set.
    QString createDatabase();
    // The address of a database of this server (no check that it exists).
    QString url(const QString &database) const;
    quint16 port() const { return serverPort; }

    // Stops the server (fast shutdown: open connections are ended) and waits.
    void stop();

private:
    bool initCluster();
    bool initdb(const QString &data);
    bool startServer();
    bool run(const QString &program, const QStringList &arguments, bool asServerUser, QString *output);
    void prepareChild(QProcess &child, int deathSignal) const;
    QString logTail() const;

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QProcess> process;
    QString bindir;
    QString password;
    QString failure;
    quint16 serverPort = 0;
    int databases = 0;
    // The user the server runs as when the tests run as root; -1 otherwise.
    int runUid = -1;
    int runGid = -1;
};

// The run's one PostgreSQL, started on first use and stopped when the test
// program ends (a GoogleTest environment). When it cannot start, the caller's
// test fails with the reason, and so does every later one that asks.
PostgresInstance *sharedPostgres();

// A new database on the run's PostgreSQL; empty, with the current test failed
// and the reason given, when there is no server.
QString freshPostgresUrl();

// Runs one statement on the database at `url` as the test's own client; the
// first column of each answer row. An error fails the current test.
QStringList postgresQuery(const QString &url, const QString &sql);

} // namespace ovrin::test
