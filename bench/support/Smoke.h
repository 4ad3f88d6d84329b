#pragma once

#include <cstdint>

namespace lmbench {

// Smoke mode (LM_BENCH_SMOKE=1, as CI runs every program): each benchmark runs once on small
// sizes, to show it still works; its figures mean nothing. Read when benchmarks register, so it is
// an environment variable rather than a flag.
bool smoke();

// A count of runs or a size: the full one, or the smoke one in smoke mode.
template <class T>
T full(T full, T smokeValue)
{
    return smoke() ? smokeValue : full;
}

} // namespace lmbench
