#pragma once

#include <QObject>
#include <functional>

namespace ovrin {

// Slices of the text fields' idle work (laying out what is not shown yet),
// run one at a time, with a wait of the event loop before each: fields laying
// out at once take turns, with each other and with the journal's long saves
// (SliceTurns), and the loop still waits between their slices, as it must to
// be seen as answering.
class IdleSlices
{
public:
    static IdleSlices &instance();

    // Runs `slice` once, after the slices asked for before it; asking again
    // while it waits changes nothing. Nothing runs once `owner` is gone.
    void request(QObject *owner, std::function<void()> slice);
    bool waiting(const QObject *owner) const;
    // Whether any slice waits.
    bool busy() const;

private:
    IdleSlices() = default;
};

} // namespace ovrin
