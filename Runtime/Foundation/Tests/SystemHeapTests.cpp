/*
 * Checks how the system heap keeps large released blocks for later requests: which requests a kept
 * block serves, how many are kept, and what gives them back. Kept blocks outlive a single test, so
 * the fixture empties them before and after. The tests allocate, release and then compare
 * SystemHeapGetKeptBytes with bounds, which leave room for a kept block being larger than the
 * request that made it.
 */
#include <gtest/gtest.h>

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Memory/SystemHeap.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
const size_t kSystemHeapMiB = size_t(1) << 20;

bool RefuseEverySystemRequest(size_t) { return true; }

class SystemHeapKeptBlocks : public ::testing::Test
{
protected:
    void SetUp() override
    {
#if QORVA_MEMORY_ON_SYSTEM_HEAP
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so nothing is
        // checked where no block is kept.
        GTEST_SKIP() << "sanitizer builds keep no released block";
#endif
        SystemHeapReleaseKeptBlocks();
    }
    void TearDown() override { SystemHeapReleaseKeptBlocks(); }
};
}

TEST_F(SystemHeapKeptBlocks, AReleasedLargeBlockServesTheNextRequestOfASimilarSize)
{
    void* block = SystemHeapAllocateAligned(4 * kSystemHeapMiB, 16);
    ASSERT_NE(nullptr, block);
    std::memset(block, 0x5a, 4 * kSystemHeapMiB);
    SystemHeapFreeAligned(block);
    EXPECT_GE(SystemHeapGetKeptBytes(), 4 * kSystemHeapMiB);

    // Less than half of the kept block: a block of its own, the kept one stays.
    void* small = SystemHeapAllocateAligned(kSystemHeapMiB, 16);
    EXPECT_NE(block, small);
    EXPECT_GE(SystemHeapGetKeptBytes(), 4 * kSystemHeapMiB);

    // Three quarters of it: the kept block comes back, whole and writable.
    void* again = SystemHeapAllocateAligned(3 * kSystemHeapMiB, 16);
    EXPECT_EQ(block, again);
    // The whole 4 MiB block leaves the count, though just 3 MiB were asked for.
    EXPECT_EQ(0u, SystemHeapGetKeptBytes());
    std::memset(again, 0x33, 3 * kSystemHeapMiB);

    // More than it holds: never served from it.
    SystemHeapFreeAligned(again);
    void* larger = SystemHeapAllocateAligned(5 * kSystemHeapMiB, 16);
    EXPECT_NE(block, larger);
    EXPECT_GE(SystemHeapGetKeptBytes(), 4 * kSystemHeapMiB);
    SystemHeapFreeAligned(larger);
    SystemHeapFreeAligned(small);
}

TEST_F(SystemHeapKeptBlocks, SmallBlocksAreNotKeptAndAtMostTheSlotCountOfLargeOnesAre)
{
    SystemHeapFreeAligned(SystemHeapAllocateAligned(64 * 1024, 16));
    EXPECT_EQ(0u, SystemHeapGetKeptBytes());

    const size_t slots = kSystemHeapKeptBlockSlots;
    // All blocks are live before the first release; releasing inside this loop would let the next
    // request take the same block back, and the slots would not fill.
    std::vector<void*> blocks;
    for (size_t i = 0; i < slots + 2; i++)
        blocks.push_back(SystemHeapAllocateAligned(2 * kSystemHeapMiB, 16));
    for (void* block : blocks)
        SystemHeapFreeAligned(block);
    const size_t kept = SystemHeapGetKeptBytes();
    EXPECT_GE(kept, slots * 2 * kSystemHeapMiB);
    EXPECT_LT(kept, (slots + 1) * 2 * kSystemHeapMiB);

    // The newest releases are the ones kept.
    void* taken = SystemHeapAllocateAligned(2 * kSystemHeapMiB, 16);
    EXPECT_TRUE(std::find(blocks.begin() + 2, blocks.end(), taken) != blocks.end());
    EXPECT_TRUE(taken != blocks[0] && taken != blocks[1]);
    SystemHeapFreeAligned(taken);

    SystemHeapReleaseKeptBlocks();
    EXPECT_EQ(0u, SystemHeapGetKeptBytes());
}

TEST_F(SystemHeapKeptBlocks, ARefusingSystemRefusesEvenWithAKeptBlock)
{
    SystemHeapFreeAligned(SystemHeapAllocateAligned(2 * kSystemHeapMiB, 16));
    // Without a kept block the null below would prove nothing: the refusal must win over a block
    // that could have served the request.
    ASSERT_GT(SystemHeapGetKeptBytes(), 0u);
    SetSystemHeapRefusalHook(RefuseEverySystemRequest);
    void* refused = SystemHeapAllocateAligned(2 * kSystemHeapMiB, 16);
    // The hook stays set until it is replaced, so it goes back to null before the checks and later
    // allocations are not refused.
    SetSystemHeapRefusalHook(nullptr);
    EXPECT_EQ(nullptr, refused);
    EXPECT_GT(SystemHeapGetKeptBytes(), 0u);
}

TEST_F(SystemHeapKeptBlocks, TheMemoryManagersFrameMaintenanceGivesKeptBlocksBack)
{
    SystemHeapFreeAligned(SystemHeapAllocateAligned(2 * kSystemHeapMiB, 16));
    ASSERT_GT(SystemHeapGetKeptBytes(), 0u);
    GetMemoryManager().FrameMaintenance(false);
    EXPECT_EQ(0u, SystemHeapGetKeptBytes());
}
