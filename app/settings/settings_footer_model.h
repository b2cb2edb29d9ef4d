#pragma once
// The footer's hidden door: ten taps, each within 1.5 s of the one before,
// open the debug dialog.
#include <optional>
#include <QtGlobal>

namespace ovrin {

class Clock;

class TapCounter
{
public:
    static constexpr int needed = 10;
    static constexpr qint64 windowMs = 1500;

    explicit TapCounter(Clock &clock) : clock(clock) {}
    // True on the tap that completes a run; the count then starts again.
    bool tap();
    int count() const { return taps; }

private:
    Clock &clock;
    int taps = 0;
    std::optional<qint64> last;
};

} // namespace ovrin
