// A keyring that holds every call (it asks for its password, or its service
// hangs): the thread that asks keeps running its events, answers come back
// on it once the keyring lets go, and writes reach the keyring in order.
#include "platform/background_secret_store.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace ovrin;

namespace {

// Lets the held calls go, and keeps what they wrote; shared, as a store left
// waiting at exit outlives its owner.
struct Latch
{
    std::mutex m;
    MemorySecretStore kept;
    std::optional<QString> value(const QString &service, const QString &account)
    {
        std::lock_guard lock(m);
        return kept.get(service, account);
    }
    std::condition_variable cv;
    bool open = false;
    void release()
    {
        {
            std::lock_guard lock(m);
            open = true;
        }
        cv.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(m);
        cv.wait(lock, [this] { return open; });
    }
};

// A store in memory whose every call waits for the latch.
class HeldStore : public SecretStore
{
public:
    explicit HeldStore(std::shared_ptr<Latch> l) : latch(std::move(l)) {}
    std::optional<QString> get(const QString &service, const QString &account) override
    {
        latch->wait();
        return latch->value(service, account);
    }
    void set(const QString &service, const QString &account, const QString &value) override
    {
        latch->wait();
        std::lock_guard lock(latch->m);
        latch->kept.set(service, account, value);
    }

private:
    std::shared_ptr<Latch> latch;
};

struct Held
{
    std::shared_ptr<Latch> latch = std::make_shared<Latch>();
    std::unique_ptr<SecretStore> store() { return std::make_unique<HeldStore>(latch); }
};

} // namespace

TEST(BackgroundSecretStore, TheAskingThreadRunsOnWhileTheKeyringHolds)
{
    Held held;
    held.latch->kept.set("Pendrel AI", "claude", "sk-old");
    BackgroundSecretStore store(held.store(), 100);
    QObject asker;

    QElapsedTimer wall;
    wall.start();
    std::optional<std::optional<QString>> answer;
    QThread *answeredOn = nullptr;
    store.fetch("Pendrel AI", "claude", &asker, [&](std::optional<QString> v) {
        answer = v;
        answeredOn = QThread::currentThread();
    });
    EXPECT_EQ(store.get("Pendrel AI", "claude"), std::nullopt) << "not known yet, and never waited for";
    EXPECT_TRUE(store.keeps()) << "nothing let go while the store has not said";
    EXPECT_LT(wall.elapsed(), 500);

    // The thread's own work goes on meanwhile.
    bool ticked = false;
    QTimer::singleShot(20, &asker, [&] { ticked = true; });
    ASSERT_TRUE(test::waitFor([&] { return ticked; }));
    EXPECT_FALSE(answer) << "the keyring has not let go";

    // A write asked for now is known at once and is newer than the read in flight.
    store.set("Pendrel AI", "claude", "sk-new");
    store.set("Pendrel AI", "openai", "sk-2");
    EXPECT_EQ(store.get("Pendrel AI", "claude"), "sk-new");
    EXPECT_LT(wall.elapsed(), 500);

    held.latch->release();
    ASSERT_TRUE(test::waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, "sk-new");
    EXPECT_EQ(answeredOn, QThread::currentThread());
    ASSERT_TRUE(test::waitFor([&] { return held.latch->value("Pendrel AI", "openai") == "sk-2"; }));
    EXPECT_EQ(held.latch->value("Pendrel AI", "claude"), "sk-new");
}

TEST(BackgroundSecretStore, AnAnswerForAnAskerThatIsGoneIsDropped)
{
    Held held;
    BackgroundSecretStore store(held.store(), 100);
    bool called = false;
    {
        QObject asker;
        store.fetch("Ovrin", "sync", &asker, [&](std::optional<QString>) { called = true; });
    }
    held.latch->release();
    QObject other;
    std::optional<std::optional<QString>> later;
    store.fetch("Ovrin", "sync", &other, [&](std::optional<QString> v) { later = v; });
    ASSERT_TRUE(test::waitFor([&] { return later.has_value(); }));
    EXPECT_FALSE(called);
    EXPECT_EQ(*later, std::nullopt);
}

TEST(BackgroundSecretStore, TheEndDoesNotWaitOnAKeyringThatNeverAnswers)
{
    Held held;
    QElapsedTimer wall;
    {
        BackgroundSecretStore store(held.store(), 100);
        store.set("Pendrel AI", "claude", "sk-never");
        wall.start();
    }
    EXPECT_LT(wall.elapsed(), 2000);
    held.latch->release(); // the worker left behind ends
}
