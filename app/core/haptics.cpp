#include "haptics.h"

#include <atomic>

namespace ovrin {

namespace {
std::atomic<bool> switchOn{false};
}

void Haptics::select()
{
    if (!switchOn)
        return;
    // No haptic device on this platform.
}

void Haptics::tap()
{
    if (!switchOn)
        return;
}

void Haptics::setEnabled(bool on)
{
    switchOn = on;
}

bool Haptics::enabled()
{
    return switchOn;
}

} // namespace ovrin
