#include "hash_gate.h"

#include <algorithm>
#include <exception>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ovrin::server {

namespace {

// Of the nice values a thread may take without privileges: a hash then gets
// about a tenth of a core that other work wants, and all of an idle one.
constexpr int kHashNice = 10;

} // namespace

HashGate::~HashGate()
{
    {
        std::lock_guard guard(jobsLock);
        ending = true;
    }
    jobsWake.notify_all();
    for (std::thread &t : threads)
        t.join();
}

std::optional<HashGate::Pass> HashGate::enter()
{
    std::unique_lock guard(lock);
    if (inside >= most) {
        if (waiters >= queue)
            return std::nullopt;
        // No deadline: every hash ends in a fraction of a second.
        ++waiters;
        freed.wait(guard, [&] { return inside < most; });
        --waiters;
    }
    ++inside;
    return std::optional<Pass>(std::in_place, *this);
}

void HashGate::leave()
{
    {
        std::lock_guard guard(lock);
        --inside;
    }
    freed.notify_one();
}

void HashGate::run(const std::function<void()> &hash)
{
    std::mutex doneLock;
    std::condition_variable doneWake;
    bool done = false;
    std::exception_ptr failure;
    {
        std::lock_guard guard(jobsLock);
        jobs.emplace_back([&] {
            try {
                hash();
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard hold(doneLock);
            done = true;
            doneWake.notify_one();
        });
        // A thread for each hash that may run at once, made when first needed.
        if (idle == 0 && static_cast<int>(threads.size()) < std::max(1, most))
            threads.emplace_back([this] { work(); });
    }
    jobsWake.notify_one();
    std::unique_lock hold(doneLock);
    doneWake.wait(hold, [&] { return done; });
    if (failure)
        std::rethrow_exception(failure);
}

void HashGate::work()
{
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), kHashNice);
    std::unique_lock guard(jobsLock);
    for (;;) {
        ++idle;
        jobsWake.wait(guard, [&] { return ending || !jobs.empty(); });
        --idle;
        if (jobs.empty())
            return;
        std::function<void()> job = std::move(jobs.front());
        jobs.pop_front();
        guard.unlock();
        job();
        guard.lock();
    }
}

int HashGate::running() const
{
    std::lock_guard guard(lock);
    return inside;
}

int HashGate::waitingNow() const
{
    std::lock_guard guard(lock);
    return waiters;
}

} // namespace ovrin::server
