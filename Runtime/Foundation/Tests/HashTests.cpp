/*
 * Compares the hash functions with published values, with zlib and OpenSSL on random data, and
 * with results worked out by hand. Lengths are chosen around block and padding limits, where an
 * implementation changes its path. Data that can be fed in pieces is also split, since CRC and MD5
 * must not depend on the split, while chained Spooky hashes are seeded by the piece before. Fixed
 * random seeds make a failing case repeat on the next run.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Hashes/CRC32.h"
#include "Foundation/Hashes/FNV1aStringHash.h"
#include "Foundation/Hashes/Hash128.h"
#include "Foundation/Hashes/MD5.h"
#include "Foundation/Hashes/MurmurHash.h"
#include "Foundation/Hashes/SpookyHash.h"
#include "SpookyHashReferenceValues.h"

namespace
{
std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n)
{
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

// The high four bits come first, so byte 0x1F is written as "1f", the order used in the expected
// digests.
std::string Hex(const uint8_t* p, size_t n)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i)
    {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

// The verification value of the SMHasher suite: keys {}, {0}, {0,1}, ... {0..254} are hashed with
// seed 256 - length, the concatenated results are hashed with seed 0, and the first four bytes of
// that hash (little-endian) are the value the suite publishes for each function.
template <typename HashFn>
uint32_t SMHasherVerification(int hashBytes, HashFn hash)
{
    std::vector<uint8_t> key(256, 0);
    std::vector<uint8_t> hashes(hashBytes * 256, 0);
    for (int i = 0; i < 256; ++i)
    {
        // The byte is stored before the call, but the length passed is i, so it is first hashed in
        // the next round: round 2 hashes {0,1} with seed 254.
        key[i] = static_cast<uint8_t>(i);
        hash(key.data(), i, static_cast<uint32_t>(256 - i), &hashes[i * hashBytes]);
    }
    std::vector<uint8_t> final(hashBytes, 0);
    hash(hashes.data(), hashBytes * 256, 0u, final.data());
    // Shifting the bytes in one by one gives the little-endian reading whatever the host's byte
    // order.
    return uint32_t(final[0]) | (uint32_t(final[1]) << 8) | (uint32_t(final[2]) << 16) |
           (uint32_t(final[3]) << 24);
}
} // namespace

TEST(CRC32, PublishedCheckValues)
{
    struct Case
    {
        const char* text;
        uint32_t crc;
    } const cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    // The caller supplies the start state 0xFFFFFFFF and finishes at the end. For the empty text
    // the state is unchanged, and finishing turns it into 0.
    for (const Case& c : cases)
        EXPECT_EQ(FinishCRC32(UpdateCRC32(0xFFFFFFFFu, c.text, strlen(c.text))), c.crc) << c.text;
}

TEST(CRC32, MatchesZlibOnRandomDataAndChainsOverPieces)
{
    std::mt19937 rng(1234);
    // Lengths around the folded path's 64-byte start and 16-byte steps, and large ones.
    for (size_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 64u, 65u, 79u, 80u, 81u, 127u, 128u, 129u, 191u,
                     192u, 1000u, 4099u, 65536u, 1048579u})
    {
        const std::vector<uint8_t> data = RandomBytes(rng, n);
        // zlib starts from 0 and does the inversions at both ends itself, so its result compares
        // with the finished value and not with the raw state.
        const uint32_t expected = static_cast<uint32_t>(crc32(0L, data.data(), static_cast<uInt>(n)));
        EXPECT_EQ(ComputeCRC32(data.data(), n), expected) << n;
        // Unaligned starts give the same as zlib on the same bytes.
        if (n > 3)
        {
            EXPECT_EQ(ComputeCRC32(data.data() + 3, n - 3),
                      static_cast<uint32_t>(crc32(0L, data.data() + 3, static_cast<uInt>(n - 3))))
                << n;
        }

        // Any split point gives the same result as one call.
        const size_t split = n ? rng() % n : 0;
        // The raw state passes from one piece to the next and is finished once, after the last.
        // The split can be 0, which also tests an empty first piece.
        uint32_t crc = UpdateCRC32(0xFFFFFFFFu, data.data(), split);
        crc = UpdateCRC32(crc, data.data() + split, n - split);
        EXPECT_EQ(FinishCRC32(crc), expected) << n << " split at " << split;
    }
    // With a length of 0 the null pointer must not be read and the state must come back unchanged.
    EXPECT_EQ(UpdateCRC32(0x12345678u, nullptr, 0), 0x12345678u);
}

TEST(MD5, RFC1321TestSuite)
{
    struct Case
    {
        const char* text;
        const char* digest;
    } const cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // Padding makes the 62- and 80-character texts two blocks long; the shorter ones fit in a
    // single 64-byte block.
    for (const Case& c : cases)
    {
        uint8_t digest[16];
        ComputeMD5(c.text, static_cast<int32_t>(strlen(c.text)), digest);
        EXPECT_EQ(Hex(digest, 16), c.digest) << c.text;
    }
}

TEST(MD5, MatchesOpenSSLForAnyPieceSizes)
{
    std::mt19937 rng(99);
    // MD5 padding adds at least 9 bytes, so 55 bytes just fill one block (55 + 9 = 64) and 56 need
    // a second. 119 and 120 are the same limit for two blocks.
    for (size_t n : {0u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 10007u})
    {
        const std::vector<uint8_t> data = RandomBytes(rng, n);
        uint8_t expected[16];
        EVP_Digest(data.data(), n, expected, nullptr, EVP_md5(), nullptr);

        // These sizes append byte by byte, just under, exactly at and just over a block, and with
        // 100000 the whole input at once.
        for (size_t piece : {1u, 63u, 64u, 65u, 100000u})
        {
            MD5Hasher hasher;
            hasher.Begin();
            // The last piece is cut to what is left: 65 bytes in pieces of 64 are appended as 64
            // and then 1.
            for (size_t at = 0; at < n; at += piece)
                hasher.Append(data.data() + at, static_cast<int32_t>(std::min(piece, n - at)));
            hasher.Append(data.data(), -5); // a negative count adds nothing
            hasher.Append(data.data(), 0);
            uint8_t digest[16];
            hasher.Finish(digest);
            EXPECT_EQ(Hex(digest, 16), Hex(expected, 16)) << n << " in pieces of " << piece;
        }
    }
}

TEST(MurmurHash, SMHasherVerificationValues)
{
    // The first argument must equal the number of bytes the lambda writes, because it sets the
    // spacing of the results in the shared buffer.
    EXPECT_EQ(SMHasherVerification(8,
                                   [](const void* key, int len, uint32_t seed, uint8_t* out) {
                                       const uint64_t h = MurmurHash64A(key, len, seed);
                                       memcpy(out, &h, 8);
                                   }),
              0x1F0D3804u);
    EXPECT_EQ(SMHasherVerification(4,
                                   [](const void* key, int len, uint32_t seed, uint8_t* out) {
                                       const uint32_t h = MurmurHash2A(key, len, seed);
                                       memcpy(out, &h, 4);
                                   }),
              0x7FBD4396u);
    EXPECT_EQ(SMHasherVerification(16,
                                   [](const void* key, int len, uint32_t seed, uint8_t* out) {
                                       uint64_t h[2];
                                       MurmurHash3_x64_128(key, len, seed, h);
                                       memcpy(out, h, 16);
                                   }),
              0x6384BA69u);
}

TEST(MurmurHash, ReadsOnlyTheGivenBytesAtAnyAlignment)
{
    // Every tail length from 0 to 40, from an odd address, with a poisoned byte after the end.
    std::mt19937 rng(7);
    // Room enough for the offset of 1, up to 40 data bytes and the poison byte at index 41.
    std::vector<uint8_t> storage(64);
    for (int len = 0; len <= 40; ++len)
    {
        const std::vector<uint8_t> data = RandomBytes(rng, len);
        std::copy(data.begin(), data.end(), storage.begin() + 1);
        for (int poison : {0x00, 0xFF})
        {
            storage[1 + len] = static_cast<uint8_t>(poison);
            // The data vector holds the same bytes without the added offset. If the function read
            // past the end, the two poison values could not both give the matching hash, short of
            // a collision.
            EXPECT_EQ(MurmurHash64A(storage.data() + 1, len, kCollisionCacheMurmurSeed),
                      MurmurHash64A(data.data(), len, kCollisionCacheMurmurSeed));
            EXPECT_EQ(MurmurHash2A(storage.data() + 1, len, kShaderPropertySheetMurmurSeed),
                      MurmurHash2A(data.data(), len, kShaderPropertySheetMurmurSeed));
            uint64_t a[2], b[2];
            MurmurHash3_x64_128(storage.data() + 1, len, kD3D12CacheMurmurSeed, a);
            MurmurHash3_x64_128(data.data(), len, kD3D12CacheMurmurSeed, b);
            EXPECT_EQ(a[0], b[0]);
            EXPECT_EQ(a[1], b[1]);
        }
    }
}

TEST(SpookyHash, PublishedSelfTestValuesOfTheShortAndBlockPaths)
{
    uint8_t message[512];
    for (int i = 0; i < 512; ++i)
        message[i] = static_cast<uint8_t>(i + 128);
    // The message length is the index into the reference table, which holds the low 32 bits of the
    // first result word. Both seeds are set to 0 again for each length, as the call overwrites
    // them with its result.
    for (size_t len = 0; len < 512; ++len)
    {
        uint64_t h1 = 0, h2 = 0;
        SpookyHash::Hash128(message, len, &h1, &h2);
        EXPECT_EQ(static_cast<uint32_t>(h1), kSpookyV2ReferenceValues[len]) << len;
    }
    uint64_t h1 = 0, h2 = 0;
    SpookyHash::Hash128(message, 512, &h1, &h2);
    EXPECT_EQ(static_cast<uint32_t>(h1), kSpookyV2ReferenceWholeMessage);
}

TEST(SpookyHash, ChainedPiecesSeedEachOtherAndLengthsPickTheirPath)
{
    uint8_t data[400];
    for (int i = 0; i < 400; ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    // 191 bytes take the short path, 192 the block path.
    for (size_t len : {191u, 192u})
    {
        // The two words are seeds on entry and the hash on return, so both calls need their own
        // copy with the same start values.
        uint64_t viaHash[2] = {3, 4}, viaShort[2] = {3, 4};
        SpookyHash::Hash128(data, len, &viaHash[0], &viaHash[1]);
        SpookyHash::Short(data, len, &viaShort[0], &viaShort[1]);
        if (len < SpookyHash::kBufferSize)
            EXPECT_EQ(viaHash[0], viaShort[0]);
        else
            EXPECT_NE(viaHash[0], viaShort[0]);
    }

    // A new Hash128 starts from zero words, as a and b do below. The 10-byte piece takes the short
    // path and its result seeds the 300-byte piece, which takes the block path.
    Hash128 chained;
    chained.Append(data, 10);
    chained.Append(data + 10, 300);
    uint64_t a = 0, b = 0;
    SpookyHash::Hash128(data, 10, &a, &b);
    SpookyHash::Hash128(data + 10, 300, &a, &b);
    EXPECT_EQ(chained, Hash128(a, b));
    chained.Reset();
    EXPECT_FALSE(chained.IsValid());
}

TEST(FNV1aStringHash, PublishedFNV1aFollowedByTheMix)
{
    // Repeats the function's closing steps, so that the published FNV-1a values can serve as
    // input. The multiplications equal shift-and-add steps: times 0x2001 is h + (h << 13), times 9
    // is h + (h << 3) and times 0x21 is h + (h << 5).
    auto mix = [](uint32_t h) {
        h *= 0x2001u;
        h ^= h >> 7;
        h *= 9u;
        h ^= h >> 17;
        h *= 0x21u;
        return h;
    };
    // FNV-1a 32-bit values from the algorithm's published test vectors.
    EXPECT_EQ(FNV1aStringHash(""), mix(0x811c9dc5u));
    EXPECT_EQ(FNV1aStringHash("a"), mix(0xe40c292cu));
    EXPECT_EQ(FNV1aStringHash("foobar"), mix(0xbf9cf968u));

    // A byte of 0x80 or above is sign-extended before the XOR.
    const uint32_t signExtended = (0x811c9dc5u ^ 0xFFFFFFE9u) * 0x01000193u;
    const uint32_t zeroExtended = (0x811c9dc5u ^ 0x000000E9u) * 0x01000193u;
    EXPECT_EQ(FNV1aStringHash("\xE9"), mix(signExtended));
    EXPECT_NE(FNV1aStringHash("\xE9"), mix(zeroExtended));
}

TEST(Hash128, TextForms)
{
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(Hash128ToString(bytes), "000102030405060708090a0b0c0d0e0f");
    // Words are written lowest byte first, so 0x01020304 becomes "04030201".
    EXPECT_EQ(Hash128WordsToString(0x01020304u, 0, 0, 0), "04030201000000000000000000000000");

    // The first 64-bit word supplies the first 16 digits, again from its lowest byte: 0x...0201
    // begins the text with "0102".
    Hash128 h(0x0807060504030201ull, 0xf0debc9a78563412ull);
    EXPECT_EQ(Hash128ToString(h), "0102030405060708123456789abcdef0");
    EXPECT_EQ(StringToHash128(Hash128ToString(h).c_str()), h);
}

TEST(Hash128, ParsingCountsPairsAndIgnoresTheRest)
{
    struct Case
    {
        std::string text;
        std::string expected;
    } const cases[] = {
        {"0102030405060708090a0b0c0d0e0F", "0102030405060708090a0b0c0d0e0f00"}, // 31 characters
        {"0102030405060708090A0B0C0D0E0F10ffffffff", "0102030405060708090a0b0c0d0e0f10"},
        {"zz", "00000000000000000000000000000000"},
        {"1z", "10000000000000000000000000000000"},
        {"", "00000000000000000000000000000000"},
    };
    // Fifteen pairs fill fifteen bytes and leave the last at 00; digits after the 32nd are
    // dropped. A character that is not a hex digit counts as 0 in its place, so "1z" gives the
    // byte 10.
    for (const Case& c : cases)
        EXPECT_EQ(Hash128ToString(StringToHash128(c.text.c_str())), c.expected.c_str()) << c.text;
}
