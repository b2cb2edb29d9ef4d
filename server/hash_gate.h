#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ovrin::server {

// Bounds the password hashes that run at once: each takes 64 MiB and a core
// for a tenth of a second, so tries sent together must not take the memory or
// the workers of everyone else. A few more may wait their turn; past them a
// try is turned away at once. The hashes run on threads of the gate's own
// that give way to every other thread of the process: a flood of sign-ins
// slows the sign-ins, not the sync of the devices already signed in.
class HashGate
{
public:
    HashGate(int atOnce, int waiting) : most(atOnce), queue(waiting) {}
    ~HashGate();
    HashGate(const HashGate &) = delete;
    HashGate &operator=(const HashGate &) = delete;

    // Held while one hash runs.
    class Pass
    {
    public:
        explicit Pass(HashGate &g) : gate(&g) {}
        Pass(Pass &&o) noexcept : gate(o.gate) { o.gate = nullptr; }
        Pass(const Pass &) = delete;
        Pass &operator=(const Pass &) = delete;
        Pass &operator=(Pass &&) = delete;
        ~Pass()
        {
            if (gate)
                gate->leave();
        }

    private:
        HashGate *gate;
    };

    // A pass, after waiting for a running hash to end when all are taken;
    // none when as many tries already wait.
    std::optional<Pass> enter();

    // Runs `hash` on a thread of the gate's, and returns once it has; what it
    // throws comes out here. Called with a pass held, so one thread is free.
    void run(const std::function<void()> &hash);

    int running() const;
    int waitingNow() const;

private:
    void leave();
    void work();

    const int most;
    const int queue;
    mutable std::mutex lock;
    std::condition_variable freed;
    int inside = 0;
    int waiters = 0;

    std::mutex jobsLock;
    std::condition_variable jobsWake;
    std::deque<std::function<void()>> jobs;
    std::vector<std::thread> threads;
    int idle = 0;
    bool ending = false;
};

} // namespace ovrin::server
