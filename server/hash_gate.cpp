/*
 * Counts running and waiting hashes under one mutex: enter takes a slot or waits on the condition
 * variable, and each Pass's destructor calls leave, which frees the slot and wakes one waiter.
 */
#include "hash_gate.h"

namespace ovrin::server {

std::optional<HashGate::Pass> HashGate::enter()
{
    std::unique_lock guard(lock);
    if (inside >= most) {
        // With most 2 and queue 1, the third concurrent try waits and the fourth gets nullopt.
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
