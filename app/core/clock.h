#pragma once

#include <QDateTime>
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace ovrin {

// A one-shot or repeating timer made by a Clock. Destroying it stops it.
class Timer
{
public:
    virtual ~Timer() = default;
    virtual void start(qint64 ms) = 0; // restarts when running
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    void setRepeating(bool r) { repeating = r; }

protected:
    bool repeating = false;
};

// The source of "now" and of timers. Everything that reads the time or
// waits takes a Clock, so tests drive time with ManualClock instead of sleeping.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const = 0; // milliseconds since the Unix epoch
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
    QDate today() const { return now().date(); }
    virtual std::unique_ptr<Timer> timer(std::function<void()> fire) = 0;

    // The process-wide wall clock on the Qt event loop.
    static Clock &system();
};

class SystemClock : public Clock
{
public:
    qint64 nowMs() const override;
    std::unique_ptr<Timer> timer(std::function<void()> fire) override;
};

// A clock that moves only when told; due timers fire in time order during advance().
class ManualClock : public Clock
{
public:
    explicit ManualClock(qint64 startMs = 0) : current(startMs) {}
    explicit ManualClock(const QDateTime &start) : current(start.toMSecsSinceEpoch()) {}
    ~ManualClock() override;

    qint64 nowMs() const override { return std::exchange(current, current + readCost); }
    std::unique_ptr<Timer> timer(std::function<void()> fire) override;

    void set(qint64 ms) { current = ms; }
    // From now on each read of the time moves it on by `ms`, as if the work
    // between two reads took that long. No timer fires by it.
    void setReadCost(qint64 ms) { readCost = ms; }
    void set(const QDateTime &t) { current = t.toMSecsSinceEpoch(); }
    // Moves time forward by ms, firing every timer that falls due on the way.
    void advance(qint64 ms);
    int pendingTimers() const { return static_cast<int>(due.size()); }

private:
    class ManualTimer;
    friend class ManualTimer;
    mutable qint64 current;
    qint64 readCost = 0;
    quint64 seq = 0;
    // (due time, sequence) -> timer, so equal due times fire in start order.
    std::map<std::pair<qint64, quint64>, ManualTimer *> due;
};

} // namespace ovrin
