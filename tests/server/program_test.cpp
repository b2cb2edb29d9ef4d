// The ovrin-server command line: accounts from the operator, the first step, refusals.

#include "raw_client.h"
#include "server/program.h"
#include "server/server.h"
#include "server/sqlite_storage.h"

#include "email_cases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ovrin::server;

namespace {

// What one call of Program::run left behind: its exit code, all it wrote to standard output and to
// standard error, and whether it got as far as serving.
struct Outcome
{
    int code = -1;
    QString out;
    QString err;
    // Set only by the serve callback that run() hands over. The tests use it to tell a command
    // refused before serving from one that reached the serving step.
    bool served = false;
};

// Runs the program in-process. The input text stands in for standard input, one line per prompt,
// and the two strings catch what it writes. The serve callback only marks the outcome as served
// and returns 0 without waiting, so a run that reaches serving ends at once.
Outcome run(const QStringList &arguments, const QString &input = {})
{
    Outcome r;
    // A QTextStream over a QString needs a pointer it may write through, so the constant argument
    // is copied first.
    QString in = input;
    QTextStream inStream(&in);
    QTextStream outStream(&r.out);
    QTextStream errStream(&r.err);
    r.code = Program::run(arguments, inStream, outStream, errStream, [&](Server &) {
        r.served = true;
        return 0;
    });
    // QTextStream buffers its writes. Without these flushes the tail of the output could be
    // missing from r.out and r.err when they are compared.
    outStream.flush();
    errStream.flush();
    return r;
}

// Each test gets its own temporary folder, removed when the test ends. with() puts "--data <that
// folder>" before the given arguments, so every run within one test works on the same store.
class ProgramTest : public ::testing::Test
{
protected:
    QStringList with(const QStringList &more) const { return QStringList{QStringLiteral("--data"), dir.path()} + more; }
    QTemporaryDir dir;
};

// As the packaged service, systemd runs it as its own user: the first-run
// hint gives the command that works for that user's data folder.
TEST_F(ProgramTest, AsAServiceTheHintRunsAddUserAsTheServiceUser)
{
    // Both variables are saved so they can be restored afterwards. Otherwise the service look set
    // here would leak into the tests that run next in this process.
    const QByteArray oldUser = qgetenv("USER");
    const QByteArray oldInvocation = qgetenv("INVOCATION_ID");
    qputenv("USER", "ovrin-server");
    // With INVOCATION_ID set, as systemd sets it for the services it starts, the program takes
    // itself to be running as the service.
    qputenv("INVOCATION_ID", "0123456789abcdef");
    const Outcome first = run(with({QStringLiteral("--port"), QStringLiteral("0")}));
    // USER stays the same while INVOCATION_ID goes, so the only difference between the two runs is
    // whether the program sees itself as a service.
    qunsetenv("INVOCATION_ID");
    const Outcome byHand = run(with({QStringLiteral("--port"), QStringLiteral("0")}));
    qputenv("USER", oldUser);
    // An INVOCATION_ID that was empty or unset before is left unset, rather than set to an empty
    // value.
    if (!oldInvocation.isEmpty())
        qputenv("INVOCATION_ID", oldInvocation);
    EXPECT_TRUE(first.out.contains(
        QStringLiteral("  sudo -u ovrin-server ovrin-server --data %1 add-user you@example.com").arg(dir.path())))
        << first.out.toStdString();
    // Built in a source tree, with no manual page beside the program: the README.
    EXPECT_TRUE(first.out.contains(QStringLiteral("README.md"))) << first.out.toStdString();
    EXPECT_FALSE(first.out.contains(QStringLiteral("man ovrin-server")));
    EXPECT_FALSE(byHand.out.contains(QStringLiteral("sudo"))) << byHand.out.toStdString();
}

TEST_F(ProgramTest, TheOperatorAddsListsAndRemovesAccounts)
{
    // Port 0 lets the system choose any free port, so these runs never collide with each other.
    // This first serve on an empty folder creates the store file and prints the hint for adding
    // the first account.
    const Outcome first = run(with({QStringLiteral("--port"), QStringLiteral("0")}));
    EXPECT_TRUE(first.served);
    EXPECT_TRUE(first.out.contains(QStringLiteral("No accounts yet.")));
    EXPECT_TRUE(first.out.contains(QStringLiteral("ovrin-server --data %1 add-user you@example.com").arg(dir.path())));
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("ovrin-server.db"))));

    // The password comes from the first input line and is never echoed. The address is stored and
    // reported in lower case, so adding it again in lower case is refused with code 1.
    const Outcome added = run(with({QStringLiteral("add-user"), QStringLiteral("Me@Example.com")}), QStringLiteral("a long password\n"));
    EXPECT_EQ(added.code, 0) << added.err.toStdString();
    EXPECT_EQ(added.out, QStringLiteral("Added me@example.com.\n"));
    EXPECT_FALSE(added.out.contains(QStringLiteral("a long password")));
    EXPECT_EQ(run(with({QStringLiteral("add-user"), QStringLiteral("me@example.com")}), QStringLiteral("another one\n")).code, 1);

    const Outcome listed = run(with({QStringLiteral("list-users")}));
    // A listed account starts with its address followed by two spaces and "created". Its device
    // and row counts come later on the same line.
    EXPECT_TRUE(listed.out.startsWith(QStringLiteral("me@example.com  created ")));
    EXPECT_TRUE(listed.out.contains(QStringLiteral("devices 0  rows 0")));
    // Once an account exists, serving no longer prints the no-accounts hint.
    const Outcome second = run(with({QStringLiteral("--port"), QStringLiteral("0")}));
    EXPECT_FALSE(second.out.contains(QStringLiteral("No accounts yet.")));

    // The second removal finds nothing to remove and gives 1, and the listing is empty afterwards.
    EXPECT_EQ(run(with({QStringLiteral("remove-user"), QStringLiteral("me@example.com")})).code, 0);
    EXPECT_EQ(run(with({QStringLiteral("remove-user"), QStringLiteral("me@example.com")})).code, 1);
    EXPECT_TRUE(run(with({QStringLiteral("list-users")})).out.isEmpty());
}

TEST_F(ProgramTest, WhatItRefusesItSays)
{
    // One refusal case: the arguments, the text given as standard input, and a piece of text the
    // error output must contain.
    struct Case
    {
        QStringList arguments;
        QString input;
        QString says;
    };
    // The "gone" folder is never made, so the store file inside it cannot be created. The case
    // checks that the message names the path and the system's reason.
    const QString missing = QDir(dir.path()).filePath(QStringLiteral("gone/store.db"));
    const std::vector<Case> cases = {
        {with({QStringLiteral("add-user"), QStringLiteral("not-an-address")}), QStringLiteral("long enough\n"), "not an e-mail address"},
        {with({QStringLiteral("add-user"), QStringLiteral("a@example.com")}), QStringLiteral("short\n"), "at least 8 characters"},
        {with({QStringLiteral("add-user"), QStringLiteral("a@example.com")}), QString(), "at least 8 characters"},
        {with({QStringLiteral("frobnicate")}), {}, "Unknown command"},
        {with({QStringLiteral("--port"), QStringLiteral("70000")}), {}, "--port takes a number"},
        {with({QStringLiteral("--listen"), QStringLiteral("example.com")}), {}, "--listen takes an IP address"},
        {with({QStringLiteral("--tls-cert"), QStringLiteral("c.pem")}), {}, "go together"},
        {with({QStringLiteral("--tls-cert"), QStringLiteral("/nonexistent/c.pem"), QStringLiteral("--tls-key"),
               QStringLiteral("/nonexistent/k.pem"), QStringLiteral("--port"), QStringLiteral("0")}),
         {}, "Cannot read the TLS files"},
        {with({QStringLiteral("--database"), QStringLiteral("mysql://x")}), {}, "Unknown database \"mysql\""},
        {with({QStringLiteral("--max-connections"), QStringLiteral("0")}), {}, "--max-connections takes a number from 1"},
        {with({QStringLiteral("--max-live-sockets"), QStringLiteral("many")}), {}, "--max-live-sockets takes a number"},
        // SQLite's own words name neither the file nor the cause.
        {with({QStringLiteral("--database"), QStringLiteral("sqlite:") + missing, QStringLiteral("list-users")}), {},
         QStringLiteral("Cannot open the store %1: No such file or directory").arg(missing)},
    };
    // Every case must end with a nonzero code, must never reach the serve callback, and must give
    // its reason on standard error. The case with no input at all is refused in the same words as
    // a short password.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome r = run(c.arguments, c.input);
        EXPECT_NE(r.code, 0);
        EXPECT_FALSE(r.served);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
    }
}

TEST_F(ProgramTest, AddUserRefusesAnAddressThatPassesForAnothers)
{
    // Each look-alike address from the shared list must be refused with code 2. The message shows
    // the characters it holds, written as "[U+…]", rather than printing them raw.
    for (const ovrin::test::EmailCase &c : ovrin::test::kLookAlikeEmails) {
        SCOPED_TRACE(c.what);
        const Outcome r = run(with({QStringLiteral("add-user"), c.address}), QStringLiteral("long enough\n"));
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.contains(QStringLiteral("could read as someone else's address"))) << r.err.toStdString();
        // Named so that the operator sees what it holds.
        EXPECT_TRUE(r.err.contains(QStringLiteral("[U+"))) << r.err.toStdString();
    }
    // None of the refused addresses was written to the store.
    EXPECT_TRUE(run(with({QStringLiteral("list-users")})).out.isEmpty());
    for (const ovrin::test::EmailCase &c : ovrin::test::kPlainEmails) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(with({QStringLiteral("add-user"), c.address}), QStringLiteral("long enough\n")).code, 0);
    }
    // One made before the check is listed with what it holds, and is still the operator's to remove.
    const QString old = ovrin::test::kLookAlikeEmails.first().address;
    {
        // The account is written straight into the store, going round add-user's check, as an
        // account made before the check existed would be. The inner scope closes the store before
        // the next run opens it.
        SqliteStorage store(QDir(dir.path()).filePath(QStringLiteral("ovrin-server.db")));
        ASSERT_TRUE(store.createAccount(old, "h", 1));
    }
    const QString listed = run(with({QStringLiteral("list-users")})).out;
    // The listing writes the character U+200B as the escape "[U+200B]" and never prints the
    // character itself. The account can still be removed by its stored address.
    EXPECT_TRUE(listed.contains(QStringLiteral("you@example.com[U+200B]  created"))) << listed.toStdString();
    EXPECT_FALSE(listed.contains(QChar(0x200B)));
    EXPECT_EQ(run(with({QStringLiteral("remove-user"), old})).code, 0);
}

TEST_F(ProgramTest, TheOperatorSetsTheCapsOnConnections)
{
    // Run without --data, --help still lists both caps.
    const Outcome help = run({QStringLiteral("--help")});
    EXPECT_TRUE(help.out.contains(QStringLiteral("--max-connections <N>"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("--max-live-sockets <N>")));

    // Two connections at once, then the third is turned away.
    int third = -1;
    // Program::run is called directly, because this serve callback needs the Server for its port.
    // Error text goes into the same string as output, so one printout shows both when the exit
    // code is wrong.
    QString in;
    QTextStream inStream(&in);
    QString out;
    QTextStream outStream(&out);
    QTextStream errStream(&out);
    const int code = Program::run(with({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--max-connections"),
                                        QStringLiteral("2")}),
                                  inStream, outStream, errStream, [&](Server &server) {
                                      // held keeps both clients open until the callback returns.
                                      // Each sends a full request and gets a 404, which shows the
                                      // server accepted it and is serving it.
                                      std::vector<std::unique_ptr<ovrin::test::RawClient>> held;
                                      for (int i = 0; i < 2; ++i) {
                                          held.push_back(std::make_unique<ovrin::test::RawClient>(server.port()));
                                          held.back()->send("GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n");
                                          EXPECT_EQ(held.back()->read().status, 404);
                                      }
                                      // With two connections held under a cap of 2, the third
                                      // client sends nothing and only reads. What it reads is the
                                      // 503 answer it is turned away with.
                                      ovrin::test::RawClient over(server.port());
                                      third = over.read().status;
                                      return 0;
                                  });
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_EQ(third, 503);
}

TEST_F(ProgramTest, ADatabaseNewerThanThisBuildIsLeftAlone)
{
    const QString path = QDir(dir.path()).filePath(QStringLiteral("ovrin-server.db"));
    // This first run creates the store at the current schema. Raw SQLite then raises user_version
    // to one above the known version, so that the next serve finds a schema newer than this build.
    ASSERT_EQ(run(with({QStringLiteral("list-users")})).code, 0);
    {
        SqliteStorage store(path);
        EXPECT_EQ(store.schemaVersion(), SqliteStorage::knownVersion());
    }
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_exec(db, QStringLiteral("PRAGMA user_version = %1").arg(SqliteStorage::knownVersion() + 1).toUtf8().constData(),
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);

    const Outcome r = run(with({QStringLiteral("--port"), QStringLiteral("0")}));
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(r.served);
    EXPECT_TRUE(r.err.contains(QStringLiteral("newer than this ovrin-server knows"))) << r.err.toStdString();
}

TEST_F(ProgramTest, AStoreOfTheFirstSchemaKeepsItsDataAndNeverGivesAnAccountNumberTwice)
{
    // The test builds a store by hand in the first schema, at user_version 1, holding accounts 1
    // and 2. Account 1 has a device, one row and a sequence number of 1.
    const QString path = QDir(dir.path()).filePath(QStringLiteral("ovrin-server.db"));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // The first schema as it shipped, with two accounts, a device and a row.
    ASSERT_EQ(sqlite3_exec(db, R"(
CREATE TABLE accounts (id INTEGER PRIMARY KEY, email TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,
  created INTEGER NOT NULL, seq INTEGER NOT NULL DEFAULT 0, row_count INTEGER NOT NULL DEFAULT 0,
  row_bytes INTEGER NOT NULL DEFAULT 0);
CREATE TABLE devices (id TEXT PRIMARY KEY, account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  token_hash BLOB NOT NULL UNIQUE, name TEXT NOT NULL, created INTEGER NOT NULL, last_used INTEGER NOT NULL);
CREATE INDEX devices_account ON devices(account);
CREATE TABLE rows (account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, tbl TEXT NOT NULL,
  id TEXT NOT NULL, hlc TEXT NOT NULL, deleted INTEGER NOT NULL, data TEXT NOT NULL, seq INTEGER NOT NULL,
  PRIMARY KEY (account, tbl, id)) WITHOUT ROWID;
CREATE UNIQUE INDEX rows_seq ON rows(account, seq);
CREATE TABLE failures (key TEXT NOT NULL, at INTEGER NOT NULL);
CREATE INDEX failures_key ON failures(key, at);
INSERT INTO accounts VALUES (1, 'a@example.com', 'h', 1, 1, 1, 2), (2, 'b@example.com', 'h', 1, 0, 0, 0);
INSERT INTO devices VALUES ('d1', 1, x'01', 'desk', 1, 1);
INSERT INTO rows VALUES (1, 'items', 'r1', 'x', 0, '{}', 1);
PRAGMA user_version = 1;
)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    // Opening the store migrates it. The device, the row and the usage count have to survive the
    // migration.
    SqliteStorage store(path);
    EXPECT_EQ(store.devices(1).size(), 1u);
    EXPECT_EQ(store.pull(1, 0, 10).rows.size(), 1u);
    EXPECT_EQ(store.usage(1).rows, 1);
    // Worked case: accounts 1 and 2 exist and the highest one, 2, is removed. The next account
    // gets 3, not 2, so the number of a removed account is not handed out again, even after the
    // migration.
    ASSERT_TRUE(store.removeAccount(2));
    EXPECT_EQ(store.createAccount(QStringLiteral("c@example.com"), "h", 2)->id, 3);
}

TEST_F(ProgramTest, TheStoreIsTheOperatorsAlone)
{
    // The group and other permission bits. Neither the data folder nor any of the store's files
    // may have any of them set.
    constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                 | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // One pass lets the run create a new folder. The other starts from a folder at 0755 and a file
    // at 0644, which the run must tighten.
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "an existing folder and file" : "a new folder");
        const QString data = QDir(dir.path()).filePath(existing ? QStringLiteral("old") : QStringLiteral("new"));
        const QString file = QDir(data).filePath(QStringLiteral("ovrin-server.db"));
        if (existing) {
            ASSERT_TRUE(QDir().mkpath(data));
            // Qt writes permissions as hex digits for owner, user, group and other. 0x7755 is rwx,
            // rwx, r-x, r-x: the 0755 that a shared folder typically has.
            ASSERT_TRUE(QFile::setPermissions(data, QFileDevice::Permissions(0x7755)));
            QFile made(file);
            ASSERT_TRUE(made.open(QIODevice::WriteOnly));
            made.close();
            ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::Permissions(0x6644)));
        }
        ASSERT_EQ(run({QStringLiteral("--data"), data, QStringLiteral("list-users")}).code, 0);
        EXPECT_EQ(QFile::permissions(data) & kOthers, 0);
        EXPECT_TRUE(QFile::permissions(data) & QFileDevice::ExeOwner);
        // While the store is open, its -wal and -shm side files exist, so their permissions are
        // checked along with the main file's.
        SqliteStorage open(file);
        for (const QString &f : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")}) {
            SCOPED_TRACE(f.toStdString());
            ASSERT_TRUE(QFileInfo::exists(f));
            EXPECT_EQ(QFile::permissions(f) & kOthers, 0);
        }
    }
}

// Debian machines often have no sudo: the operator adds the first account as
// root before the service has ever started. The store must still be the
// service's to open, and a store it cannot open is named with the cause.
TEST_F(ProgramTest, AddUserAsRootLeavesTheStoreToTheDataFoldersOwner)
{
    // Only root can chown the folders and run the program as another user, so without root the
    // test is skipped.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: it adds an account as root to a folder of another user";
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        GTEST_SKIP() << "needs util-linux's setpriv to run the server as the folder's owner";
    constexpr uid_t kService = 65534; // nobody, nogroup: a user that is not root
    // The service's user reaches its folder and a copy of the program.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7711)));
    const QString program = QDir(dir.path()).filePath(QStringLiteral("ovrin-server"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(OVRIN_SERVER_BINARY), program));
    // Runs list-users as uid and gid 65534, with no supplementary groups, as a separate process.
    // It waits up to 30 seconds and returns the exit code together with standard output and error
    // joined.
    const auto asService = [&](const QString &data) {
        QProcess p;
        p.start(setpriv, {QStringLiteral("--reuid=%1").arg(kService), QStringLiteral("--regid=%1").arg(kService),
                          QStringLiteral("--clear-groups"), program, QStringLiteral("--data"), data,
                          QStringLiteral("list-users")});
        p.waitForFinished(30000);
        return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
    };
    // Makes a folder owned by user 65534 with mode 0700, so only that user and root can enter it,
    // as a service's data folder would be set up.
    const auto serviceFolder = [&](const QString &name) {
        const QString data = QDir(dir.path()).filePath(name);
        EXPECT_TRUE(QDir().mkpath(data));
        EXPECT_EQ(::chown(QFile::encodeName(data).constData(), kService, kService), 0);
        EXPECT_TRUE(QFile::setPermissions(data, QFileDevice::Permissions(0x7700)));
        return data;
    };

    const QString data = serviceFolder(QStringLiteral("fresh"));
    const QString file = QDir(data).filePath(QStringLiteral("ovrin-server.db"));
    // Run as root in-process, add-user must hand the new store to the folder's owner with mode
    // 0600. That way the service can open it later.
    const Outcome added = run({QStringLiteral("--data"), data, QStringLiteral("add-user"), QStringLiteral("ops@example.com")},
                              QStringLiteral("a long password\n"));
    ASSERT_EQ(added.code, 0) << added.err.toStdString();
    struct stat made{};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &made), 0);
    EXPECT_EQ(made.st_uid, kService);
    EXPECT_EQ(made.st_gid, kService);
    EXPECT_EQ(made.st_mode & 0777, 0600u);
    const auto [listed, listing] = asService(data);
    EXPECT_EQ(listed, 0) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("ops@example.com"))) << listing.toStdString();

    // A store some earlier run left as root's alone.
    const QString old = serviceFolder(QStringLiteral("old"));
    const QString oldFile = QDir(old).filePath(QStringLiteral("ovrin-server.db"));
    {
        // The inner scope closes the empty file before its mode is set to 0600. The file stays
        // owned by root, so user 65534 cannot open it.
        QFile f(oldFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::setPermissions(oldFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const auto [refused, why] = asService(old);
    // The refusal has to give exit code 1 and name the file's owner, its mode and the user the
    // program runs as.
    EXPECT_EQ(refused, 1);
    EXPECT_TRUE(why.contains(QStringLiteral("Cannot open the store %1: Permission denied (it belongs to root with mode "
                                            "0600, and this program runs as nobody)")
                                 .arg(oldFile)))
        << why.toStdString();
}

TEST_F(ProgramTest, ASecondServerOnOneSqliteFileRefusesToStart)
{
    const QStringList serve = with({QStringLiteral("--port"), QStringLiteral("0")});
    Outcome second;
    QString in, out, err;
    QTextStream inStream(&in), outStream(&out), errStream(&err);
    // The store is held by the serve callback of the first run. From inside that callback, a
    // second serve on the same folder is refused with code 1, while list-users still reaches the
    // store.
    const int first = Program::run(serve, inStream, outStream, errStream, [&](Server &) {
        second = run(serve);
        // The operator's commands still reach the store while it is served.
        EXPECT_EQ(run(with({QStringLiteral("list-users")})).code, 0);
        return 0;
    });
    EXPECT_EQ(first, 0) << err.toStdString();
    EXPECT_EQ(second.code, 1);
    EXPECT_FALSE(second.served);
    EXPECT_TRUE(second.err.contains(QStringLiteral("another ovrin-server already serves"))) << second.err.toStdString();
    // Once the first has ended, the next starts.
    EXPECT_TRUE(run(serve).served);
}

} // namespace
