// The ovrin-server command line: accounts from the operator, the first step, refusals.

#include "server/program.h"
#include "server/server.h"
#include "server/sqlite_storage.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace ovrin::server;

namespace {

struct Outcome
{
    int code = -1;
    QString out;
    QString err;
    bool served = false;
};

Outcome run(const QStringList &arguments, const QString &input = {})
{
    Outcome r;
    QString in = input;
    QTextStream inStream(&in);
    QTextStream outStream(&r.out);
    QTextStream errStream(&r.err);
    r.code = Program::run(arguments, inStream, outStream, errStream, [&](Server &) {
        r.served = true;
        return 0;
    });
    outStream.flush();
    errStream.flush();
    return r;
}

class ProgramTest : public ::testing::Test
{
protected:
    QStringList with(const QStringList &more) const { return QStringList{QStringLiteral("--data"), dir.path()} + more; }
    QTemporaryDir dir;
};

TEST_F(ProgramTest, TheOperatorAddsListsAndRemovesAccounts)
{
    const Outcome first = run(with({QStringLiteral("--port"), QStringLiteral("0")}));
    EXPECT_TRUE(first.served);
    EXPECT_TRUE(first.out.contains(QStringLiteral("No accounts yet.")));
    EXPECT_TRUE(first.out.contains(QStringLiteral("ovrin-server --data %1 add-user you@example.com").arg(dir.path())));
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("ovrin-server.db"))));

    const Outcome added = run(with({QStringLiteral("add-user"), QStringLiteral("Me@Example.com")}), QStringLiteral("a long password\n"));
    EXPECT_EQ(added.code, 0) << added.err.toStdString();
    EXPECT_EQ(added.out, QStringLiteral("Added me@example.com.\n"));
    EXPECT_FALSE(added.out.contains(QStringLiteral("a long password")));
    EXPECT_EQ(run(with({QStringLiteral("add-user"), QStringLiteral("me@example.com")}), QStringLiteral("another one\n")).code, 1);

    const Outcome listed = run(with({QStringLiteral("list-users")}));
    EXPECT_TRUE(listed.out.startsWith(QStringLiteral("me@example.com  created ")));
    EXPECT_TRUE(listed.out.contains(QStringLiteral("devices 0  rows 0")));
    const Outcome second = run(with({QStringLiteral("--port"), QStringLiteral("0")}));
    EXPECT_FALSE(second.out.contains(QStringLiteral("No accounts yet.")));

    EXPECT_EQ(run(with({QStringLiteral("remove-user"), QStringLiteral("me@example.com")})).code, 0);
    EXPECT_EQ(run(with({QStringLiteral("remove-user"), QStringLiteral("me@example.com")})).code, 1);
    EXPECT_TRUE(run(with({QStringLiteral("list-users")})).out.isEmpty());
}

TEST_F(ProgramTest, WhatItRefusesItSays)
{
    struct Case
    {
        QStringList arguments;
        QString input;
        const char *says;
    };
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
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome r = run(c.arguments, c.input);
        EXPECT_NE(r.code, 0);
        EXPECT_FALSE(r.served);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
    }
}

TEST_F(ProgramTest, ADatabaseNewerThanThisBuildIsLeftAlone)
{
    const QString path = QDir(dir.path()).filePath(QStringLiteral("ovrin-server.db"));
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

} // namespace
