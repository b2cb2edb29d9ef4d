/*
 * Puts a SecretStore behind a single worker thread, so reads and writes never block the caller.
 * Jobs queue under a shared mutex and run in order on the worker. Answers return to the caller's
 * thread by being posted to the receiver object. The caller keeps a map of known values: set
 * records a value at once and queues the write, get answers only from that map, and fetch reads
 * through the worker when the value isn't known yet.
 */
#include "platform/background_secret_store.h"

#include <QMetaObject>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace ovrin {

// What the worker and the caller's thread share. It outlives the store while
// a worker left waiting at exit still holds it.
struct BackgroundSecretStore::Shared
{
    std::unique_ptr<SecretStore> inner;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void(SecretStore &)>> jobs;
    bool busy = false;
    bool stopping = false;
    // Where answers are posted; cleared, under the mutex, when the store goes.
    QObject *receiver = nullptr;
    std::atomic<int> keeps{-1}; // -1: not known yet

    void loop()
    {
        for (;;) {
            std::function<void(SecretStore &)> job;
            {
                std::unique_lock lock(mutex);
                // Once stopping is set, the loop returns as soon as the queue is empty; the
                // destructor clears the queue first.
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (jobs.empty())
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
                // busy covers the job while it runs outside the lock, so the destructor's idle
                // wait doesn't end in the middle of a job.
                busy = true;
            }
            // The job runs unlocked, so callers can keep queueing while a slow store call is under
            // way.
            job(*inner);
            {
                std::lock_guard lock(mutex);
                busy = false;
            }
            idle.notify_all();
        }
    }

    // Runs `answer` on the receiver's thread, while the store is still there.
    void post(std::function<void()> answer)
    {
        std::lock_guard lock(mutex);
        // Posting under the mutex means the destructor's clearing of receiver can never overlap a
        // post in progress.
        if (receiver)
            QMetaObject::invokeMethod(receiver, std::move(answer), Qt::QueuedConnection);
    }
};

BackgroundSecretStore::BackgroundSecretStore(std::unique_ptr<SecretStore> inner, int exitWaitMs)
    : shared(std::make_shared<Shared>()), exitWait(exitWaitMs)
{
    shared->inner = std::move(inner);
    shared->receiver = &receiver;
    // The thread holds its own shared_ptr copy, which keeps Shared alive if the thread is
    // detached.
    worker = std::thread([s = shared] { s->loop(); });
    // Until this first job runs, keeps stays −1, which keeps() reads as true.
    run([s = shared.get()](SecretStore &store) { s->keeps = store.keeps() ? 1 : 0; });
}

BackgroundSecretStore::~BackgroundSecretStore()
{
    std::unique_lock lock(shared->mutex);
    // receiver is cleared first, so no answer reaches the caller's thread once destruction starts.
    shared->receiver = nullptr;
    // The destructor waits up to exitWait ms for the queue to drain. Whatever is left is dropped,
    // and a worker still busy is detached instead of joined.
    const bool done = shared->idle.wait_for(lock, std::chrono::milliseconds(exitWait),
                                            [this] { return shared->jobs.empty() && !shared->busy; });
    shared->stopping = true;
    shared->jobs.clear();
    lock.unlock();
    shared->wake.notify_all();
    if (done)
        worker.join();
    else
        worker.detach();
}

void BackgroundSecretStore::run(std::function<void(SecretStore &)> job)
{
    {
        std::lock_guard lock(shared->mutex);
        shared->jobs.push_back(std::move(job));
    }
    shared->wake.notify_one();
}

std::optional<QString> BackgroundSecretStore::get(const QString &service, const QString &account)
{
    const Known k = known.value(secretTarget(service, account));
    return k.known ? k.value : std::nullopt;
}

void BackgroundSecretStore::set(const QString &service, const QString &account, const QString &value)
{
    Known &k = known[secretTarget(service, account)];
    // An empty value is recorded as no value.
    k.value = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    k.known = true;
    // sets counts the writes, so a read started before a write can tell its answer is stale.
    ++k.sets;
    run([service, account, value](SecretStore &store) { store.set(service, account, value); });
}

void BackgroundSecretStore::fetch(const QString &service, const QString &account, QObject *context,
                                  std::function<void(std::optional<QString>)> done)
{
    const QString target = secretTarget(service, account);
    const Known k = known.value(target);
    if (k.known) {
        done(k.value);
        return;
    }
    // Suppose fetch captures sets 0 and a set lands before the answer arrives. The count is then
    // 1, so the read's value is discarded and done gets the newer value.
    const quint64 sets = k.sets;
    QPointer<QObject> asker(context);
    Shared *s = shared.get();
    run([=, this, done = std::move(done)](SecretStore &store) {
        std::optional<QString> value = store.get(service, account);
        s->post([=, this, value = std::move(value)] {
            Known &now = known[target];
            // A write asked for after this read is newer than what it found.
            if (now.sets == sets) {
                now.value = value;
                now.known = true;
            }
            // done runs only while the context object still exists.
            if (asker)
                done(now.value);
        });
    });
}

bool BackgroundSecretStore::keeps()
{
    // A store not yet asked (−1) counts as keeping secrets.
    return shared->keeps != 0;
}

} // namespace ovrin
