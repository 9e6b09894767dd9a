/*
 * Checks the temporary stack, TempStackAllocator, and the TLSAllocator that gives a thread its
 * own. An allocation goes on top of one block behind a header; when the room is too small it goes
 * to the allocator of kMemTempOverflow, and FrameMaintenance later enlarges the empty block by the
 * recorded peak. Releases may come in any order, but space returns when the top is released. The
 * TLS tests use a second instance and a thread that was given no stack.
 */
#include <gtest/gtest.h>

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Memory/TLSAllocator.h"
#include "Foundation/Memory/TempStackAllocator.h"
#include "LogEntryRecorder.h"

#include <cstring>
#include <new>
#include <string>
#include <thread>

namespace
{
const size_t kMiB = 1024 * 1024;

TEST(TempStackAllocator, AllocationsAreStackedBehindTheirHeaders)
{
    TempStackAllocator stack(kMiB, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    char* block = stack.GetBlock();
    char* first = static_cast<char*>(stack.Allocate(100, 16));
    char* second = static_cast<char*>(stack.Allocate(100, 16));
    EXPECT_EQ(block + 16, first);
    // The first allocation ends at 16 + 100 = 116; a 16-byte header takes that to 132, and the
    // next multiple of 16 is 144.
    EXPECT_EQ(block + 144, second);
    EXPECT_EQ(100u, stack.GetPtrSize(second));
    EXPECT_EQ(200u, stack.GetAllocatedSize());
    // Two headers of 16 bytes; the 12 bytes lost to alignment before the second are in neither
    // counter.
    EXPECT_EQ(32u, stack.GetOverheadSize());
    EXPECT_EQ(kMiB, stack.GetReservedSize());
    EXPECT_EQ(2, stack.GetAllocationCount());

    stack.Deallocate(first);  // not the top: only marked
    EXPECT_EQ(second, stack.GetTop());
    EXPECT_EQ(1, stack.GetAllocationCount());
    stack.Deallocate(second);  // pops both
    EXPECT_EQ(nullptr, stack.GetTop());
    EXPECT_EQ(0u, stack.GetAllocatedSize());
    EXPECT_EQ(block + 16, stack.Allocate(8, 16));  // the space is back
}

TEST(TempStackAllocator, AlignmentsWidenTheHeaderSlot)
{
    TempStackAllocator stack(64 * 1024, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    char* block = stack.GetBlock();
    char* a = static_cast<char*>(stack.Allocate(10, 16));
    char* b = static_cast<char*>(stack.Allocate(10, 64));
    char* c = static_cast<char*>(stack.Allocate(10, 256));
    EXPECT_EQ(block + 16, a);
    EXPECT_EQ(0u, (uintptr_t)b % 64);
    EXPECT_EQ(0u, (uintptr_t)c % 256);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(block + 16 + 10, a + stack.GetPtrSize(a));
    // b and a lie below the top, so releasing them leaves c in place; releasing c then unwinds all
    // three.
    stack.Deallocate(b);
    stack.Deallocate(a);
    EXPECT_EQ(c, stack.GetTop());
    stack.Deallocate(c);
    EXPECT_EQ(nullptr, stack.GetTop());
}

TEST(TempStackAllocator, ReallocationResizesInPlaceOrMoves)
{
    TempStackAllocator stack(64 * 1024, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    std::strcpy(a, "first");
    EXPECT_EQ(a, stack.Reallocate(a, 1000, 16));  // the top grows in place
    EXPECT_EQ(1000u, stack.GetPtrSize(a));
    char* b = static_cast<char*>(stack.Allocate(50, 16));
    std::strcpy(b, "second");
    EXPECT_EQ(a, stack.Reallocate(a, 500, 16));  // not the top, but it shrinks
    // b sits above a, so growing in place would overwrite it. The contents are copied to a new top
    // and a is marked released, which lets the later release of b empty the stack.
    char* moved = static_cast<char*>(stack.Reallocate(a, 2000, 16));  // not the top and larger: moves
    EXPECT_NE(a, moved);
    EXPECT_STREQ("first", moved);
    EXPECT_EQ(moved, stack.GetTop());
    stack.Deallocate(moved);
    EXPECT_EQ(b, stack.GetTop());  // a was released by the move
    stack.Deallocate(b);
    EXPECT_EQ(nullptr, stack.GetTop());
    EXPECT_EQ(0, stack.GetAllocationCount());
}

TEST(TempStackAllocator, OverflowGoesToTheFallbackLabelAndGrowsTheBlockLater)
{
    TempStackAllocator stack(kMiB, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    void* inBlock = stack.Allocate(900 * 1024, 16);
    ASSERT_EQ(stack.GetBlock() + 16, inBlock);
    // 900 KiB and 300 KiB make 1200 KiB, more than the 1024 KiB block holds.
    void* overflow = stack.Allocate(300 * 1024, 16);
    ASSERT_NE(nullptr, overflow);
    EXPECT_FALSE(stack.GetBlock() <= (char*)overflow && (char*)overflow < stack.GetBlock() + kMiB);
    AllocatorBase* fallback = GetMemoryManager().GetAllocatorForLabel(kMemTempOverflow);
    EXPECT_TRUE(fallback->Contains(overflow));
    EXPECT_TRUE(stack.Contains(overflow));
    EXPECT_GE(stack.GetFallbackBytes(), 300 * 1024);
    // Read now because the maintenance that grows the block resets the peak to zero.
    const int64_t peak = stack.GetFallbackPeak();

    stack.FrameMaintenance(false);  // blocks still live: nothing changes
    EXPECT_EQ(kMiB, stack.GetBlockSize());
    stack.Deallocate(overflow);
    EXPECT_EQ(0, stack.GetFallbackBytes());
    stack.FrameMaintenance(false);  // the block is not empty yet
    EXPECT_EQ(kMiB, stack.GetBlockSize());
    stack.Deallocate(inBlock);
    stack.FrameMaintenance(false);
    EXPECT_EQ(2 * kMiB, stack.GetBlockSize());  // 1 MiB + the peak, rounded to the growth steps
    EXPECT_EQ(0, stack.GetFallbackPeak());
    EXPECT_GT(peak, 0);
    EXPECT_EQ(kMiB, stack.GetReservedSize());  // the reserved counter keeps the first size
    EXPECT_NE(nullptr, stack.Allocate(1900 * 1024, 16));
    EXPECT_EQ(0, stack.GetFallbackBytes());
}

TEST(TempStackAllocator, GrowthFollowsDoublingThenMebibyteSteps)
{
    struct Case { size_t block; size_t overflow; size_t grown; };
    // Sizes double up to 2 MiB and then rise by 1 MiB: 64 + 100 = 164 KiB becomes 256 KiB, and 2 +
    // 3 MiB becomes 5 MiB. The last two sums land exactly on a step, so the peak must count the
    // requested bytes alone; one byte more would add another MiB.
    const Case cases[] = {{64 * 1024, 100 * 1024, 256 * 1024}, {kMiB, 3 * kMiB, 4 * kMiB}, {2 * kMiB, 3 * kMiB, 5 * kMiB}};
    for (const Case& c : cases)
    {
        TempStackAllocator stack(c.block, kMemTempOverflow, "ALLOC_TEMP_THREAD");
        void* p = stack.Allocate(c.overflow, 16);
        const int64_t peak = stack.GetFallbackPeak();
        ASSERT_GE(peak, (int64_t)c.overflow);
        stack.Deallocate(p);
        stack.FrameMaintenance(true);
        // Works the rule out again from the measured peak; the literal in the table then catches a
        // mistake shared by both.
        size_t expected = 1;
        while (expected < c.block + (size_t)peak)
            expected = expected < 2 * kMiB ? expected * 2 : expected + kMiB;
        EXPECT_EQ(expected, stack.GetBlockSize()) << c.block;
        EXPECT_EQ(c.grown, stack.GetBlockSize()) << c.block;
    }
}

TEST(TempStackAllocator, PointersOfNeitherTheBlockNorTheFallbackAreDeclined)
{
    TempStackAllocator stack(64 * 1024, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    // The pointer used is 16 bytes in, so a header looked for in front of it would still lie
    // inside the array.
    alignas(16) static char elsewhere[64];
    EXPECT_FALSE(stack.TryDeallocate(elsewhere + 16));
    EXPECT_FALSE(stack.Contains(elsewhere + 16));
    void* p = stack.Allocate(32, 16);
    stack.Deallocate(p);
    EXPECT_TRUE(stack.TryDeallocate(p));  // a second release is ignored
    EXPECT_EQ(0, stack.GetAllocationCount());
}

TEST(TLSAllocator, ASecondInstanceLogsOnceAndStillWorks)
{
    LogEntryRecorder recorder;
    TLSAllocator second("ALLOC_TEMP_THREAD", GetMemoryManager());
    auto entries = recorder.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("Only one instance of the TLS allocator is allowed because of TLS implementation", entries[0].first);
    EXPECT_EQ(kLogTypeError, entries[0].second);

    EXPECT_EQ(nullptr, second.Allocate(10, 16));  // this thread has no allocator of its own here yet
    // The stack is built by placement new in memory of the kMemManager label and handed to
    // ThreadInitialize. The second allocator then works through it, so the sizes below are the
    // stack's: 10 bytes used, 64 KiB reserved.
    void* memory = GetMemoryManager().Allocate(sizeof(TempStackAllocator), 16, kMemManager);
    second.ThreadInitialize(new (memory) TempStackAllocator(64 * 1024, kMemTempOverflow, "ALLOC_TEMP_THREAD"));
    EXPECT_TRUE(second.IsAssigned());
    void* p = second.Allocate(10, 16);
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(second.Contains(p));
    EXPECT_EQ(10u, second.GetAllocatedSize());
    EXPECT_EQ(64u * 1024u, second.GetReservedSize());
    EXPECT_TRUE(second.TryDeallocate(p));
    second.ThreadCleanup();
    EXPECT_FALSE(second.IsAssigned());
    EXPECT_EQ(0u, second.GetReservedSize());
    EXPECT_EQ(1u, recorder.Entries().size());
}

TEST(TLSAllocator, AThreadStartedOutsideTheEngineHasNoStackAndUsesTempOverflow)
{
    std::string owner;
    std::thread plain([&] {
        void* p = malloc_internal(64, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
        // The owner is looked up before the release, while the pointer is still live.
        AllocatorBase* a = GetMemoryManager().FindOwningAllocator(p);
        owner = a != nullptr ? a->GetName() : "none";
        free_alloc_internal(p, kMemTempAlloc);
    });
    // The thread writes owner through a reference, so it must have ended before owner is read.
    plain.join();
    EXPECT_EQ(GetMemoryManager().GetAllocatorForLabel(kMemTempOverflow)->GetName(), owner);
}
}
