#include "Foundation/Utilities/DateTime.h"

void FileTimeToDateTime(uint64_t fileTime, DateTime& out)
{
    const uint64_t kIntervalsPerSecond = 10000000ULL;
    const uint64_t kSecondsFrom1601To1970 = 11644473600ULL;
    const uint64_t seconds = fileTime / kIntervalsPerSecond;
    // Dates before 1970 wrap around in 64 bits; only the 48 bits that fit are kept.
    const uint64_t unixSeconds = seconds - kSecondsFrom1601To1970;
    out.secondsHigh = static_cast<uint16_t>(unixSeconds >> 32);
    out.secondsLow = static_cast<uint32_t>(unixSeconds);
    out.subsecond = static_cast<uint16_t>((fileTime - seconds * kIntervalsPerSecond) % 65536);
}
