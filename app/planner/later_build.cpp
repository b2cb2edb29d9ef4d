/*
 * ask() queues build() once on the owner's event loop; pending drops repeat asks until the queued
 * call clears it.
 */
#include "planner/later_build.h"

namespace ovrin {

LaterBuild::LaterBuild(QObject *o, std::function<void()> b) : owner(o), build(std::move(b)) {}

void LaterBuild::ask()
{
    if (pending)
        return;
    pending = true;
    QMetaObject::invokeMethod(
        owner,
        [this] {
            pending = false;
            build();
        },
        Qt::QueuedConnection);
}

} // namespace ovrin
