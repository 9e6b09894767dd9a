#include <gtest/gtest.h>

#include "Foundation/Memory/BucketAllocator.h"
#include "Foundation/Memory/SystemHeap.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace
{
const size_t kBlockSize = 4 * 1024 * 1024;

TEST(BucketAllocator, RequestsGoToTheirBucketsAndOthersAreRefused)
{
    BucketAllocator bucket("ALLOC_BUCKET", 16, 8, kBlockSize, 1);
    struct Case { size_t size; size_t align; size_t elementSize; };
    const Case cases[] = {{0, 16, 16}, {1, 16, 16}, {16, 16, 16}, {17, 16, 32}, {100, 8, 112}, {128, 16, 128},
                          {129, 16, 0}, {64, 32, 0}, {16, 64, 0}};
    for (const Case& c : cases)
    {
        void* p = bucket.Allocate(c.size, c.align);
        if (c.elementSize == 0)
        {
            EXPECT_EQ(nullptr, p) << c.size << " align " << c.align;
            continue;
        }
        ASSERT_NE(nullptr, p) << c.size;
        EXPECT_TRUE(bucket.Contains(p));
        EXPECT_EQ(c.elementSize, bucket.GetPtrSize(p)) << c.size;  // the bucket's size, not the request
        EXPECT_EQ(0u, (uintptr_t)p % 16);
        EXPECT_EQ(c.elementSize, bucket.GetAllocatedSize());
        bucket.Deallocate(p);
        EXPECT_EQ(0u, bucket.GetAllocatedSize());
    }
    int outside = 0;
    EXPECT_FALSE(bucket.Contains(&outside));
    EXPECT_FALSE(bucket.TryDeallocate(&outside));
    EXPECT_EQ(0u, bucket.GetPtrSize(&outside));
    EXPECT_EQ(kBlockSize, bucket.GetReservedSize());
    EXPECT_EQ(0, bucket.GetAllocationCount());
}

TEST(BucketAllocator, PagesAreCarvedFromTheBlockUntilItIsUsedUp)
{
    BucketAllocator bucket("ALLOC_BUCKET", 16, 8, kBlockSize, 1);
    ASSERT_EQ(1, bucket.GetBlockCount());
    // The first page lies 16 KiB after the block's aligned start; its elements begin 16 bytes in.
    char* big = static_cast<char*>(bucket.Allocate(128, 16));
    ASSERT_NE(nullptr, big);
    EXPECT_EQ(bucket.GetBlockAlignedStart(0) + 16 * 1024 + 16, big);
    bucket.Deallocate(big);  // the 128-byte bucket keeps a page of free elements

    // The 16-byte bucket takes every remaining page: 254 pages in all, 1023 elements each.
    std::vector<void*> small;
    while (void* p = bucket.Allocate(16, 16))
        small.push_back(p);
    EXPECT_EQ(253u * 1023u, small.size());
    EXPECT_EQ(253, bucket.GetBucketPageCount(0));
    EXPECT_EQ(1, bucket.GetBucketPageCount(7));
    EXPECT_FALSE(bucket.CanBucketGrow(0));
    EXPECT_EQ(nullptr, bucket.Allocate(10, 16));  // refused at once from now on

    // A bucket with free elements keeps serving; one without refuses and stops growing.
    void* again = bucket.Allocate(120, 16);
    EXPECT_NE(nullptr, again);
    EXPECT_TRUE(bucket.CanBucketGrow(1));
    EXPECT_EQ(nullptr, bucket.Allocate(32, 16));
    EXPECT_FALSE(bucket.CanBucketGrow(1));

    // Released elements are reused.
    bucket.Deallocate(small.back());
    EXPECT_EQ(small.back(), bucket.Allocate(16, 16));
    for (void* p : small)
        bucket.Deallocate(p);
    bucket.Deallocate(again);
    EXPECT_EQ(0u, bucket.GetAllocatedSize());
    EXPECT_EQ(253u * 1023u * 16u + 128u, bucket.GetPeakAllocatedSize());
}

bool RefuseEverything(size_t) { return true; }

TEST(BucketAllocator, WithoutItsFirstBlockEveryBucketRefuses)
{
    SetSystemHeapRefusalHook(RefuseEverything);
    BucketAllocator bucket("ALLOC_BUCKET", 16, 8, kBlockSize, 1);
    SetSystemHeapRefusalHook(nullptr);
    EXPECT_EQ(0, bucket.GetBlockCount());
    for (int i = 0; i < 8; i++)
        EXPECT_FALSE(bucket.CanBucketGrow(i));
    EXPECT_EQ(nullptr, bucket.Allocate(16, 16));
    EXPECT_EQ(0u, bucket.GetReservedSize());
}

TEST(BucketAllocator, ReallocateKeepsOrMovesBetweenBuckets)
{
    BucketAllocator bucket("ALLOC_BUCKET", 16, 8, kBlockSize, 1);
    unsigned char* p = static_cast<unsigned char*>(bucket.Allocate(20, 16));
    for (int i = 0; i < 32; i++)
        p[i] = (unsigned char)(i + 1);
    EXPECT_EQ(p, bucket.Reallocate(p, 30, 16));  // still fits its 32-byte element
    unsigned char* q = static_cast<unsigned char*>(bucket.Reallocate(p, 40, 16));
    ASSERT_NE(p, q);
    EXPECT_EQ(48u, bucket.GetPtrSize(q));
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(i + 1, q[i]);
    EXPECT_EQ(48u, bucket.GetAllocatedSize());
    EXPECT_EQ(nullptr, bucket.Reallocate(q, 200, 16));  // too large: refused, the old block stays
    EXPECT_EQ(48u, bucket.GetAllocatedSize());
    EXPECT_EQ(nullptr, bucket.Reallocate(q, 0, 16));
    EXPECT_EQ(0u, bucket.GetAllocatedSize());
}

// Threads take and give back elements of every size at once; each writes its own mark into what it
// holds and checks it before release, so an element handed to two owners shows.
TEST(BucketAllocator, ThreadsShareTheBucketsWithoutLocks)
{
    BucketAllocator bucket("ALLOC_BUCKET", 16, 8, kBlockSize, 1);
    const int kThreads = 6;
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
    {
        threads.emplace_back([&, t] {
            std::mt19937 random(1234 + t);
            std::vector<std::pair<unsigned char*, size_t>> held;
            for (int step = 0; step < 20000; step++)
            {
                if (held.size() < 64 && (random() % 3 != 0 || held.empty()))
                {
                    const size_t size = 1 + random() % 128;
                    unsigned char* p = static_cast<unsigned char*>(bucket.Allocate(size, 16));
                    if (p == nullptr)
                    {
                        faults++;
                        continue;
                    }
                    std::memset(p, 0x10 + t, size);
                    held.push_back({p, size});
                }
                else
                {
                    const size_t index = random() % held.size();
                    auto [p, size] = held[index];
                    for (size_t i = 0; i < size; i++)
                        if (p[i] != 0x10 + t)
                        {
                            faults++;
                            break;
                        }
                    bucket.Deallocate(p);
                    held[index] = held.back();
                    held.pop_back();
                }
            }
            for (auto& block : held)
                bucket.Deallocate(block.first);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, faults.load());
    EXPECT_EQ(0u, bucket.GetAllocatedSize());
    // Concurrent growth of one bucket carves one page at a time: far fewer than one per thread and step.
    int pages = 0;
    for (int i = 0; i < 8; i++)
        pages += bucket.GetBucketPageCount(i);
    EXPECT_LE(pages, 8 * kThreads);
}
}
