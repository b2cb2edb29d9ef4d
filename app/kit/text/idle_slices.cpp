#include "kit/text/idle_slices.h"

#include <algorithm>

namespace ovrin {

namespace {
// The event loop's wait before each slice.
constexpr int gapMs = 1;
} // namespace

IdleSlices &IdleSlices::instance()
{
    static IdleSlices slices;
    return slices;
}

IdleSlices::IdleSlices()
{
    timer.setSingleShot(true);
    timer.setInterval(gapMs);
    QObject::connect(&timer, &QTimer::timeout, [this] { next(); });
}

void IdleSlices::request(QObject *owner, std::function<void()> slice)
{
    if (waiting(owner))
        return;
    queue.push_back({owner, std::move(slice)});
    if (!timer.isActive())
        timer.start();
}

bool IdleSlices::waiting(const QObject *owner) const
{
    return std::any_of(queue.begin(), queue.end(), [owner](const Slice &s) { return s.owner == owner; });
}

void IdleSlices::next()
{
    while (!queue.empty()) {
        Slice s = std::move(queue.front());
        queue.pop_front();
        if (!s.owner)
            continue;
        s.run();
        break;
    }
    // The wait counts from the slice's end, whenever it asked for the next.
    if (!queue.empty())
        timer.start();
}

} // namespace ovrin
