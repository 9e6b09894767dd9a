/*
 * Pins the random generator to exact values: its raw sequence, the way a seed fills the four state
 * words, the 64-bit variant, and the conversions to float and byte. Several tests run two
 * generators side by side from equal states, so any difference in how far a call advances the
 * state shows up as a mismatch.
 */
#include "Foundation/Random/Rand.h"

#include <gtest/gtest.h>

// Marsaglia, "Xorshift RNGs" (2003): xor128 from x=123456789, y=362436069, z=521288629, w=88675123.
TEST(Rand, ReproducesMarsagliasXorshift128Sequence)
{
    Rand r;
    r.SetState(RandState{ 123456789u, 362436069u, 521288629u, 88675123u });
    const uint32_t expected[] = { 3701687786u, 458299110u, 2500872618u, 3633119408u, 516391518u };
    for (uint32_t v : expected)
        EXPECT_EQ(v, r.Get());
}

TEST(Rand, SeedFillsStateWithTheMultiplierChain)
{
    // The seed is the first word, and each further word is the previous one × 1812433253 + 1,
    // modulo 2^32. From seed 0 this gives 0, then 1, then 0x6C078966.
    struct Case { uint32_t seed; RandState state; };
    const Case cases[] = {
        { 0u, { 0u, 1u, 0x6C078966u, 0x714ACB3Fu } },
        // 1 * 0x6C078965 + 1 = 0x6C078966, then the same chain one step further.
        { 1u, { 1u, 0x6C078966u, 0x6C078966u * 1812433253u + 1u, (0x6C078966u * 1812433253u + 1u) * 1812433253u + 1u } },
    };
    for (const Case& c : cases)
    {
        Rand r(c.seed);
        RandState s = r.GetState();
        EXPECT_EQ(c.state.x, s.x);
        EXPECT_EQ(c.state.y, s.y);
        EXPECT_EQ(c.state.z, s.z);
        EXPECT_EQ(c.state.w, s.w);
        EXPECT_EQ(c.seed, r.GetSeed());
    }
}

TEST(Rand, DefaultEqualsSeedZeroAndSavedStateReplays)
{
    Rand a, b(0), c(77);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.Get(), b.Get());

    Rand d(77);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(c.Get(), d.Get());
    // Copied before the five draws below, so that d can repeat exactly those values from it.
    RandState saved = c.GetState();
    uint32_t next[5];
    for (uint32_t& v : next)
        v = c.Get();
    d.SetState(saved);
    for (uint32_t v : next)
        EXPECT_EQ(v, d.Get());
}

TEST(Rand, Get64ScramblesTheNextWord)
{
    // Get64 advances the state exactly like Get and multiplies the xorshifted word.
    Rand a(12345), b(12345);
    for (int i = 0; i < 20; ++i)
    {
        // The word is widened to 64 bits before the shifts; in 32 bits the shift left by 25 would
        // lose its upper bits.
        uint64_t w = b.Get();
        uint64_t v = w ^ (w >> 12);
        v ^= v << 25;
        v ^= v >> 27;
        ASSERT_EQ(v * 0x2545F4914F6CDD1Dull, a.Get64());
    }
}

TEST(Rand, FloatAndByteConversions)
{
    struct FloatCase { uint32_t v; float expected; };
    // Only the low 23 bits count, divided by 0x7FFFFF, so 1.0 can be reached and 0x800000 gives 0.
    const FloatCase floats[] = {
        { 0x7FFFFFu, 1.0f }, { 0x800000u, 0.0f }, { 0u, 0.0f }, { 0xFFFFFFFFu, 1.0f },
    };
    for (const FloatCase& c : floats)
        EXPECT_EQ(c.expected, Rand::GetFloatFromInt(c.v)) << std::hex << c.v;
    // Half of the range lands near one half.
    EXPECT_NEAR(0.5f, Rand::GetFloatFromInt(0x400000u), 1e-6f);

    struct ByteCase { uint32_t v; uint8_t expected; };
    // The byte is taken from bits 15 to 22: 0x007F8000 >> 15 = 255, while 0xFF807FFF has all eight
    // of those bits clear.
    const ByteCase bytes[] = { { 0x007F8000u, 255 }, { 0x00008000u, 1 }, { 0xFF807FFFu, 0 } };
    for (const ByteCase& c : bytes)
        EXPECT_EQ(c.expected, Rand::GetByteFromInt(c.v)) << std::hex << c.v;

    Rand r(3);
    for (int i = 0; i < 1000; ++i)
    {
        float f = r.GetSignedFloat();
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 1.0f);
    }
}
