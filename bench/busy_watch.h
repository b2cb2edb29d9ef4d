#pragma once

// The busy watch that the benchmarks measure the UI thread's stretches with.

#include <functional>
#include <utility>
#include <vector>

namespace ovrin::bench {

// The UI thread's busy stretches as a person feels them: each from the return
// of one of the event loop's blocking waits (a poll with a timeout) to the
// start of the next. The waits are seen through the poll function of the main
// thread's GLib context, which Qt's event loop runs on.
class BusyWatch
{
public:
    BusyWatch();
    ~BusyWatch();
    BusyWatch(const BusyWatch &) = delete;
    BusyWatch &operator=(const BusyWatch &) = delete;

    // A stretch starts now: the action runs before the loop does.
    void start();
    // Runs the event loop until it has been idle for `quietMs` (busy for less
    // than a twentieth of it: a caret's blink is no work) and `working` says
    // no more work waits, or for `mostMs` at most.
    void settle(int quietMs = 300, int mostMs = 30000, const std::function<bool()> &working = {});
    // The longest stretch since start(), in ms.
    double longest() const { return most; }
    // From start() to the end of the last stretch before the loop fell idle, in ms.
    double idleAfter() const { return lastWork - started; }
    // Whether the event loop runs on GLib, where its waits are seen.
    bool seen() const { return onGlib; }

    // Told as each stretch begins, and as it ends with its start and end in
    // ms of the monotonic clock.
    std::function<void()> onBegin;
    std::function<void(double from, double to)> onEnd;

private:
    static int waited(void *fds, unsigned count, int timeout);
    void begin();
    void end();

    void *poll = nullptr;
    bool onGlib = false;
    bool busy = false;
    double started = 0;
    double from = 0;
    double most = 0;
    double lastWork = 0;
    std::vector<std::pair<double, double>> stretches; // since start(), from and to
};

} // namespace ovrin::bench
