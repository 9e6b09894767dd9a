#pragma once

#include <cstdint>

// A file date: seconds since 1970-01-01 00:00 UTC split into a high 16-bit and a low 32-bit part,
// and the low 16 bits of the 100-nanosecond intervals within that second. All zero by default
// (also what file systems without dates report).
struct DateTime
{
    uint16_t secondsHigh = 0;
    uint16_t subsecond = 0;
    uint32_t secondsLow = 0;

    bool IsZero() const { return secondsHigh == 0 && subsecond == 0 && secondsLow == 0; }
    uint64_t Seconds() const { return (uint64_t(secondsHigh) << 32) | secondsLow; }
    // From a POSIX time: seconds since 1970 and nanoseconds within the second.
    static DateTime FromUnix(uint64_t seconds, uint64_t nanoseconds)
    {
        DateTime t;
        t.secondsHigh = static_cast<uint16_t>((seconds >> 32) & 0xFFFF);
        t.secondsLow = static_cast<uint32_t>(seconds);
        t.subsecond = static_cast<uint16_t>((nanoseconds / 100) & 0xFFFF);
        return t;
    }
    bool operator==(const DateTime& o) const
    {
        return secondsHigh == o.secondsHigh && subsecond == o.subsecond && secondsLow == o.secondsLow;
    }
    bool operator!=(const DateTime& o) const { return !(*this == o); }
};

static_assert(sizeof(DateTime) == 8, "DateTime is one 64-bit value");

// A Windows file time counts 100-nanosecond intervals since 1601-01-01 UTC.
void FileTimeToDateTime(uint64_t fileTime, DateTime& out);
