/*
 * Checks the fixed-size block pool through its public calls: how it rounds sizes, carves bubbles
 * into blocks, reuses released blocks, grows and refuses requests. Most tests build a pool on the
 * stack and compare returned pointers and counters after each step, so the order of calls matters
 * within a test. The last one works on the process-wide list of static pools instead and has to
 * leave that list usable.
 */
#include "Foundation/Containers/MemoryPool.h"
#include "Foundation/Tests/OutputCapture.h"

#include <gtest/gtest.h>
#include <type_traits>
#include <vector>

TEST(MemoryPool, SizesFollowTheirRules)
{
    // The first two fields are what the constructor is given, the other three what the pool must
    // report. Block sizes round up to a multiple of 8 and bubble sizes to a multiple of 4096; the
    // count drops the remainder. So 100 becomes 104, a bubble of 1 becomes 4096, and 4096 / 104
    // gives 39 blocks.
    struct Case { int block; int bubble; uint32_t blockSize; uint32_t bubbleSize; uint32_t perBubble; };
    const Case cases[] = {
        { 4, 4096, 8, 4096, 512 },
        { 32, 5000, 32, 8192, 256 },
        { 24, 4096, 24, 4096, 170 },
        { 100, 1, 104, 4096, 39 },
        { 4012, 8192, 4016, 8192, 2 },
    };
    for (const Case& c : cases)
    {
        MemoryPool pool(false, "test", c.block, c.bubble, kMemPoolAlloc);
        EXPECT_EQ(c.blockSize, pool.GetBlockSize());
        EXPECT_EQ(c.bubbleSize, pool.GetBubbleSize());
        EXPECT_EQ(c.perBubble, pool.GetBlocksPerBubble());
        EXPECT_EQ(0u, pool.GetAllocatedBytes());
    }
    static_assert(!std::is_copy_constructible<MemoryPool>::value, "pools share no bubbles");
    static_assert(!std::is_copy_assignable<MemoryPool>::value, "pools share no bubbles");
}

// A block size that is not a multiple of the free-list link still hands out aligned blocks (a
// misaligned link is undefined behaviour, and the caller's data would be misaligned too).
TEST(MemoryPool, BlocksOfAnOddSizeStayAligned)
{
    for (int size : {12, 100, 4012})
    {
        MemoryPool pool(false, "test", size, 16384, kMemPoolAlloc);
        std::vector<void*> blocks;
        // One block more than a bubble holds, so the first block of a second bubble is checked for
        // alignment too.
        for (uint32_t i = 0; i < pool.GetBlocksPerBubble() + 1; ++i)
        {
            void* block = pool.Allocate(size_t(size));
            ASSERT_NE(nullptr, block);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 8) << "size " << size << " block " << i;
            blocks.push_back(block);
        }
        for (void* block : blocks)
            pool.Deallocate(block);
    }
}

TEST(MemoryPool, BlocksComeInAddressOrderAndLastReleasedFirst)
{
    // 5000 rounds up to 8192, which is exactly 256 blocks of 32 bytes.
    MemoryPool pool(false, "test", 32, 5000, kMemPoolAlloc);
    std::vector<char*> blocks;
    for (int i = 0; i < 256; ++i)
        blocks.push_back(static_cast<char*>(pool.Allocate()));
    EXPECT_EQ(1u, pool.GetBubbleCount());
    for (int i = 1; i < 256; ++i)
        ASSERT_EQ(blocks[0] + i * 32, blocks[i]);
    EXPECT_EQ(256u * 32u, pool.GetAllocatedBytes());

    // The 257th block opens a second bubble.
    void* extra = pool.Allocate(16);
    EXPECT_EQ(2u, pool.GetBubbleCount());
    pool.Deallocate(blocks[5]);
    pool.Deallocate(blocks[9]);
    // Block 9 was released last, so it comes back first, ahead of the unused blocks in the second
    // bubble.
    EXPECT_EQ(blocks[9], pool.Allocate());
    EXPECT_EQ(blocks[5], pool.Allocate());
    pool.Deallocate(extra);
    pool.Deallocate(nullptr);

    // All 256 blocks are still handed out here; their pointers are dead afterwards.
    pool.DeallocateAll();
    EXPECT_EQ(0u, pool.GetBubbleCount());
    EXPECT_EQ(0u, pool.GetAllocatedBytes());
}

TEST(MemoryPool, PreallocateAndAutomaticAllocation)
{
    MemoryPool pool(false, "test", 64, 4096, kMemPoolAlloc);
    pool.SetAllocateMemoryAutomatically(false);
    EXPECT_EQ(nullptr, pool.Allocate());
    EXPECT_EQ(0u, pool.GetBubbleCount());

    // Asking for 0 bytes still adds one bubble, and 4096 adds two, which makes three bubbles of 64
    // blocks.
    pool.PreallocateMemory(0);
    EXPECT_EQ(1u, pool.GetBubbleCount());
    pool.PreallocateMemory(4096);
    EXPECT_EQ(3u, pool.GetBubbleCount());
    for (int i = 0; i < 3 * 64; ++i)
        ASSERT_NE(nullptr, pool.Allocate());
    // Still not automatic after preallocating.
    EXPECT_EQ(nullptr, pool.Allocate());

    // Reset keeps the three bubbles counted but offers none of their blocks again, so the next
    // successful allocation opens a fourth.
    pool.Reset();
    EXPECT_EQ(nullptr, pool.Allocate());
    pool.SetAllocateMemoryAutomatically(true);
    EXPECT_NE(nullptr, pool.Allocate());
    EXPECT_EQ(4u, pool.GetBubbleCount());
}

TEST(MemoryPool, RequestLargerThanABlockIsRefused)
{
    MemoryPool pool(false, "test", 16, 4096, kMemPoolAlloc);
    OutputCapture capture;
    void* p = pool.Allocate(17);
    // Stopped before the checks, so that their own failure messages reach the real output.
    std::string out = capture.Stop();
    EXPECT_EQ(nullptr, p);
    EXPECT_NE(std::string::npos, out.find("requested larger amount than block size! requested: 17, blocksize: 16")) << out;
}

TEST(MemoryPool, StaticPoolsAreDestroyedTogether)
{
    MemoryPool::StaticInitialize();
    MemoryPool* pool = QORVA_NEW(MemoryPool, kMemPoolAlloc)(false, "static", 32, 4096, kMemPoolAlloc);
    ASSERT_NE(nullptr, pool->Allocate());
    MemoryPool::RegisterStaticMemoryPool(pool);
    MemoryPool::StaticDestroy();
    // A second destroy finds no list and does nothing.
    MemoryPool::StaticDestroy();
    // Sets the list up again for whatever runs later in this process.
    MemoryPool::StaticInitialize();
}
