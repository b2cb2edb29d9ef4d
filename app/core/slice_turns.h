#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>

namespace ovrin {

// Long work the UI thread does a slice at a time (a field laying out text not
// shown yet, the parts of a long save) takes turns here: one slice at a time,
// in the order asked, each after the event loop has waited since the slice
// before it, whoever ran that. Each keeping its own wait is not enough: two
// kinds of work side by side spend each other's wait, and the loop never
// blocks between them.
class SliceTurns
{
public:
    // The event loop's wait before each slice.
    static constexpr int kGapMs = 1;

    static SliceTurns &ui();

    // Runs `slice` once, after the slices asked for before it; asking again
    // while it waits changes nothing. Nothing runs once `owner` is gone.
    void ask(QObject *owner, std::function<void()> slice);
    bool waiting(const QObject *owner) const;
    // Whether any slice waits.
    bool busy() const { return !queue.empty(); }
    // Whether `owner`, which keeps a wait of its own between its slices, may run
    // one now, outside the queue: none waits, and the last slice was its own
    // or the loop has waited kGapMs since.
    bool free(const QObject *owner) const;
    // A slice of `owner` run outside the queue just ended.
    void ran(const QObject *owner);

private:
    SliceTurns();
    void next();

    struct Slice
    {
        QPointer<QObject> owner;
        std::function<void()> run;
    };
    std::deque<Slice> queue;
    QTimer timer;
    const QObject *last = nullptr;
    QElapsedTimer sinceLast;
    bool outside = false; // the last slice ran outside the queue
};

} // namespace ovrin
