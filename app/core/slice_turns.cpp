#include "core/slice_turns.h"

#include <algorithm>

namespace ovrin {

SliceTurns &SliceTurns::ui()
{
    static SliceTurns turns;
    return turns;
}

SliceTurns::SliceTurns()
{
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [this] { next(); });
}

void SliceTurns::ask(QObject *owner, std::function<void()> slice)
{
    if (waiting(owner))
        return;
    queue.push_back({owner, std::move(slice)});
    if (!timer.isActive())
        timer.start(kGapMs);
}

bool SliceTurns::waiting(const QObject *owner) const
{
    return std::any_of(queue.begin(), queue.end(), [owner](const Slice &s) { return s.owner == owner; });
}

bool SliceTurns::free(const QObject *owner) const
{
    return queue.empty() && (last == owner || !sinceLast.isValid() || sinceLast.elapsed() >= kGapMs);
}

void SliceTurns::ran(const QObject *owner)
{
    last = owner;
    sinceLast.start();
    outside = true;
}

void SliceTurns::next()
{
    // A slice run outside the queue may have ended just now: the loop waits first.
    if (outside && sinceLast.elapsed() < kGapMs) {
        timer.start(kGapMs);
        return;
    }
    while (!queue.empty()) {
        Slice s = std::move(queue.front());
        queue.pop_front();
        if (!s.owner)
            continue;
        s.run();
        last = s.owner;
        sinceLast.start();
        outside = false;
        break;
    }
    // The wait counts from the slice's end, whenever it asked for the next.
    if (!queue.empty())
        timer.start(kGapMs);
}

} // namespace ovrin
