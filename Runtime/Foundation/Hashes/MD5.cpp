/*
 * Computes MD5 over input that arrives in pieces of any size. Append gathers bytes in the hasher's
 * 64-byte buffer and hands each full block to ProcessBlock, which folds it into the four chaining
 * words. Finish sends the padding and the bit length through Append as well, then writes the words
 * out as the digest. The byte count modulo 64 is also the buffer's fill level, so Begin must set
 * count and state before the first Append, while the buffer needs no clearing.
 */
#include "Foundation/Hashes/MD5.h"

#include <cstring>

namespace
{
// c must lie between 1 and 31, since a shift by 32 is undefined; the rounds use 4 to 23.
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

// The four rounds fully unrolled with constant message indices, constants and shifts. F and G are
// written with one operation fewer on the dependency chain (F = d ^ (b & (c ^ d)); G adds its two
// disjoint halves), and the constant and message word are added before the chain value arrives.
#define MD5_ROUND(fn, a, b, c, d, xg, i, s) \
    a += kK[i] + (xg);                      \
    a += fn;                                \
    a = b + Rotl(a, s)
// Picks the bit of c where b is set and the bit of d elsewhere: b = 1100, c = 1010, d = 0110 gives
// 1010.
#define MD5_F(a, b, c, d, xg, i, s) MD5_ROUND((d ^ (b & (c ^ d))), a, b, c, d, xg, i, s)
// Here d selects, taking b where its bit is set and c where it is clear; with no overlap the
// addition equals an OR.
#define MD5_G(a, b, c, d, xg, i, s) MD5_ROUND(((b & d) + (c & ~d)), a, b, c, d, xg, i, s)
#define MD5_H(a, b, c, d, xg, i, s) MD5_ROUND((b ^ c ^ d), a, b, c, d, xg, i, s)
#define MD5_I(a, b, c, d, xg, i, s) MD5_ROUND((c ^ (b | ~d)), a, b, c, d, xg, i, s)

void ProcessBlock(uint32_t state[4], const uint8_t* block)
{
    uint32_t x[16];
    // Building the words from bytes gives little-endian values on any host and accepts any
    // alignment, which Append needs when it passes the caller's memory directly.
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[i * 4]) | (uint32_t(block[i * 4 + 1]) << 8) |
               (uint32_t(block[i * 4 + 2]) << 16) | (uint32_t(block[i * 4 + 3]) << 24);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // The arguments rotate by one place a step, so the variable just written is the b of the next
    // step and no values have to be moved. This round takes the message words in order.
    MD5_F(a, b, c, d, x[0], 0, 7);
    MD5_F(d, a, b, c, x[1], 1, 12);
    MD5_F(c, d, a, b, x[2], 2, 17);
    MD5_F(b, c, d, a, x[3], 3, 22);
    MD5_F(a, b, c, d, x[4], 4, 7);
    MD5_F(d, a, b, c, x[5], 5, 12);
    MD5_F(c, d, a, b, x[6], 6, 17);
    MD5_F(b, c, d, a, x[7], 7, 22);
    MD5_F(a, b, c, d, x[8], 8, 7);
    MD5_F(d, a, b, c, x[9], 9, 12);
    MD5_F(c, d, a, b, x[10], 10, 17);
    MD5_F(b, c, d, a, x[11], 11, 22);
    MD5_F(a, b, c, d, x[12], 12, 7);
    MD5_F(d, a, b, c, x[13], 13, 12);
    MD5_F(c, d, a, b, x[14], 14, 17);
    MD5_F(b, c, d, a, x[15], 15, 22);
    // Steps 16 to 31 take word (5i + 1) mod 16: step 17 gives 86 mod 16 = 6.
    MD5_G(a, b, c, d, x[1], 16, 5);
    MD5_G(d, a, b, c, x[6], 17, 9);
    MD5_G(c, d, a, b, x[11], 18, 14);
    MD5_G(b, c, d, a, x[0], 19, 20);
    MD5_G(a, b, c, d, x[5], 20, 5);
    MD5_G(d, a, b, c, x[10], 21, 9);
    MD5_G(c, d, a, b, x[15], 22, 14);
    MD5_G(b, c, d, a, x[4], 23, 20);
    MD5_G(a, b, c, d, x[9], 24, 5);
    MD5_G(d, a, b, c, x[14], 25, 9);
    MD5_G(c, d, a, b, x[3], 26, 14);
    MD5_G(b, c, d, a, x[8], 27, 20);
    MD5_G(a, b, c, d, x[13], 28, 5);
    MD5_G(d, a, b, c, x[2], 29, 9);
    MD5_G(c, d, a, b, x[7], 30, 14);
    MD5_G(b, c, d, a, x[12], 31, 20);
    // Steps 32 to 47 take word (3i + 5) mod 16: step 33 gives 104 mod 16 = 8.
    MD5_H(a, b, c, d, x[5], 32, 4);
    MD5_H(d, a, b, c, x[8], 33, 11);
    MD5_H(c, d, a, b, x[11], 34, 16);
    MD5_H(b, c, d, a, x[14], 35, 23);
    MD5_H(a, b, c, d, x[1], 36, 4);
    MD5_H(d, a, b, c, x[4], 37, 11);
    MD5_H(c, d, a, b, x[7], 38, 16);
    MD5_H(b, c, d, a, x[10], 39, 23);
    MD5_H(a, b, c, d, x[13], 40, 4);
    MD5_H(d, a, b, c, x[0], 41, 11);
    MD5_H(c, d, a, b, x[3], 42, 16);
    MD5_H(b, c, d, a, x[6], 43, 23);
    MD5_H(a, b, c, d, x[9], 44, 4);
    MD5_H(d, a, b, c, x[12], 45, 11);
    MD5_H(c, d, a, b, x[15], 46, 16);
    MD5_H(b, c, d, a, x[2], 47, 23);
    // Steps 48 to 63 take word 7i mod 16: step 49 gives 343 mod 16 = 7.
    MD5_I(a, b, c, d, x[0], 48, 6);
    MD5_I(d, a, b, c, x[7], 49, 10);
    MD5_I(c, d, a, b, x[14], 50, 15);
    MD5_I(b, c, d, a, x[5], 51, 21);
    MD5_I(a, b, c, d, x[12], 52, 6);
    MD5_I(d, a, b, c, x[3], 53, 10);
    MD5_I(c, d, a, b, x[10], 54, 15);
    MD5_I(b, c, d, a, x[1], 55, 21);
    MD5_I(a, b, c, d, x[8], 56, 6);
    MD5_I(d, a, b, c, x[15], 57, 10);
    MD5_I(c, d, a, b, x[6], 58, 15);
    MD5_I(b, c, d, a, x[13], 59, 21);
    MD5_I(a, b, c, d, x[4], 60, 6);
    MD5_I(d, a, b, c, x[11], 61, 10);
    MD5_I(c, d, a, b, x[2], 62, 15);
    MD5_I(b, c, d, a, x[9], 63, 21);
    // Adding to the old words, rather than replacing them, chains the blocks and keeps the rounds
    // from simply being run backwards.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}
#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I
#undef MD5_ROUND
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
    // Read before the count moves, because the old count gives the number of bytes already
    // waiting.
    uint32_t used = countLow & 63;
    const uint32_t n = static_cast<uint32_t>(size);
    countLow += n;
    // An unsigned sum smaller than its addend has wrapped: 0xFFFFFFF0 + 0x20 leaves 0x10, and the
    // carry goes to the high word.
    if (countLow < n)
        ++countHigh;

    uint32_t left = n;
    if (used != 0)
    {
        // With 60 bytes waiting and 10 new ones, 4 complete the block and 6 are left for the code
        // below.
        const uint32_t take = 64 - used < left ? 64 - used : left;
        memcpy(buffer + used, p, take);
        p += take;
        left -= take;
        used += take;
        // Without this return a partly filled block would be hashed.
        if (used < 64)
            return;
        ProcessBlock(state, buffer);
    }
    // Full blocks are hashed straight from the caller's memory, without a copy.
    for (; left >= 64; left -= 64, p += 64)
        ProcessBlock(state, p);
    // At most 63 bytes remain, and they go to the buffer's start, where the next call expects
    // them.
    memcpy(buffer, p, left);
}

void MD5Hasher::Finish(uint8_t digest[16])
{
    // Taken before the padding is appended, since only message bytes count. The shift drops the
    // top three bits, which gives the length modulo 2^64 that RFC 1321 asks for.
    const uint64_t bits = ((uint64_t(countHigh) << 32) | countLow) << 3;
    uint8_t tail[72] = {0x80};
    const uint32_t used = countLow & 63;
    // Pads to 56 modulo 64 so that the 8 length bytes end a block. With 3 bytes waiting it is 53
    // (3 + 53 + 8 = 64); with 56 it is 64 (56 + 64 + 8 = 128), the largest case, which fills all
    // 72 bytes of tail.
    const uint32_t padding = used < 56 ? 56 - used : 120 - used;
    for (int i = 0; i < 8; ++i)
        tail[padding + i] = static_cast<uint8_t>(bits >> (8 * i));
    // Append keeps the byte count running; the padding is processed through the same path.
    const uint32_t savedLow = countLow, savedHigh = countHigh;
    Append(tail, static_cast<int32_t>(padding + 8));
    // The count returns to the message's length, but state has absorbed the padding, so another
    // message must start with Begin.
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
