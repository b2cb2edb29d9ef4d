#pragma once

#include <QtGlobal>

namespace ovrin {

// What one of the kit's caches holds against its bound. The caches live as long as
// the program and are filled by every page shown, so each has a bound in bytes and
// gives way least recently used first; tests and benchmarks watch them through this.
struct KeptUse
{
    qsizetype entries = 0;
    qsizetype bytes = 0; // as the cache counts them, against `bound`
    qsizetype bound = 0;
};

} // namespace ovrin
