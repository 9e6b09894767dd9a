/*
 * Three Murmur hashes over a byte range, each keeping its whole state in locals. Whole blocks are
 * mixed first, then the leftover bytes, and a final scramble spreads the last input over the
 * result. The byte length enters all three, so inputs that differ only in trailing zero bytes
 * still feed in different values. In the two functions with an int length, a negative one reads no
 * data.
 */
#include "Foundation/Hashes/MurmurHash.h"

#include <cstring>

namespace
{
inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    // memcpy accepts any alignment, which keys given as plain byte pointers need.
    memcpy(&v, p, 8);
    return v;
}

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

inline uint64_t Rotl64(uint64_t x, int r)
{
    return (x << r) | (x >> (64 - r));
}

// Each step can be undone, so different inputs keep different outputs; 0 stays 0.
inline uint64_t FinalMix64(uint64_t k)
{
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
}

// Scrambles k on its own, then multiplies h before the xor, which makes the order of the words
// matter.
inline void Mix2A(uint32_t& h, uint32_t k)
{
    const uint32_t m = 0x5bd1e995u;
    k *= m;
    k ^= k >> 24;
    k *= m;
    h *= m;
    h ^= k;
}
} // namespace

uint64_t MurmurHash64A(const void* key, int length, uint64_t seed)
{
    const uint64_t m = 0xc6a4a7935bd1e995ULL;
    const int r = 47;
    // The length enters sign-extended, as in the published code's int-to-uint64 conversion.
    uint64_t h = seed ^ (static_cast<uint64_t>(static_cast<int64_t>(length)) * m);

    const uint8_t* data = static_cast<const uint8_t*>(key);
    // 13 bytes make one block and leave 5 for the switch. With a length of 0 or less, h depends on
    // seed and length alone.
    const int blocks = length > 0 ? length / 8 : 0;
    for (int i = 0; i < blocks; ++i, data += 8)
    {
        uint64_t k = Load64(data);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }

    // The cases fall through from the highest byte down and build a little-endian partial word.
    // The multiply sits in case 1, which every nonzero remainder reaches, so a length divisible by
    // 8 skips it.
    switch (length > 0 ? (length & 7) : 0)
    {
        case 7: h ^= static_cast<uint64_t>(data[6]) << 48; [[fallthrough]];
        case 6: h ^= static_cast<uint64_t>(data[5]) << 40; [[fallthrough]];
        case 5: h ^= static_cast<uint64_t>(data[4]) << 32; [[fallthrough]];
        case 4: h ^= static_cast<uint64_t>(data[3]) << 24; [[fallthrough]];
        case 3: h ^= static_cast<uint64_t>(data[2]) << 16; [[fallthrough]];
        case 2: h ^= static_cast<uint64_t>(data[1]) << 8; [[fallthrough]];
        case 1: h ^= static_cast<uint64_t>(data[0]); h *= m;
    }

    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

uint32_t MurmurHash2A(const void* key, uint32_t length, uint32_t seed)
{
    const uint32_t m = 0x5bd1e995u;
    const uint8_t* data = static_cast<const uint8_t*>(key);
    uint32_t h = seed;
    uint32_t left = length;
    for (; left >= 4; left -= 4, data += 4)
        Mix2A(h, Load32(data));

    uint32_t t = 0;
    switch (left)
    {
        case 3: t ^= static_cast<uint32_t>(data[2]) << 16; [[fallthrough]];
        case 2: t ^= static_cast<uint32_t>(data[1]) << 8; [[fallthrough]];
        case 1: t ^= data[0];
    }
    // Runs even with no bytes left: a zero t still multiplies h, so skipping the call would change
    // the result.
    Mix2A(h, t);
    Mix2A(h, length);

    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

void MurmurHash3_x64_128(const void* key, int length, uint32_t seed, uint64_t out[2])
{
    const uint8_t* data = static_cast<const uint8_t*>(key);
    const int blocks = length > 0 ? length / 16 : 0;
    // Both halves start from the same seed; their different constants and rotations drive them
    // apart.
    uint64_t h1 = seed;
    uint64_t h2 = seed;
    const uint64_t c1 = 0x87c37b91114253d5ULL;
    const uint64_t c2 = 0x4cf5ad432745937fULL;

    for (int i = 0; i < blocks; ++i)
    {
        uint64_t k1 = Load64(data + i * 16);
        uint64_t k2 = Load64(data + i * 16 + 8);

        // Each half takes in the other: h1 adds the old h2, then h2 adds the new h1, so the order
        // of these lines is part of the result.
        k1 *= c1; k1 = Rotl64(k1, 31); k1 *= c2; h1 ^= k1;
        h1 = Rotl64(h1, 27); h1 += h2; h1 = h1 * 5 + 0x52dce729;

        k2 *= c2; k2 = Rotl64(k2, 33); k2 *= c1; h2 ^= k2;
        h2 = Rotl64(h2, 31); h2 += h1; h2 = h2 * 5 + 0x38495ab5;
    }

    // 20 bytes make one block, so tail points at byte 16 and 4 bytes remain.
    const uint8_t* tail = data + blocks * 16;
    uint64_t k1 = 0;
    uint64_t k2 = 0;
    // Tail bytes 0 to 7 build k1 and the later ones k2. Cases 9 and 1 also mix the finished word
    // into its half, so with 8 bytes or fewer h2 is left as the loop made it.
    switch (length > 0 ? (length & 15) : 0)
    {
        case 15: k2 ^= static_cast<uint64_t>(tail[14]) << 48; [[fallthrough]];
        case 14: k2 ^= static_cast<uint64_t>(tail[13]) << 40; [[fallthrough]];
        case 13: k2 ^= static_cast<uint64_t>(tail[12]) << 32; [[fallthrough]];
        case 12: k2 ^= static_cast<uint64_t>(tail[11]) << 24; [[fallthrough]];
        case 11: k2 ^= static_cast<uint64_t>(tail[10]) << 16; [[fallthrough]];
        case 10: k2 ^= static_cast<uint64_t>(tail[9]) << 8; [[fallthrough]];
        case 9:
            k2 ^= static_cast<uint64_t>(tail[8]);
            k2 *= c2; k2 = Rotl64(k2, 33); k2 *= c1; h2 ^= k2;
            [[fallthrough]];
        case 8: k1 ^= static_cast<uint64_t>(tail[7]) << 56; [[fallthrough]];
        case 7: k1 ^= static_cast<uint64_t>(tail[6]) << 48; [[fallthrough]];
        case 6: k1 ^= static_cast<uint64_t>(tail[5]) << 40; [[fallthrough]];
        case 5: k1 ^= static_cast<uint64_t>(tail[4]) << 32; [[fallthrough]];
        case 4: k1 ^= static_cast<uint64_t>(tail[3]) << 24; [[fallthrough]];
        case 3: k1 ^= static_cast<uint64_t>(tail[2]) << 16; [[fallthrough]];
        case 2: k1 ^= static_cast<uint64_t>(tail[1]) << 8; [[fallthrough]];
        case 1:
            k1 ^= static_cast<uint64_t>(tail[0]);
            k1 *= c1; k1 = Rotl64(k1, 31); k1 *= c2; h1 ^= k1;
    }

    // The length enters as the published code's size_t conversion of an int.
    const uint64_t len = static_cast<uint64_t>(static_cast<int64_t>(length));
    h1 ^= len;
    h2 ^= len;
    // The halves are crossed before and after the final mix, so that both output words depend on
    // both. The second sum uses the new h1, so the two lines cannot be swapped.
    h1 += h2;
    h2 += h1;
    h1 = FinalMix64(h1);
    h2 = FinalMix64(h2);
    h1 += h2;
    h2 += h1;
    out[0] = h1;
    out[1] = h2;
}
