// The high-level layer's scene-id counter (NetworkTransport.AddSceneId and GetNextSceneId).

#include <climits>
#include <cstdint>
#include <gtest/gtest.h>

extern "C" {
void NetworkTransport_AddSceneId(int32_t id);
int32_t NetworkTransport_GetNextSceneId();
}

// The counter only rises, to one past a larger id, and stops at the int maximum instead of
// overflowing (a script's AddSceneId(int.MaxValue) overflowed it).
TEST(QNetSceneIds, TheCounterRisesPastLargerIdsAndStopsAtTheIntMaximum)
{
    const int32_t start = NetworkTransport_GetNextSceneId();
    NetworkTransport_AddSceneId(start - 5);
    NetworkTransport_AddSceneId(INT_MIN);
    EXPECT_EQ(NetworkTransport_GetNextSceneId(), start + 1);
    NetworkTransport_AddSceneId(start + 10);
    EXPECT_EQ(NetworkTransport_GetNextSceneId(), start + 11);
    NetworkTransport_AddSceneId(INT_MAX - 2);
    const int32_t expected[] = {INT_MAX - 1, INT_MAX, INT_MAX, INT_MAX};
    for (int32_t id : expected)
        EXPECT_EQ(NetworkTransport_GetNextSceneId(), id);
    NetworkTransport_AddSceneId(INT_MAX);
    EXPECT_EQ(NetworkTransport_GetNextSceneId(), INT_MAX);
}
