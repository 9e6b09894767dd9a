#pragma once

#include <cstdint>

// A file date: seconds since 1970-01-01 00:00 UTC split into a high 16-bit and a low 32-bit part,
// and the low 16 bits of the 100-nanosecond intervals within that second. All zero by default
// (also what file systems without dates report).
struct DateTime
{
    uint16_t secondsHigh;
    uint16_t subsecond;
    uint32_t secondsLow;

    DateTime() : secondsHigh(0), subsecond(0), secondsLow(0) {}

    uint64_t GetSeconds() const { return (uint64_t(secondsHigh) << 32) | secondsLow; }
    bool operator==(const DateTime& o) const
    {
        return secondsHigh == o.secondsHigh && subsecond == o.subsecond && secondsLow == o.secondsLow;
    }
    bool operator!=(const DateTime& o) const { return !(*this == o); }
};

static_assert(sizeof(DateTime) == 8, "DateTime is one 64-bit value");

// A Windows file time counts 100-nanosecond intervals since 1601-01-01 UTC.
void FileTimeToDateTime(uint64_t fileTime, DateTime& out);
