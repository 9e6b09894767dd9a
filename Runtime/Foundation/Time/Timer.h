#pragma once
#include <cstdint>

// High-resolution ticks of the monotonic clock.
uint64_t GetHighPrecisionTicks();
// Ticks per second of GetHighPrecisionTicks.
uint64_t GetHighPrecisionTickFrequency();
uint64_t TicksToNanoseconds(uint64_t ticks);
double TicksToSeconds(uint64_t ticks);
// ticks at the given frequency in nanoseconds: whole seconds and the remainder are converted
// apart, so the result is exact and does not overflow while it fits in 64 bits.
uint64_t TicksToNanosecondsAtFrequency(uint64_t ticks, uint64_t frequency);
