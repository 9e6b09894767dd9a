#pragma once
#include <cstdint>

// A file date: seconds since 1970-01-01 UTC split into a high 16-bit and a low 32-bit part, and
// the 100-nanosecond intervals within that second (low 16 bits). All zero means no date.
struct DateTime
{
    uint16_t secondsHigh = 0;
    uint16_t subsecond = 0;
    uint32_t secondsLow = 0;

    bool IsZero() const { return secondsHigh == 0 && subsecond == 0 && secondsLow == 0; }
    uint64_t Seconds() const { return (uint64_t(secondsHigh) << 32) | secondsLow; }
    static DateTime FromUnix(uint64_t seconds, uint64_t nanoseconds)
    {
        DateTime t;
        t.secondsHigh = uint16_t((seconds >> 32) & 0xFFFF);
        t.secondsLow = uint32_t(seconds);
        t.subsecond = uint16_t((nanoseconds / 100) & 0xFFFF);
        return t;
    }
};
