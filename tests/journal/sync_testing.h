#pragma once

// Shared by the sync tests: bounded event-loop waits, a browser, a clock that
// records timer starts, a device (store, secrets, Sync) on the fake service,
// and one device or two of one account, both live.

#include "core/clock.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "journal/sync/sync.h"
#include "journal/sync/sync_account.h"
#include "platform/secret_store.h"
#include "support/fake_service.h"
#include "support/qt_warnings.h"
#include "support/wait_for.h"
#include "sync_services.h"

#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace ovrin::test {

// Loads pages as a browser would, following redirects.
class Browser
{
public:
    int status = 0;
    QByteArray body;
    bool done = false;

    void get(const QUrl &url)
    {
        done = false;
        QNetworkReply *reply = http.get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            body = reply->readAll();
            done = true;
            reply->deleteLater();
        });
    }
    bool load(const QUrl &url)
    {
        get(url);
        return waitFor([this] { return done; });
    }

private:
    QNetworkAccessManager http;
};

// A ManualClock's timers, with every start(ms) written down per timer.
class RecordingClock : public Clock
{
public:
    explicit RecordingClock(ManualClock &inner) : manual(inner) {}
    qint64 nowMs() const override { return manual.nowMs(); }
    std::unique_ptr<Timer> timer(std::function<void()> fire) override
    {
        return std::make_unique<Recorded>(manual.timer(std::move(fire)), next++, starts);
    }

    struct Start
    {
        int timer;
        qint64 ms;
    };
    QList<Start> starts;

private:
    class Recorded : public Timer
    {
    public:
        Recorded(std::unique_ptr<Timer> t, int id, QList<Start> &log) : inner(std::move(t)), id(id), log(log) {}
        void start(qint64 ms) override
        {
            log.append({id, ms});
            inner->setRepeating(repeating);
            inner->start(ms);
        }
        void stop() override { inner->stop(); }
        bool isActive() const override { return inner->isActive(); }

    private:
        std::unique_ptr<Timer> inner;
        int id;
        QList<Start> &log;
    };
    ManualClock &manual;
    int next = 0;
};

inline const QString kEmail = QStringLiteral("someone@example.com");

// The person's yes to the account a sign-in reached, once it is asked.
inline bool confirmAccount(Sync &sync)
{
    if (!waitFor([&sync] { return sync.account().unconfirmed().has_value(); }))
        return false;
    sync.account().confirm();
    return true;
}

// One computer: its journal in memory, its secret store and its Sync on the service.
struct Device
{
    // The fake or any TestService: both add devices and name their address.
    template <typename Service>
    Device(Service &service, Clock &clock, Clock &syncClock, bool signedIn = true,
           const QString &name = QStringLiteral("Ovrin on desk"))
        : store(QString(), QString(), {}, clock), syncClock(syncClock)
    {
        if (signedIn)
            secrets.set(QStringLiteral("Ovrin"), syncTokenAccount(), service.addDevice(kEmail, name));
        sync = std::make_unique<Sync>(name, Sync::tokenReader(secrets), [&service] { return service.url(); }, store,
                                      Sync::tokenWriter(secrets), syncClock);
    }

    // The same device and token, its Sync talking to `url` in place of the service.
    void pointAt(std::function<QString()> url)
    {
        sync.reset();
        sync = std::make_unique<Sync>(QStringLiteral("x"), Sync::tokenReader(secrets), std::move(url), store,
                                      Sync::tokenWriter(secrets), syncClock);
    }

    std::optional<QString> storedToken() { return secrets.get(QStringLiteral("Ovrin"), syncTokenAccount()); }

    // Runs once and waits for the end.
    bool runNow()
    {
        bool done = false;
        sync->now([&done] { done = true; });
        return waitFor([&done] { return done; });
    }

    MemorySecretStore secrets;
    Store store;
    Clock &syncClock;
    std::unique_ptr<Sync> sync;
};

// Waits until every device of `devices` listens live on the account of kEmail.
// Where the service cannot tell, it writes a row no test looks at, again and
// again, until each device has pulled it: with the clocks standing still,
// only the live socket makes a device pull.
inline bool waitLive(TestService &service, const std::vector<Device *> &devices)
{
    if (service.liveCount())
        return waitFor([&] { return service.liveCount() == int(devices.size()); });
    for (int attempt = 1; attempt <= 50; ++attempt) {
        const QString hlc = QStringLiteral("0000000000001-%1-livecheck0").arg(attempt, 4, 10, QLatin1Char('0'));
        const Json row = {{"table", "notes"}, {"id", "1999-W01"}, {"text", ""}, {"hlc", hlc.toStdString()}, {"deleted", 1}};
        if (!service.poke(kEmail, row))
            return false;
        const auto heard = [&] {
            for (Device *d : devices) {
                const std::optional<DbRow> r = d->store.db().row(QStringLiteral("notes"), QStringLiteral("1999-W01"));
                if (!r || (*r)["hlc"].toString() != hlc)
                    return false;
            }
            return true;
        };
        if (waitFor(heard, 200))
            return true;
    }
    return false;
}

// One computer on the service from `start` on.
class OneDeviceSync : public ::testing::Test
{
protected:
    explicit OneDeviceSync(const QDateTime &start, bool signedIn = true,
                           const QString &name = QStringLiteral("Ovrin on desk"))
        : clock{start}, device{service, clock, clock, signedIn, name}
    {
    }

    FailOnQtWarning failedTwice;
    ManualClock clock;
    FakeService service;
    Device device;
    Sync &sync = *device.sync;
};

// Two computers of one account from `start` on, both live and idle once set up;
// the tests work on the journal's day of `start`.
class TwoDeviceSync : public ::testing::Test
{
protected:
    explicit TwoDeviceSync(const QDateTime &start, Served served = Served::fake)
        : day(start.date()), week(WeekId::of(day)), clock{start}, service(makeService(served))
    {
    }

    const QDate day;
    const WeekId week;
    FailOnQtWarning failedTwice;
    ManualClock clock;
    std::unique_ptr<TestService> service;
    Device a{*service, clock, clock, true, QStringLiteral("Ovrin on desk")};
    Device b{*service, clock, clock, true, QStringLiteral("Ovrin on laptop")};

    void SetUp() override
    {
        ASSERT_EQ(service->problem(), QString());
        a.sync->start();
        b.sync->start();
        ASSERT_TRUE(waitFor([&] { return settled(); }));
        ASSERT_TRUE(waitLive(*service, {&a, &b})) << service->log();
        ASSERT_TRUE(waitFor([&] { return settled(); }));
    }

    bool settled() { return a.sync->state() == SyncState::idle && b.sync->state() == SyncState::idle; }

    QStringList texts(Device &d)
    {
        QStringList out;
        for (const Item &i : d.store.day(day).items)
            out << i.text;
        return out;
    }

    // The device saves now; its Sync runs 2 s later and the other hears of it live.
    void edit(Device &d, const std::function<void(Day &)> &change)
    {
        change(d.store.day(day));
        d.store.changed(week);
        d.store.save();
    }

    static std::optional<DbRow> item(Device &d, const QString &id)
    {
        return d.store.db().row(QStringLiteral("items"), id);
    }
};

using Rows = QMap<QString, QByteArray>; // "table/id" -> wire row

inline QString keyOf(const Json &wire)
{
    return QString::fromStdString(wire["table"].get<std::string>() + "/" + wire["id"].get<std::string>());
}

// The outline and note rows of a journal as wire rows, to compare devices.
inline Rows rowsOf(Db &db, const QString &where = {})
{
    Rows out;
    for (const QString &table : {QStringLiteral("items"), QStringLiteral("notes")}) {
        for (const QVariant &row : db.database().query(QStringLiteral("SELECT * FROM ") + table + where)) {
            const Json wire = Db::wireRow(table, row.toMap());
            out.insert(keyOf(wire), dumpJson(wire));
        }
    }
    return out;
}

inline Json answerOf(const QByteArray &body)
{
    return parseJson(body).value_or(Json());
}

} // namespace ovrin::test

namespace ovrin {
inline void PrintTo(SyncState s, std::ostream *os)
{
    static const char *names[] = {"signedOut", "idle", "syncing", "offline", "failed"};
    *os << names[static_cast<int>(s)];
}
} // namespace ovrin
