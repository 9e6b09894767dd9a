// The upload ring: power-of-two capacity, contiguous blocks, the restart at 0 when the end is too
// small, refusals while full, and release in allocation order across the restart.
#include "Textures/AsyncUploadRingBuffer.h"

#include <gtest/gtest.h>

#include <deque>

TEST(AsyncUploadRingBuffer, CapacityIsTheNextPowerOfTwo)
{
    EXPECT_EQ(1024u, AsyncUploadRingBuffer(1000).GetCapacity());
    EXPECT_EQ(1024u, AsyncUploadRingBuffer(1024).GetCapacity());
    EXPECT_EQ(2048u, AsyncUploadRingBuffer(1025).GetCapacity());
}

TEST(AsyncUploadRingBuffer, BlocksRestartAtZeroAndAreReleasedInOrder)
{
    AsyncUploadRingBuffer ring(1024);
    const uint8_t* base = ring.GetData();
    struct Step
    {
        char op;        // 'a' allocate, 'r' release the oldest
        uint32_t size;  // allocate: bytes
        int expected;   // allocate: offset, or -1 when refused
    };
    const Step steps[] = {
        {'a', 400, 0},    {'a', 400, 400},  {'a', 300, -1},  // 224 bytes left at the end, nothing before the read offset
        {'r', 0, 0},                                          // read offset 400
        {'a', 300, 0},                                        // restarts at 0 (end saved at 800)
        {'a', 100, -1},                                       // 300..399 would touch the read offset
        {'a', 99, 300},                                       // one byte stays free
        {'r', 0, 0},                                          // the block at 400: the read side reaches the end, jumps to 0
        {'a', 500, 399},                                      // after the wrap: the end of the ring again
        {'r', 0, 0},  {'r', 0, 0},  {'r', 0, 0},              // 0..299, 300..398, 399..898
        {'a', 1024, 0},                                       // empty: the whole ring
        {'r', 0, 0},
        {'a', 1025, -1},                                      // never fits
    };
    std::deque<uint32_t> held;
    int index = 0;
    for (const Step& s : steps)
    {
        SCOPED_TRACE(index++);
        if (s.op == 'r')
        {
            ASSERT_FALSE(held.empty());
            ring.Release(held.front());
            held.pop_front();
            continue;
        }
        uint8_t* block = ring.Allocate(s.size);
        if (s.expected < 0)
        {
            EXPECT_EQ(nullptr, block);
            continue;
        }
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(s.expected, int(block - base));
        held.push_back(s.size);
    }
    EXPECT_TRUE(held.empty());
    EXPECT_TRUE(ring.IsEmpty());
}
