#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

namespace ovrin::server {

// Bounds the password hashes that run at once: each takes 64 MiB and a core
// for a tenth of a second, so tries sent together must not take the memory or
// the workers of everyone else. A few more may wait their turn; past them a
// try is turned away at once.
class HashGate
{
public:
    HashGate(int atOnce, int waiting) : most(atOnce), queue(waiting) {}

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

    int running() const;
    int waitingNow() const;

private:
    void leave();

    const int most;
    const int queue;
    mutable std::mutex lock;
    std::condition_variable freed;
    int inside = 0;
    int waiters = 0;
};

} // namespace ovrin::server
