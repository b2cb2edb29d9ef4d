/*
 * Runs submitted calls on a fixed set of worker threads that loop in work() under one mutex.
 * tryRun queues a job and wakes one worker. Workers count themselves idle while they wait, so the
 * queue may hold `queued` plus idle jobs. finish() sets ending and joins, and workers empty the
 * deque before they return.
 */
#include "call_pool.h"

#include <algorithm>

namespace ovrin::server {

// A negative limit becomes zero, and at least one thread is started so that accepted jobs get run.
CallPool::CallPool(int count, int most) : queued(std::max(0, most))
{
    for (int i = 0; i < std::max(1, count); ++i)
        threads.emplace_back([this] { work(); });
}

CallPool::~CallPool()
{
    finish();
}

bool CallPool::tryRun(std::function<void()> job)
{
    {
        std::lock_guard guard(lock);
        // A call that finds a thread free never counts against the queue.
        if (ending || static_cast<int>(jobs.size()) >= queued + idle)
            return false;
        jobs.push_back(std::move(job));
    }
    wake.notify_one();
    return true;
}

void CallPool::finish()
{
    {
        std::lock_guard guard(lock);
        if (ending && threads.empty())
            return;
        ending = true;
    }
    wake.notify_all();
    for (std::thread &t : threads)
        t.join();
    threads.clear();
}

void CallPool::work()
{
    std::unique_lock guard(lock);
    for (;;) {
        ++idle;
        wake.wait(guard, [this] { return ending || !jobs.empty(); });
        --idle;
        if (jobs.empty())
            return;
        std::function<void()> job = std::move(jobs.front());
        jobs.pop_front();
        guard.unlock();
        job();
        // Destroying the captures while holding the non-recursive lock would deadlock any
        // destructor that calls tryRun.
        job = nullptr; // what it held goes before the lock is taken again
        guard.lock();
    }
}

} // namespace ovrin::server
