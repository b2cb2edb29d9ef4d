#pragma once

#include "support/service_client.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace ovrin::test {

// The real ovrin-server of this build, run as a program of its own on a free
// port of 127.0.0.1 with a temporary data folder (or a PostgreSQL database),
// driven only as its operator and its clients would: its command line, its
// HTTP API and its sign-in page. It stops with the object, and dies with the
// program that started it.
class ServerProcess
{
public:
    // `database` as the server's --database takes it; empty: its SQLite file
    // in the data folder. `serverProgram`: another ovrin-server than the build's,
    // such as an installed one; empty: binary().
    explicit ServerProcess(QString database = {}, QString serverProgram = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // The program's path in this build, empty when the build has none.
    static QString binary();

    // Starts it (again, on the same port and data, after stop or kill) and
    // waits until it takes connections; false with error() saying why.
    bool start(const QStringList &extraArguments = {});
    // SIGTERM, then waits for the end; its exit code, or -1 when it had to be killed.
    int stop();
    // SIGKILL: nothing is finished, nothing is closed.
    void kill();
    bool running() const;
    qint64 pid() const;

    QString error() const { return failure; }
    quint16 port() const { return listenPort; }
    QString url() const; // http://127.0.0.1:<port>
    QString dataDir() const { return data.path(); }
    QString database() const { return store; }
    // The SQLite file the server keeps in its data folder.
    QString sqliteFile() const;
    // What the server wrote to standard output and error so far.
    QByteArray log() const;

    // Runs `ovrin-server --data DIR <arguments>` on the same store with `input`
    // on standard input; its exit code (-1 when it did not end), output in `output`.
    int runCommand(const QStringList &arguments, const QByteArray &input = {}, QByteArray *output = nullptr);
    // add-user with the password on standard input.
    bool addUser(const QString &email, const QString &password);

    // A client of this server's API and sign-in page.
    ServiceClient &client() { return service; }

private:
    bool waitUntilListening(int timeoutMs);
    QStringList storeArguments() const;
    void prepare(QProcess &child) const;

    QString store;
    QString program;
    QTemporaryDir data;
    std::unique_ptr<QProcess> process;
    QString failure;
    quint16 listenPort = 0;
    ServiceClient service;
};

} // namespace ovrin::test
