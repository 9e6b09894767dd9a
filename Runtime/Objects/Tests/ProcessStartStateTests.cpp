// State left by static initialisation.

#include "Objects/Startup/ProcessStartState.h"

#include "Foundation/Threads/Thread.h"

#include <gtest/gtest.h>

#include <ctime>

namespace
{
TEST(ProcessStartState, TheScriptingRandomGeneratorIsSeededFromTheTime)
{
    Rand r;
    // Each state word is the previous one times 1812433253 plus 1, modulo 2^32. Seed 0 thus gives
    // 0, 1, 1812433254 and 1900727103.
    SeedScriptingRand(r, 0);
    RandState s = r.GetState();
    EXPECT_EQ(s.x, 0u);
    EXPECT_EQ(s.y, 1u);
    EXPECT_EQ(s.z, 1812433254u);
    EXPECT_EQ(s.w, 1900727103u);

    // Only the low 32 bits of the time count; the same second gives the same sequence.
    Rand a, b;
    SeedScriptingRand(a, 0x100000000ull + 1234);
    SeedScriptingRand(b, 1234);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(a.Get(), b.Get());

    const uint32_t now = (uint32_t)std::time(nullptr);
    const uint32_t seed = GetScriptingRand().GetSeed();
    EXPECT_LE(seed, now);
    // The seed was taken at start-up, so it may lie somewhat in the past; the window lets the
    // process run for up to an hour before this test.
    EXPECT_GT(seed, now - 3600u) << "seeded when the process started";
}

TEST(ProcessStartState, MainThreadAndProcessorFlagsAreRecorded)
{
    // Holds when the tests run on the thread that performed static initialisation.
    EXPECT_TRUE(Thread::mainThreadId == Thread::GetCurrentThreadID());
#if defined(__x86_64__)
    EXPECT_NE(GetProcessorFeatureFlags().edx & (1u << 26), 0u) << "every x86-64 processor has SSE2";
#endif
}
}  // namespace
