#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

namespace ovrin::test {

// Spins the event loop until `ready` holds or a few seconds pass.
inline bool waitFor(const std::function<bool()> &ready, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// Lets loopback exchanges go on for `ms` without waiting on anything, so that a
// test can see what has (not) happened before it moves a ManualClock.
inline void pumpFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

} // namespace ovrin::test
