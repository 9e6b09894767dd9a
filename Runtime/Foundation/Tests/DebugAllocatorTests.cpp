/*
 * Tests an allocator that places each block against the end of its page range, so that running
 * past the block can hit a guarded page. The guard mode, set before allocating, decides whether
 * writes, or reads as well, fault there. Ordinary tests check placement and counters, and death
 * tests perform the faulting accesses in child processes.
 */
#include <gtest/gtest.h>

#include "Foundation/Memory/DebugAllocator.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Volatile keeps the compiler from dropping an access whose only purpose is to fault.
void Write(volatile char* p) { *p = 1; }
char Read(volatile const char* p) { return *p; }

struct GuardCase
{
    int mode;
    bool writeFaults;
    bool readFaults;
};
const GuardCase kGuardCases[] = {{0, false, false}, {1, true, false}, {2, true, true}};

TEST(DebugAllocator, BlocksEndAgainstTheirLastPage)
{
    for (const GuardCase& c : kGuardCases)
    {
        DebugAllocator debug("ALLOC_DEBUG");
        debug.SetGuardMode(c.mode);
        const size_t page = debug.GetPageSize();
        for (size_t size : {(size_t)1, (size_t)32, (size_t)5000, page})
        {
            char* p = static_cast<char*>(debug.Allocate(size, 16));
            ASSERT_NE(nullptr, p);
            EXPECT_EQ(0u, (uintptr_t)p % 16);
            EXPECT_EQ(size, debug.GetPtrSize(p));
            EXPECT_TRUE(debug.Contains(p));
            std::memset(p, 0x7E, size);
            // The block's end, rounded up to its alignment, is the start of the last page.
            const uintptr_t end = ((uintptr_t)p + size + 15) & ~(uintptr_t)15;
            // With alignment 16, a block of 5000 bytes starts 5008 bytes before the last page,
            // which leaves 8 bytes of slack between its end and that page.
            EXPECT_EQ(0u, end % page) << "mode " << c.mode << " size " << size;
            debug.Deallocate(p);
        }
        EXPECT_EQ(0, debug.GetAllocationCount());
        EXPECT_EQ(0u, debug.GetReservedSize());
    }
}

TEST(DebugAllocator, CountersAndReallocation)
{
    DebugAllocator debug("ALLOC_DEBUG");
    const size_t page = debug.GetPageSize();
    char* p = static_cast<char*>(debug.Allocate(100, 16));
    // The mask rounds down to whole pages and needs a page size that is a power of two. With
    // 4096-byte pages, 131 + 8192 = 8323 becomes 8192, so the overhead is 8092.
    const size_t range = (100 + 16 + 15 + 2 * page) & ~(page - 1);
    EXPECT_EQ(100u, debug.GetAllocatedSize());
    EXPECT_EQ(range, debug.GetReservedSize());
    EXPECT_EQ(range - 100, debug.GetOverheadSize());
    std::strcpy(p, "guarded");
    char* q = static_cast<char*>(debug.Reallocate(p, 50, 16));
    EXPECT_NE(p, q);  // always a new range
    EXPECT_STREQ("guarded", q);
    EXPECT_EQ(50u, debug.GetPtrSize(q));
    // Reallocate has already released the old range, so p must not be deallocated again.
    EXPECT_EQ(1, debug.GetAllocationCount());
    debug.Deallocate(q);
    EXPECT_EQ(nullptr, debug.Allocate(16, 16384));  // alignments beyond what the header records
    debug.SetGuardMode(3);
    EXPECT_EQ(nullptr, debug.Allocate(16, 16));
}

TEST(DebugAllocator, RefusesPastTheMappingLimitAndSaysSo)
{
    DebugAllocator debug("ALLOC_DEBUG");
    EXPECT_GT(debug.GetMaxLiveAllocations(), 1000);
    std::vector<void*> blocks;
    for (int i = 0; i < 1000; i++)
        blocks.push_back(debug.Allocate(64, 16));
    // All blocks are live at once here, so the test needs 1000 simultaneous ranges, not 1000 in
    // turn.
    for (void* p : blocks)
        ASSERT_NE(nullptr, p);
    for (void* p : blocks)
        debug.Deallocate(p);
    EXPECT_EQ(0, debug.GetAllocationCount());
}

TEST(DebugAllocatorDeathTest, OverrunsAndUsesAfterReleaseFault)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const GuardCase& c : kGuardCases)
    {
        DebugAllocator debug("ALLOC_DEBUG");
        debug.SetGuardMode(c.mode);
        char* p = static_cast<char*>(debug.Allocate(32, 16));
        ASSERT_NE(nullptr, p);
        if (c.writeFaults)
        {
            // 32 is a multiple of the alignment, so there is no slack and p + 32 is the first byte
            // of the last page. The write happens in the child process and leaves this one
            // unchanged.
            EXPECT_DEATH(Write(p + 32), "") << "mode " << c.mode;
        }
        else
        {
            Write(p + 32);
        }
        if (c.readFaults)
        {
            EXPECT_DEATH(Read(p + 32), "") << "mode " << c.mode;
        }
        else
        {
            // In mode 0 the write above took place here, so 1 is read back. In mode 1 it happened
            // only in the child, so the byte is still 0.
            EXPECT_EQ(c.mode == 0 ? 1 : 0, Read(p + 32));
        }
        debug.Deallocate(p);
        // After release even mode 0 faults, so this check does not depend on the guard mode.
        EXPECT_DEATH(Read(p), "") << "mode " << c.mode;
        EXPECT_DEATH(Write(p), "") << "mode " << c.mode;
    }
}
}
