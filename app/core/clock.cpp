/*
 * Provides the wall clock on QTimer and the manual clock for tests. A manual timer enters the
 * clock's due map, keyed by due time and start sequence, when it starts, and leaves it when it
 * stops or is destroyed. advance() fires due entries in key order, moving the time to each one as
 * it fires. A ManualClock destroyed before its timers detaches them, so later calls on those
 * timers do nothing.
 */
#include "clock.h"

#include <QTimer>

namespace ovrin {

Clock &Clock::system()
{
    // One clock for the process, made on the first call.
    static SystemClock clock;
    return clock;
}

qint64 SystemClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

namespace {

class QtTimer : public Timer
{
public:
    explicit QtTimer(std::function<void()> f) : fire(std::move(f))
    {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // The repeating flag is read at each firing, so clearing it on a running timer stops
            // the timer after its next shot.
            if (!repeating)
                timer.stop();
            fire();
        });
    }
    void start(qint64 ms) override
    {
        timer.setSingleShot(!repeating);
        // QTimer takes an int: negative times become 0, and anything above INT_MAX becomes
        // INT_MAX.
        timer.start(static_cast<int>(std::clamp<qint64>(ms, 0, INT_MAX)));
    }
    void stop() override { timer.stop(); }
    bool isActive() const override { return timer.isActive(); }

private:
    std::function<void()> fire;
    QTimer timer;
};

} // namespace

std::unique_ptr<Timer> SystemClock::timer(std::function<void()> fire)
{
    return std::make_unique<QtTimer>(std::move(fire));
}

class ManualClock::ManualTimer : public Timer
{
public:
    ManualTimer(ManualClock *c, std::function<void()> f) : clock(c), fire(std::move(f)) {}
    ~ManualTimer() override { stop(); }
    void start(qint64 ms) override
    {
        // A restart first drops the pending entry, so a timer never sits in the map twice.
        stop();
        // A timer whose clock was destroyed ignores start.
        if (!clock)
            return;
        interval = std::max<qint64>(ms, 0);
        // With current 1000 and ms 500 the key is (1500, seq); the rising seq orders timers due at
        // the same moment.
        key = {clock->current + interval, clock->seq++};
        clock->due[key] = this;
        active = true;
    }
    void stop() override
    {
        if (active && clock)
            clock->due.erase(key);
        active = false;
    }
    bool isActive() const override { return active; }

    ManualClock *clock;
    std::function<void()> fire;
    std::pair<qint64, quint64> key{};
    qint64 interval = 0;
    bool active = false;
    bool isRepeating() const { return repeating; }
};

ManualClock::~ManualClock()
{
    // Detaching the timers keeps their later stop() calls and destructors away from this map as it
    // goes.
    for (auto &[k, t] : due) {
        t->active = false;
        t->clock = nullptr;
    }
}

std::unique_ptr<Timer> ManualClock::timer(std::function<void()> fire)
{
    return std::make_unique<ManualTimer>(this, std::move(fire));
}

void ManualClock::advance(qint64 ms)
{
    const qint64 end = current + std::max<qint64>(ms, 0);
    // The map's first entry is read anew on each pass, because callbacks may start or stop timers.
    while (!due.empty() && due.begin()->first.first <= end) {
        auto it = due.begin();
        ManualTimer *t = it->second;
        // Time moves to each due time before its callback runs, so nowMs() inside the callback
        // reads that due time.
        current = std::max(current, it->first.first);
        due.erase(it);
        t->active = false;
        // A repeating timer is re-armed from its due time before it fires, at least 1 ms on, so a
        // zero interval cannot fire forever within one advance.
        if (t->isRepeating())
            t->start(std::max<qint64>(t->interval, 1));
        // The callback may destroy or restart the timer; nothing of it is used after this.
        auto fire = t->fire;
        fire();
    }
    // Time always ends at the requested point, even when no timer fell due.
    current = end;
}

} // namespace ovrin
