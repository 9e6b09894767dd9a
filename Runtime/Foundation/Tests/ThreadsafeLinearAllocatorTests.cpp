/*
 * Drives ThreadsafeLinearAllocator through its calls and checks the 16 raw header bytes in front
 * of its pointers. The tests build an allocator from a block size, a block limit and a name, then
 * follow blocks as they fill, drain and become current again. Requests that no block can take go
 * to separately counted overflow allocations. A block starts over only after its last allocation
 * is released, so the order of releases decides the expected indices and addresses.
 */
#include <gtest/gtest.h>

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "LogEntryRecorder.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace
{
const size_t kArenaMiB = 1024 * 1024;
const char* const kInvalidPointer = "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!";
const char* const kLeak = "There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance";

// Mirrors the bytes directly before an allocation: 8 + 4 + 4 = 16 with no padding, the amount
// ReadHeader copies. Order and widths have to follow the allocator's own header.
struct RawHeader
{
    uint64_t size;
    // Holds the alignment from bit 9 upwards and the overflow flag in bit 8 (0x100). Alignment 16
    // in block 0 gives 16 << 9 = 8192.
    uint32_t placement;
    uint32_t tag;
};

RawHeader ReadHeader(const void* p)
{
    RawHeader header;
    std::memcpy(&header, static_cast<const char*>(p) - 16, 16);
    return header;
}

TEST(ThreadsafeLinearAllocator, AllocationsAreBumpedWithAHeader)
{
    ThreadsafeLinearAllocator linear(kArenaMiB, 64, "ALLOC_TEMP_JOB");
    ASSERT_EQ(1, linear.GetBlockCount());
    const char* block = linear.GetBlockMemory(0);
    char* a = static_cast<char*>(linear.Allocate(100, 16));
    char* b = static_cast<char*>(linear.Allocate(10, 64));
    EXPECT_EQ(block + 16, a);
    RawHeader header = ReadHeader(a);
    EXPECT_EQ(100u, header.size);
    EXPECT_EQ((16u << 9) | 0u, header.placement);
    EXPECT_EQ(0x0D06F00Du, header.tag & 0x0FFFFFFF);
    // The second begins where the first's space (100 + 16 + 15 bytes) ends, aligned to 64.
    EXPECT_EQ(0u, (uintptr_t)b % 64);
    EXPECT_GE(b, block + 131 + 16);
    EXPECT_EQ(100u, linear.GetPtrSize(a));
    EXPECT_TRUE(linear.Contains(a));
    // Counts size + alignment + 15 for both live requests, not the bare sizes: 131 + 89 = 220. The
    // releases must subtract the same amounts for the total to return to 0.
    EXPECT_EQ(131u + 10 + 64 + 15, linear.GetAllocatedSize());
    EXPECT_EQ(kArenaMiB, linear.GetReservedSize());
    EXPECT_EQ(a, linear.Reallocate(a, 50, 16));  // fits its stored size
    linear.Deallocate(a);
    EXPECT_EQ(0x0DCDCDCDu, ReadHeader(a).tag & 0x0FFFFFFF);
    linear.Deallocate(b);
    EXPECT_EQ(0u, linear.GetAllocatedSize());
}

TEST(ThreadsafeLinearAllocator, ReleasingTwiceIsReported)
{
    ThreadsafeLinearAllocator linear(kArenaMiB, 64, "ALLOC_TEMP_JOB");
    void* p = linear.Allocate(64, 16);
    LogEntryRecorder recorder;
    linear.Deallocate(p);
    EXPECT_TRUE(recorder.Entries().empty());
    // The second release still returns true although it logs an error: the result tells whether
    // the pointer belongs to this allocator, not whether the release was valid.
    EXPECT_TRUE(linear.TryDeallocate(p));
    auto entries = recorder.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(kInvalidPointer, entries[0].first);
    EXPECT_EQ(kLogTypeError, entries[0].second);
    // A pointer outside the blocks, with no overflow block live, is declined without reading it.
    alignas(16) static char elsewhere[32];
    EXPECT_FALSE(linear.TryDeallocate(elsewhere + 16));
    EXPECT_EQ(1u, recorder.Entries().size());
}

TEST(ThreadsafeLinearAllocator, RequestsThatDoNotFitABlockOverflow)
{
    ThreadsafeLinearAllocator linear(kArenaMiB, 64, "ALLOC_TEMP_JOB");
    struct Case { size_t size; bool overflow; };
    // A request takes size + 16 + 15 bytes and has to stay below the block size. 1048576 - 32
    // takes 1048575 and fits; one byte more takes exactly 1048576 and already overflows.
    const Case cases[] = {{kArenaMiB - 32, false}, {kArenaMiB - 31, true}, {2 * kArenaMiB, true}};
    for (const Case& c : cases)
    {
        void* p = linear.Allocate(c.size, 16);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.overflow ? 1 : 0, linear.GetOverflowCount()) << c.size;
        EXPECT_EQ(c.overflow, (ReadHeader(p).placement & 0x100) != 0);
        EXPECT_TRUE(linear.Contains(p)) << c.size;
        std::memset(p, 1, c.size);
        linear.Deallocate(p);
        EXPECT_EQ(0, linear.GetOverflowCount());
        if (c.overflow)
        {
            EXPECT_FALSE(linear.Contains(p)) << "no overflow allocation is live";
        }
    }
    EXPECT_EQ(1, linear.GetBlockCount());
}

TEST(ThreadsafeLinearAllocator, ADrainedBlockIsReusedAtTheNextSwitch)
{
    const size_t kBlock = 4096;
    ThreadsafeLinearAllocator linear(kBlock, 3, "LINEAR");
    // 100 + 16 + 15 = 131 bytes each: 31 fit a block.
    std::vector<void*> first;
    // 31 * 131 = 4061 bytes leaves 35 of the 4096, too few for another request, yet block 0 stays
    // current until that request arrives.
    for (int i = 0; i < 31; i++)
        first.push_back(linear.Allocate(100, 16));
    EXPECT_EQ(0, linear.GetCurrentBlockIndex());
    void* second = linear.Allocate(100, 16);  // block 0 is full: a new block
    EXPECT_EQ(2, linear.GetBlockCount());
    EXPECT_EQ(1, linear.GetCurrentBlockIndex());
    for (void* p : first)
        linear.Deallocate(p);
    for (int i = 0; i < 30; i++)
        linear.Allocate(100, 16);  // fills block 1 (these stay live)
    // Block 1 now holds 31 live allocations, so this request forces a switch. The drained block 0
    // is taken before a third block is made, although the limit of 3 would allow one.
    void* reused = linear.Allocate(100, 16);
    EXPECT_EQ(2, linear.GetBlockCount());  // no new memory: block 0 is current again
    EXPECT_EQ(0, linear.GetCurrentBlockIndex());
    EXPECT_EQ(linear.GetBlockMemory(0) + 16, reused);
    (void)second;
}

TEST(ThreadsafeLinearAllocator, WithEveryBlockHeldRequestsOverflowUntilOneDrains)
{
    const size_t kBlock = 4096;
    ThreadsafeLinearAllocator linear(kBlock, 2, "LINEAR");
    std::vector<void*> held;
    // Fills both permitted blocks with 31 allocations each: held[0] to held[30] lie in block 0,
    // the rest in block 1.
    for (int i = 0; i < 62; i++)
        held.push_back(linear.Allocate(100, 16));
    EXPECT_EQ(0, linear.GetOverflowCount());
    void* over = linear.Allocate(100, 16);
    EXPECT_EQ(1, linear.GetOverflowCount());
    EXPECT_EQ(-1, linear.GetCurrentBlockIndex());
    // The last release in block 0 makes it current again while no block is.
    for (int i = 0; i < 31; i++)
        linear.Deallocate(held[i]);
    EXPECT_EQ(0, linear.GetCurrentBlockIndex());
    void* back = linear.Allocate(100, 16);
    EXPECT_EQ(linear.GetBlockMemory(0) + 16, back);
    linear.Deallocate(over);
    linear.Deallocate(back);
    for (int i = 31; i < 62; i++)
        linear.Deallocate(held[i]);
    EXPECT_EQ(0u, linear.GetAllocatedSize());
}

TEST(ThreadsafeLinearAllocator, LeftoverAllocationsAreReportedAtCleanup)
{
    ThreadsafeLinearAllocator linear(kArenaMiB, 64, "ALLOC_TEMP_JOB");
    void* p = linear.Allocate(40, 16);
    {
        LogEntryRecorder recorder;
        linear.FrameMaintenance(false);
        EXPECT_TRUE(recorder.Entries().empty());
        // Only the call with true reports live allocations. The report does not release p, which
        // is why it can still be deallocated below.
        linear.FrameMaintenance(true);
        auto entries = recorder.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(kLeak, entries[0].first);
        EXPECT_EQ(kLogTypeError, entries[0].second);
    }
    linear.Deallocate(p);
    LogEntryRecorder recorder;
    linear.FrameMaintenance(true);
    EXPECT_TRUE(recorder.Entries().empty());
}

// Producers allocate, consumers release on other threads; each block carries its producer's mark.
TEST(ThreadsafeLinearAllocator, BlocksMadeOnOneThreadAreReleasedOnOthers)
{
    ThreadsafeLinearAllocator linear(64 * 1024, 8, "LINEAR");
    const int kPairs = 3;
    const int kCount = 4000;
    std::vector<std::vector<std::atomic<unsigned char*>>> slots(kPairs);
    // Assigning a new vector moves its storage; resize would not compile, because atomics can be
    // neither copied nor moved. Slots start null, which consumers read as not yet produced.
    for (auto& s : slots)
        s = std::vector<std::atomic<unsigned char*>>(kCount);
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int pair = 0; pair < kPairs; pair++)
    {
        threads.emplace_back([&, pair] {
            std::mt19937 random(pair);
            for (int i = 0; i < kCount; i++)
            {
                // Sizes run from 16 to 2015 and so fit the two bytes written below: 2015 is stored
                // as 223 and 7, and 223 + 7 * 256 = 2015.
                const size_t size = 16 + random() % 2000;
                unsigned char* p = static_cast<unsigned char*>(linear.Allocate(size, 16));
                std::memset(p, pair + 1, size);
                p[0] = (unsigned char)(size & 0xFF);
                p[1] = (unsigned char)(size >> 8);
                // The pointer is published last. This release store pairs with the consumer's
                // acquire load, so the mark and size bytes are visible before the consumer reads
                // them.
                slots[pair][i].store(p, std::memory_order_release);
            }
        });
        threads.emplace_back([&, pair] {
            for (int i = 0; i < kCount; i++)
            {
                unsigned char* p;
                while ((p = slots[pair][i].load(std::memory_order_acquire)) == nullptr)
                    std::this_thread::yield();
                const size_t size = p[0] | ((size_t)p[1] << 8);
                // Starts at 2 because the size bytes replaced the first two marks. The step of 61
                // samples the allocation instead of checking every byte.
                for (size_t k = 2; k < size; k += 61)
                    if (p[k] != pair + 1)
                        faults++;
                linear.Deallocate(p);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, faults.load());
    EXPECT_EQ(0u, linear.GetAllocatedSize());
    EXPECT_EQ(0, linear.GetOverflowCount());
    LogEntryRecorder recorder;
    linear.FrameMaintenance(true);
    EXPECT_TRUE(recorder.Entries().empty());
}
}
