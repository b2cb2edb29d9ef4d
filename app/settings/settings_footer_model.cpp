/*
 * Counts taps in a run; a gap of windowMs or more restarts it at one.
 */
#include "settings/settings_footer_model.h"

#include "core/clock.h"

namespace ovrin {

bool TapCounter::tap()
{
    const qint64 now = clock.nowMs();
    taps = last && now - *last < windowMs ? taps + 1 : 1;
    last = now;
    if (taps < needed)
        return false;
    taps = 0;
    return true;
}

} // namespace ovrin
