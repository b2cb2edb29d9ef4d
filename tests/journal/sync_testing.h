#pragma once

// Shared by the sync tests: bounded event-loop waits, a browser, a clock that
// records timer starts, and a device (store, secrets, Sync) on the fake service.

#include "core/clock.h"
#include "journal/settings.h"
#include "journal/store.h"
#include "journal/sync.h"
#include "platform/secret_store.h"
#include "support/fake_service.h"
#include "support/wait_for.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <functional>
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

// One computer: its journal in memory, its secret store and its Sync on the service.
struct Device
{
    Device(FakeService &service, Clock &clock, Clock &syncClock, bool signedIn = true,
           const QString &name = QStringLiteral("Ovrin on desk"))
        : store(QString(), QString(), {}, clock)
    {
        if (signedIn)
            secrets.set(QStringLiteral("Ovrin"), syncTokenAccount(), service.addDevice(kEmail, name));
        sync = std::make_unique<Sync>(name, Sync::tokenReader(secrets), [&service] { return service.url(); }, store,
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
    std::unique_ptr<Sync> sync;
};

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
