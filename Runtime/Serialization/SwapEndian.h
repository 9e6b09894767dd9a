/*
 * Reverses a value in place by its width, for the stream classes whose byte order differs from the
 * host's.
 */
#pragma once
// Byte-order reversal of 1-, 2-, 4- and 8-byte values.

#include <cstdint>
#include <cstring>

// The cast drops the bits shifted above 16: 0x1234 becomes 0x3412.
inline uint16_t SwapBytes16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
inline uint32_t SwapBytes32(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t SwapBytes64(uint64_t v) { return __builtin_bswap64(v); }

template<class T>
inline void SwapEndianBytes(T& value)
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "basic value width");
    // One-byte values match no branch and stay unchanged.
    if constexpr (sizeof(T) == 2)
    {
        uint16_t v;
        // Copying through an integer lets floats and enums be swapped without aliasing trouble.
        std::memcpy(&v, &value, 2);
        v = SwapBytes16(v);
        std::memcpy(&value, &v, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        uint32_t v;
        std::memcpy(&v, &value, 4);
        v = SwapBytes32(v);
        std::memcpy(&value, &v, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        uint64_t v;
        std::memcpy(&v, &value, 8);
        v = SwapBytes64(v);
        std::memcpy(&value, &v, 8);
    }
}
