#pragma once

#include <cstddef>
#include <cstdint>

#include "Foundation/Strings/QorvaString.h"

// A 128-bit content key: a SpookyHash V2 result, stored as two 64-bit words (bytes 0-7, 8-15).
struct Hash128
{
    union
    {
        uint8_t bytes[16];
        uint64_t u64[2];
        uint32_t u32[4];
    } hashData;

    Hash128() { Reset(); }
    Hash128(uint64_t first, uint64_t second)
    {
        hashData.u64[0] = first;
        hashData.u64[1] = second;
    }

    void Reset()
    {
        hashData.u64[0] = 0;
        hashData.u64[1] = 0;
    }

    bool IsValid() const { return hashData.u64[0] != 0 || hashData.u64[1] != 0; }

    // Chains another piece into the hash: the current words seed SpookyHash and receive its result.
    void Append(const void* data, size_t length);

    bool operator==(const Hash128& o) const
    {
        return hashData.u64[0] == o.hashData.u64[0] && hashData.u64[1] == o.hashData.u64[1];
    }
    bool operator!=(const Hash128& o) const { return !(*this == o); }
    bool operator<(const Hash128& o) const
    {
        return hashData.u64[0] != o.hashData.u64[0] ? hashData.u64[0] < o.hashData.u64[0]
                                                    : hashData.u64[1] < o.hashData.u64[1];
    }
};

static_assert(sizeof(Hash128) == 16, "Hash128 is 16 bytes");

// 32 lower-case hex digits, two per byte, bytes in memory order.
QorvaStr Hash128ToString(const Hash128& hash);
QorvaStr Hash128ToString(const uint8_t bytes[16]);
// The same for the 16 bytes of four little-endian 32-bit words (the scripting interface's form).
QorvaStr Hash128WordsToString(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);
// Reads up to 32 hex digits (pairs); any other character counts as 0; a missing byte is 0.
Hash128 StringToHash128(const char* text);
