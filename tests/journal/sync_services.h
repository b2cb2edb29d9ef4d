#pragma once

// The services the sync tests run against: the fake in memory, where a test
// scripts the service's faults, and the real ovrin-server of this build on
// its SQLite file or on a PostgreSQL of the test run's own.

#include "core/json.h"
#include "support/fake_service.h"
#include "support/postgres_instance.h"
#include "support/server_process.h"
#include "support/service_client.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QList>
#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace ovrin::test {

enum class Served { fake, sqlite, postgres };

inline std::string servedName(Served s)
{
    switch (s) {
    case Served::fake: return "Fake";
    case Served::sqlite: return "Sqlite";
    case Served::postgres: return "Postgres";
    }
    return "?";
}

inline void PrintTo(Served s, std::ostream *os)
{
    *os << servedName(s);
}

// For INSTANTIATE_TEST_SUITE_P: the service as the test's name.
struct ServedNames
{
    std::string operator()(const ::testing::TestParamInfo<Served> &info) const { return servedName(info.param); }
};

// The app hands the browser a one-time address of its own, which sends it on
// to the service's sign-in page; the service's page, fetched as a browser does.
inline QUrl servicePageOf(QNetworkAccessManager &browser, const QUrl &appPage)
{
    const ServerAnswer hop = fetch(browser, "GET", appPage);
    EXPECT_EQ(hop.status, 303);
    return appPage.resolved(QUrl::fromEncoded(hop.location));
}

// The service as a test's devices and checks see it.
class TestService
{
public:
    virtual ~TestService() = default;
    // Empty when the service runs; else why not.
    virtual QString problem() const = 0;
    virtual QString url() const = 0;
    // An account that signs in with `password` (RealTestService::kPassword on
    // the real server; the fake signs any browser in as FakeService::signInAs).
    virtual bool addAccount(const QString &email) = 0;
    // A new device of the account (made when missing); its token.
    virtual QString addDevice(const QString &email, const QString &deviceName) = 0;
    // The account's rows as served, in the service's order; none when they cannot be read.
    virtual std::optional<QList<Json>> rows(const QString &email) = 0;
    // What a person does with the sign-in page an app opened: signs in as
    // `email` there, and the browser follows the service back to the app.
    virtual void browse(const QUrl &signInPage, const QString &email) = 0;
    // Writes one row that no test looks at into the account, from a device of
    // the harness, so that every live device of the account is told; for a
    // service that cannot count its live connections.
    virtual bool poke(const QString &, const Json &) { return false; }
    // What the service logged, for a failure's message.
    virtual std::string log() { return {}; }
    // The live connections the service holds, where it can tell.
    virtual std::optional<int> liveCount() const { return std::nullopt; }

    virtual FakeService *fake() { return nullptr; }
    virtual ServerProcess *server() { return nullptr; }
};

class FakeTestService : public TestService
{
public:
    QString problem() const override { return {}; }
    QString url() const override { return service.url(); }
    bool addAccount(const QString &email) override
    {
        service.signInAs = email;
        return true;
    }
    QString addDevice(const QString &email, const QString &deviceName) override
    {
        return service.addDevice(email, deviceName);
    }
    std::optional<QList<Json>> rows(const QString &email) override { return service.rows(email); }
    void browse(const QUrl &signInPage, const QString &email) override
    {
        service.signInAs = email;
        // The fake answers the page with its redirect at once; the browser follows it back to the app.
        QNetworkAccessManager browser;
        const QUrl servicePage = servicePageOf(browser, signInPage);
        const ServerAnswer page = fetch(browser, "GET", servicePage);
        EXPECT_FALSE(page.location.isEmpty());
        fetch(browser, "GET", servicePage.resolved(QUrl::fromEncoded(page.location)));
    }
    std::optional<int> liveCount() const override { return service.liveCount(); }
    FakeService *fake() override { return &service; }

    FakeService service;
};

// The real server, started by the constructor; accounts get one password.
class RealTestService : public TestService
{
public:
    static inline const QString kPassword = QStringLiteral("correct horse battery staple");

    explicit RealTestService(Served kind) : server_(kind == Served::postgres ? freshPostgresUrl() : QString())
    {
        if (kind == Served::postgres && server_.database().isEmpty())
            failure = QStringLiteral("no PostgreSQL database");
        else if (!server_.start())
            failure = server_.error();
    }
    QString problem() const override { return failure; }
    QString url() const override { return server_.url(); }
    bool addAccount(const QString &email) override
    {
        if (!failure.isEmpty())
            return false;
        if (users.contains(email))
            return true;
        if (!server_.addUser(email, kPassword)) {
            ADD_FAILURE() << server_.error().toStdString();
            return false;
        }
        users << email;
        return true;
    }
    QString addDevice(const QString &email, const QString &deviceName) override
    {
        if (!addAccount(email))
            return {};
        const QString token = server_.client().signIn(email, kPassword, deviceName);
        if (token.isEmpty())
            ADD_FAILURE() << server_.client().error().toStdString();
        return token;
    }
    void browse(const QUrl &signInPage, const QString &email) override
    {
        if (!addAccount(email))
            return;
        ServerAnswer callbackPage;
        QNetworkAccessManager browser;
        const SignInWalk walk =
            server_.client().walkFrom(servicePageOf(browser, signInPage), email, kPassword, &callbackPage);
        EXPECT_EQ(walk.failure, QString());
    }
    std::optional<QList<Json>> rows(const QString &email) override
    {
        const QString token = harnessDevice(email);
        return token.isEmpty() ? std::nullopt : server_.client().rows(token);
    }
    bool poke(const QString &email, const Json &row) override
    {
        const QString token = harnessDevice(email);
        return !token.isEmpty()
               && server_.client().call("POST", QStringLiteral("/v1/sync"), token, Json{{"rows", Json::array({row})}}).status
                      == 200;
    }
    ServerProcess *server() override { return &server_; }
    std::string log() override { return "server log:\n" + server_.log().right(6000).toStdString(); }

private:
    // A device of the account for the harness's own reads and writes, made on first use.
    QString harnessDevice(const QString &email)
    {
        if (!harness.contains(email))
            harness.insert(email, addDevice(email, QStringLiteral("Ovrin test harness")));
        return harness.value(email);
    }

    ServerProcess server_;
    QString failure;
    QStringList users;
    QHash<QString, QString> harness;
};

inline std::unique_ptr<TestService> makeService(Served kind)
{
    if (kind == Served::fake)
        return std::make_unique<FakeTestService>();
    return std::make_unique<RealTestService>(kind);
}

} // namespace ovrin::test
