#pragma once
// CI runs every benchmark program once to prove it still works, not to time it (scripts/test.sh sets
// QORVA_BENCH_SMOKE=1). A benchmark whose work per iteration is fixed (a set iteration count, or sizes
// that --benchmark_min_time cannot shorten) runs a small size there through SmokeSize.
#include <cstdint>
#include <cstdlib>

inline bool IsBenchmarkSmokeRun()
{
    static const bool smoke = [] {
        const char* value = std::getenv("QORVA_BENCH_SMOKE");
        return value != nullptr && value[0] != '\0' && value[0] != '0';
    }();
    return smoke;
}

// The full size, or in a smoke run the full size divided by `divisor` (at least one).
inline int64_t SmokeSize(int64_t full, int64_t divisor)
{
    if (!IsBenchmarkSmokeRun())
        return full;
    const int64_t small = full / divisor;
    return small > 0 ? small : 1;
}
