#pragma once

// A smoke run (OVRIN_BENCH_SMOKE set, as `make test` runs each benchmark)
// shows that every case still runs and measures, quickly: its figures mean
// nothing.

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace ovrin::bench {

inline bool smokeRun()
{
    const char *v = std::getenv("OVRIN_BENCH_SMOKE");
    return v && *v && std::string_view(v) != "0";
}

// `n` iterations of a case, or one in a smoke run.
inline int runs(int n)
{
    return smokeRun() ? std::min(n, 1) : n;
}

} // namespace ovrin::bench
