/*
 * Measures how long the UI thread works between blocking waits by swapping the default GLib main
 * context's poll function for a static hook. The constructor saves the previous poll function and
 * points a file-level pointer at itself; the hook closes a busy stretch before each poll that may
 * block and opens one after it returns. start() resets the figures and opens a stretch, and
 * settle() pumps the loop until its recent window is nearly idle, then finds where the last real
 * work ended. The destructor restores the saved poll function.
 */
#include "busy_watch.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <glib.h>

namespace ovrin::bench {

namespace {

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The watch the hook reports to, the latest one made; waited() must read it from here because a
// GPollFunc carries no user data.
BusyWatch *watching = nullptr;

} // namespace

BusyWatch::BusyWatch()
{
    const QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance();
    // Only seen() reads this; the poll hook is installed either way.
    onGlib = loop && loop->inherits("QEventDispatcherGlib");
    watching = this;
    GMainContext *context = g_main_context_default();
    // Kept as void* so the header needs no GLib; the destructor puts it back.
    poll = reinterpret_cast<void *>(g_main_context_get_poll_func(context));
    g_main_context_set_poll_func(context, reinterpret_cast<GPollFunc>(&BusyWatch::waited));
}

BusyWatch::~BusyWatch()
{
    g_main_context_set_poll_func(g_main_context_default(), reinterpret_cast<GPollFunc>(poll));
    watching = nullptr;
}

int BusyWatch::waited(void *fds, unsigned count, int timeout)
{
    BusyWatch *self = watching;
    // With no live watch, the hook falls back to plain g_poll.
    const GPollFunc real = self ? reinterpret_cast<GPollFunc>(self->poll) : g_poll;
    // A poll that does not wait is part of the work around it.
    if (!self || timeout == 0)
        return real(static_cast<GPollFD *>(fds), count, timeout);
    self->end();
    const int n = real(static_cast<GPollFD *>(fds), count, timeout);
    self->begin();
    return n;
}

void BusyWatch::start()
{
    most = 0;
    // Until settle() finds work, idleAfter() reads 0.
    started = lastWork = nowMs();
    stretches.clear();
    busy = false;
    begin();
}

void BusyWatch::begin()
{
    // begin() and end() ignore repeats, so one stretch is never split or opened twice.
    if (busy)
        return;
    busy = true;
    from = nowMs();
    if (onBegin)
        onBegin();
}

void BusyWatch::end()
{
    if (!busy)
        return;
    busy = false;
    const double now = nowMs();
    most = std::max(most, now - from);
    stretches.emplace_back(from, now);
    if (onEnd)
        onEnd(from, now);
}

void BusyWatch::settle(int quietMs, int mostMs, const std::function<bool()> &working)
{
    // Wakes the loop now and then, so that it is seen to stay idle.
    QTimer beat;
    beat.start(20);
    const double begun = nowMs();
    for (;;) {
        // WaitForMoreEvents blocks in poll, so each turn passes through waited() and closes the
        // current stretch.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const double now = nowMs();
        const double window = now - quietMs;
        // The window is the last quietMs; it is judged only once settle() has run that long and
        // `working`, when given, says nothing waits.
        if (window >= begun && !(working && working())) {
            double busyMs = busy ? now - std::max(from, window) : 0;
            for (auto it = stretches.rbegin(); it != stretches.rend() && it->second > window; ++it)
                busyMs += it->second - std::max(it->first, window);
            // With quietMs 300 the window counts as idle below 15 ms of busy time.
            if (busyMs < quietMs / 20.0) {
                // Work is a stretch of half a millisecond or more, or one of
                // a run with short waits between; a lone wake-up (a blink,
                // the beat) is not.
                lastWork = started;
                // Stretches (0, 0.2), (10, 10.1) and (11, 11.3): the first is short and alone, the
                // other two lie 0.9 ms apart, so lastWork becomes 11.3.
                for (size_t i = 0; i < stretches.size(); ++i) {
                    const auto [a, z] = stretches[i];
                    const bool near = (i > 0 && a - stretches[i - 1].second < 3) ||
                                      (i + 1 < stretches.size() && stretches[i + 1].first - z < 3);
                    if (z - a >= 0.5 || near)
                        lastWork = z;
                }
                break;
            }
        }
        // On timeout the whole run counts as work.
        if (now - begun >= mostMs) {
            lastWork = now;
            break;
        }
    }
    // Closes the stretch so longest() includes it, then opens one for the caller's code, which
    // runs outside the loop's waits.
    end();
    begin();
}

} // namespace ovrin::bench
