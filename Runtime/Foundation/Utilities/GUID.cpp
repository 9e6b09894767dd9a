#include "Foundation/Utilities/GUID.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

void CreateGUID(QorvaGUID& out)
{
    uint8_t bytes[16];
    size_t filled = 0;
    while (filled < sizeof(bytes))
    {
        const ssize_t n = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (n > 0)
            filled += static_cast<size_t>(n);
        else if (n < 0 && errno != EINTR)
            break;
    }
    if (filled < sizeof(bytes))
    {
        // No kernel random source: fall back to a generator seeded from the clock and the address
        // of a stack variable, which still gives distinct ids within and across processes.
        std::seed_seq seed{static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
                           static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&filled))};
        std::mt19937_64 generator(seed);
        for (size_t i = filled; i < sizeof(bytes); ++i)
            bytes[i] = static_cast<uint8_t>(generator());
    }
    // The layout of a random Windows GUID: version 4 in the high nibble of the third field, the
    // variant bits 10 in the first byte of the final eight.
    bytes[7] = static_cast<uint8_t>((bytes[7] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    memcpy(out.data, bytes, sizeof(bytes));
}

QorvaStr GUIDToString(const QorvaGUID& guid)
{
    static const char kDigits[] = "0123456789abcdef";
    char text[32];
    for (int word = 0; word < 4; ++word)
    {
        uint32_t value = guid.data[word];
        for (int digit = 0; digit < 8; ++digit, value >>= 4)
            text[word * 8 + digit] = kDigits[value & 15];
    }
    return QorvaStr(text, 32);
}
