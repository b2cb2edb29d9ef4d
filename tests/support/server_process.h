#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <optional>

namespace ovrin::test {

// One answer of the server, read whole.
struct ServerAnswer
{
    int status = 0; // 0: no HTTP answer (refused, closed, timed out)
    QByteArray body;
    QByteArray location; // the Location header, for redirects
    Json json() const;   // the body as JSON, null when it is none
};

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// One request to a server on this machine, its answer read whole; a redirect
// is not followed.
ServerAnswer fetch(QNetworkAccessManager &http, const QByteArray &method, const QUrl &url, const Headers &headers = {},
                   const QByteArray &body = {});

// What a browser met walking the sign-in page: the form, its submission and
// where the server sent it.
struct SignInWalk
{
    ServerAnswer page;   // GET /auth/app
    ServerAnswer posted; // the form as sent back, redirect not followed
    QUrl callback;       // the redirect's target, empty when there was none
    QString failure;     // why the walk stopped, empty when it reached the redirect
};

// The real ovrin-server of this build, run as a program of its own on a free
// port of 127.0.0.1 with a temporary data folder (or a PostgreSQL database),
// driven only as its operator and its clients would: its command line, its
// HTTP API and its sign-in page. It stops with the object, and dies with the
// test program.
class ServerProcess
{
public:
    // `database` as the server's --database takes it; empty: its SQLite file
    // in the data folder.
    explicit ServerProcess(QString database = {});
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

    // Walks the sign-in page as a browser would: loads the form, fills in
    // email and password, sends it and reads where it is redirected, without
    // following. `port` and `state` are what an app would send.
    SignInWalk walkSignIn(const QString &email, const QString &password, const QString &deviceName, quint16 port,
                          const QString &state);
    // Walks from a sign-in address the app opened, then follows the redirect
    // to the app's loopback callback, as the browser does; the callback's answer in `callbackPage`.
    SignInWalk walkFrom(const QUrl &signInUrl, const QString &email, const QString &password,
                        ServerAnswer *callbackPage = nullptr);
    // A new device token of the account named `deviceName`, through the page;
    // empty (and the test failed) when the walk did not end in a redirect.
    QString signIn(const QString &email, const QString &password, const QString &deviceName);

    // One API call with a device token.
    ServerAnswer call(const QByteArray &method, const QString &path, const QString &token,
                      const std::optional<Json> &body = std::nullopt);
    // Every row the account of `token` holds, pulled page by page from the start.
    std::optional<QList<Json>> rows(const QString &token);

private:
    QUrl at(const QString &pathAndQuery) const;
    ServerAnswer request(const QByteArray &method, const QUrl &url, const Headers &headers, const QByteArray &body = {})
    {
        return fetch(http, method, url, headers, body);
    }
    bool waitUntilListening(int timeoutMs);
    QStringList storeArguments() const;
    void prepare(QProcess &child) const;

    QString store;
    QTemporaryDir data;
    std::unique_ptr<QProcess> process;
    QString failure;
    quint16 listenPort = 0;
    QNetworkAccessManager http;
};

} // namespace ovrin::test
