#include "Foundation/Hashes/CRC32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QORVA_CRC32_CLMUL 1
#endif

namespace
{
// Eight tables: table[0] is the standard byte-wise table; table[k][b] advances the CRC of byte b
// followed by k zero bytes, so eight input bytes are folded per step ("slicing by eight").
using CRCTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CRCTables MakeTables()
{
    CRCTables t{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k)
            t[k][i] = t[0][t[k - 1][i] & 0xFF] ^ (t[k - 1][i] >> 8);
    return t;
}

constexpr CRCTables kTables = MakeTables();

#if QORVA_CRC32_CLMUL
// Folding with carry-less multiplication: four 128-bit lanes are folded 64 bytes at a time, then
// into one lane, then reduced to 32 bits (Barrett). The constants are x^k mod P for the reflected
// polynomial: fold-by-4 (x^(4*128+32), x^(4*128-32)), fold-by-1 (x^(128+32), x^(128-32)), the
// 64-to-32 step x^64, and the Barrett pair P' and mu. Takes size >= 64, a multiple of 16.
#define QORVA_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

QORVA_CLMUL_TARGET inline __m128i LoadBlock(const uint8_t* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// One fold: the lane times the two constants, added to the next block.
QORVA_CLMUL_TARGET inline __m128i FoldLane(__m128i lane, __m128i k, __m128i next)
{
    const __m128i low = _mm_clmulepi64_si128(lane, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

QORVA_CLMUL_TARGET uint32_t UpdateCRC32Folded(uint32_t crc, const uint8_t* p, size_t size)
{
    alignas(16) static const uint64_t kFold4[2] = {0x0154442bd4ull, 0x01c6e41596ull};
    alignas(16) static const uint64_t kFold1[2] = {0x01751997d0ull, 0x00ccaa009eull};
    alignas(16) static const uint64_t kFold64[2] = {0x0163cd6124ull, 0};
    alignas(16) static const uint64_t kBarrett[2] = {0x01db710641ull, 0x01f7011641ull};
    __m128i x1 = _mm_xor_si128(LoadBlock(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = LoadBlock(p + 16);
    __m128i x3 = LoadBlock(p + 32);
    __m128i x4 = LoadBlock(p + 48);
    p += 64;
    size -= 64;
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold4));
    while (size >= 64)
    {
        x1 = FoldLane(x1, k, LoadBlock(p));
        x2 = FoldLane(x2, k, LoadBlock(p + 16));
        x3 = FoldLane(x3, k, LoadBlock(p + 32));
        x4 = FoldLane(x4, k, LoadBlock(p + 48));
        p += 64;
        size -= 64;
    }
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
    x1 = FoldLane(x1, k, x2);
    x1 = FoldLane(x1, k, x3);
    x1 = FoldLane(x1, k, x4);
    while (size >= 16)
    {
        x1 = FoldLane(x1, k, LoadBlock(p));
        p += 16;
        size -= 16;
    }

    // 128 to 64 bits, then 64 to 32.
    const __m128i mask32 = _mm_setr_epi32(-1, 0, -1, 0);
    __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k, 0x10));
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), k, 0x00), _mm_srli_si128(x, 4));
    // Barrett reduction.
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), k, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), k, 0x00);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

bool HasCarrylessMultiply()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

uint32_t UpdateCRC32Sliced(uint32_t crc, const uint8_t* p, size_t size)
{
    while (size >= 8)
    {
        uint32_t lo, hi;
        memcpy(&lo, p, 4);
        memcpy(&hi, p + 4, 4);
        // Little-endian loads: byte 0 of the block is the low byte of lo.
        lo ^= crc;
        crc = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
              kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
              kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
        p += 8;
        size -= 8;
    }
    while (size--)
        crc = kTables[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return crc;
}
} // namespace

uint32_t UpdateCRC32(uint32_t crc, const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
#if QORVA_CRC32_CLMUL
    if (size >= 64 && HasCarrylessMultiply())
    {
        const size_t folded = size & ~size_t(15);
        crc = UpdateCRC32Folded(crc, p, folded);
        p += folded;
        size -= folded;
    }
#endif
    return UpdateCRC32Sliced(crc, p, size);
}
