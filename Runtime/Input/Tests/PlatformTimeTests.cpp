/*
 * Checks that the platform clock reads under half a second at first, never steps back over 1000
 * reads, and advances at least 19 ms across a 20 ms sleep.
 */
#include "Input/PlatformTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(PlatformTime, StartsNearZeroAndNeverDecreases)
{
    double first = GetPlatformTimeSeconds();
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 0.5);
    double previous = first;
    for (int i = 0; i < 1000; ++i)
    {
        double now = GetPlatformTimeSeconds();
        ASSERT_GE(now, previous);
        previous = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(GetPlatformTimeSeconds() - first, 0.019);
}
