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

} // namespace ovrin::test
