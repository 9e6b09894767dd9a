#include "Foundation/Hashes/MD5.h"

#include <cstring>

namespace
{
inline uint32_t Rotl(uint32_t x, int c)
{
    return (x << c) | (x >> (32 - c));
}

// Sine-derived constants and per-round shifts of RFC 1321.
const uint32_t kK[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

#define MD5_STEP(f, a, b, c, d, i, s, g) \
    a = b + Rotl(a + (f) + kK[i] + x[g], s)

void ProcessBlock(uint32_t state[4], const uint8_t* block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[i * 4]) | (uint32_t(block[i * 4 + 1]) << 8) |
               (uint32_t(block[i * 4 + 2]) << 16) | (uint32_t(block[i * 4 + 3]) << 24);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 16; i += 4)
    {
        MD5_STEP((b & c) | (~b & d), a, b, c, d, i + 0, 7, i + 0);
        MD5_STEP((a & b) | (~a & c), d, a, b, c, i + 1, 12, i + 1);
        MD5_STEP((d & a) | (~d & b), c, d, a, b, i + 2, 17, i + 2);
        MD5_STEP((c & d) | (~c & a), b, c, d, a, i + 3, 22, i + 3);
    }
    for (int i = 16; i < 32; i += 4)
    {
        MD5_STEP((b & d) | (c & ~d), a, b, c, d, i + 0, 5, (5 * (i + 0) + 1) & 15);
        MD5_STEP((a & c) | (b & ~c), d, a, b, c, i + 1, 9, (5 * (i + 1) + 1) & 15);
        MD5_STEP((d & b) | (a & ~b), c, d, a, b, i + 2, 14, (5 * (i + 2) + 1) & 15);
        MD5_STEP((c & a) | (d & ~a), b, c, d, a, i + 3, 20, (5 * (i + 3) + 1) & 15);
    }
    for (int i = 32; i < 48; i += 4)
    {
        MD5_STEP(b ^ c ^ d, a, b, c, d, i + 0, 4, (3 * (i + 0) + 5) & 15);
        MD5_STEP(a ^ b ^ c, d, a, b, c, i + 1, 11, (3 * (i + 1) + 5) & 15);
        MD5_STEP(d ^ a ^ b, c, d, a, b, i + 2, 16, (3 * (i + 2) + 5) & 15);
        MD5_STEP(c ^ d ^ a, b, c, d, a, i + 3, 23, (3 * (i + 3) + 5) & 15);
    }
    for (int i = 48; i < 64; i += 4)
    {
        MD5_STEP(c ^ (b | ~d), a, b, c, d, i + 0, 6, (7 * (i + 0)) & 15);
        MD5_STEP(b ^ (a | ~c), d, a, b, c, i + 1, 10, (7 * (i + 1)) & 15);
        MD5_STEP(a ^ (d | ~b), c, d, a, b, i + 2, 15, (7 * (i + 2)) & 15);
        MD5_STEP(d ^ (c | ~a), b, c, d, a, i + 3, 21, (7 * (i + 3)) & 15);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}
#undef MD5_STEP
} // namespace

void MD5Hasher::Begin()
{
    countLow = 0;
    countHigh = 0;
    state[0] = 0x67452301;
    state[1] = 0xefcdab89;
    state[2] = 0x98badcfe;
    state[3] = 0x10325476;
}

void MD5Hasher::Append(const void* data, int32_t size)
{
    if (size <= 0)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t used = countLow & 63;
    const uint32_t n = static_cast<uint32_t>(size);
    countLow += n;
    if (countLow < n)
        ++countHigh;

    uint32_t left = n;
    if (used != 0)
    {
        const uint32_t take = 64 - used < left ? 64 - used : left;
        memcpy(buffer + used, p, take);
        p += take;
        left -= take;
        used += take;
        if (used < 64)
            return;
        ProcessBlock(state, buffer);
    }
    for (; left >= 64; left -= 64, p += 64)
        ProcessBlock(state, p);
    memcpy(buffer, p, left);
}

void MD5Hasher::Finish(uint8_t digest[16])
{
    const uint64_t bits = ((uint64_t(countHigh) << 32) | countLow) << 3;
    uint8_t tail[72] = {0x80};
    const uint32_t used = countLow & 63;
    const uint32_t padding = used < 56 ? 56 - used : 120 - used;
    for (int i = 0; i < 8; ++i)
        tail[padding + i] = static_cast<uint8_t>(bits >> (8 * i));
    // Append keeps the byte count running; the padding is processed through the same path.
    const uint32_t savedLow = countLow, savedHigh = countHigh;
    Append(tail, static_cast<int32_t>(padding + 8));
    countLow = savedLow;
    countHigh = savedHigh;

    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[i * 4 + j] = static_cast<uint8_t>(state[i] >> (8 * j));
}

void ComputeMD5(const void* data, int32_t size, uint8_t digest[16])
{
    MD5Hasher hasher;
    hasher.Begin();
    hasher.Append(data, size);
    hasher.Finish(digest);
}
