/*
 * Reads the monotonic clock as nanosecond ticks and converts tick counts to nanoseconds or
 * seconds.
 */
#include "Foundation/Time/Timer.h"

#include <ctime>

namespace
{
const uint64_t kNanosecondsPerSecond = 1000000000ull;
}

uint64_t GetHighPrecisionTicks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * kNanosecondsPerSecond + (uint64_t)now.tv_nsec;
}

uint64_t GetHighPrecisionTickFrequency()
{
    return kNanosecondsPerSecond;
}

uint64_t TicksToNanosecondsAtFrequency(uint64_t ticks, uint64_t frequency)
{
    // A zero frequency yields 0 instead of a division by zero.
    if (frequency == 0)
        return 0;
    // 25 ticks at frequency 10 give 2 seconds and remainder 5, which becomes 500000000, so the
    // result is 2500000000.
    uint64_t seconds = ticks / frequency;
    uint64_t remainder = ticks % frequency;
    // remainder < frequency, so the 128-bit product cannot overflow and the quotient is < 10^9.
    uint64_t fraction = (uint64_t)((unsigned __int128)remainder * kNanosecondsPerSecond / frequency);
    return seconds * kNanosecondsPerSecond + fraction;
}

uint64_t TicksToNanoseconds(uint64_t ticks)
{
    return TicksToNanosecondsAtFrequency(ticks, GetHighPrecisionTickFrequency());
}

double TicksToSeconds(uint64_t ticks)
{
    return (double)TicksToNanoseconds(ticks) / 1e9;
}
