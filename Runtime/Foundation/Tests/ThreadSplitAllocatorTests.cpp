#include <gtest/gtest.h>

#include "Foundation/Memory/BucketAllocator.h"
#include "Foundation/Memory/DynamicHeapAllocator.h"
#include "Foundation/Memory/ThreadSplitAllocator.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"
#include "Foundation/Threads/Mutex.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace
{
// A thread-split allocator over heaps and a bucket allocator of its own. The test's own thread is
// the main thread (the test program records it at start).
struct SplitFixture
{
    BucketAllocator bucket{"BUCKET", 16, 8, 4 * 1024 * 1024, 1};
    DynamicHeapAllocator mainHeap{256 * 1024, 1024, false, nullptr, "MAIN"};
    DynamicHeapAllocator threadHeap{64 * 1024, 1024, true, nullptr, "THREAD"};
    ThreadSplitAllocator split{"SPLIT", &bucket, &mainHeap, &threadHeap};
    ~SplitFixture() { split.ThreadCleanup(); }
};

template<class F>
void OnWorker(F work)
{
    std::thread worker(work);
    worker.join();
}

TEST(ThreadSplitAllocator, SmallBlocksComeFromTheBucketsOnEveryThread)
{
    ASSERT_TRUE(Thread::CurrentThreadIsMainThread());
    SplitFixture f;
    void* p = nullptr;
    OnWorker([&] { p = f.split.Allocate(64, 16); });
    EXPECT_TRUE(f.bucket.Contains(p));
    EXPECT_EQ(64u, f.bucket.GetAllocatedSize());
    EXPECT_TRUE(f.split.TryDeallocate(p));  // back to its bucket at once
    EXPECT_EQ(0u, f.bucket.GetAllocatedSize());
    void* aligned = f.split.Allocate(64, 32);  // too strict for the buckets: the main heap
    EXPECT_TRUE(f.mainHeap.Contains(aligned));
    f.split.Deallocate(aligned);
}

TEST(ThreadSplitAllocator, MainHeapBlocksReleasedOnAWorkerWaitForTheMainThread)
{
    SplitFixture f;
    void* p = f.split.Allocate(4096, 16);
    ASSERT_TRUE(f.mainHeap.Contains(p));
    bool accepted = false;
    OnWorker([&] { accepted = f.split.TryDeallocate(p); });
    EXPECT_TRUE(accepted);
    EXPECT_EQ(1, f.split.GetPendingReleaseCount());
    EXPECT_EQ(1, f.mainHeap.GetAllocationCount());  // still counted by the main heap
    // The main thread's next allocation through the allocator releases the queue first.
    void* next = f.split.Allocate(2000, 16);
    EXPECT_EQ(0, f.split.GetPendingReleaseCount());
    EXPECT_EQ(1, f.mainHeap.GetAllocationCount());
    f.split.Deallocate(next);

    // Or the frame's maintenance does.
    void* q = f.split.Allocate(4096, 16);
    OnWorker([&] { f.split.Deallocate(q); });
    EXPECT_EQ(1, f.mainHeap.GetAllocationCount());
    f.split.FrameMaintenance(false);
    EXPECT_EQ(0, f.mainHeap.GetAllocationCount());
    EXPECT_EQ(0u, f.mainHeap.GetReservedSize());
}

TEST(ThreadSplitAllocator, WorkerHeapBlocksAreReleasedAtOnceOnTheMainThread)
{
    SplitFixture f;
    void* p = nullptr;
    OnWorker([&] { p = f.split.Allocate(4096, 16); });
    EXPECT_TRUE(f.threadHeap.Contains(p));
    EXPECT_TRUE(f.split.Contains(p));
    EXPECT_EQ(f.threadHeap.GetPtrSize(p), f.split.GetPtrSize(p));
    EXPECT_TRUE(f.split.TryDeallocate(p));
    EXPECT_EQ(0, f.threadHeap.GetAllocationCount());
    EXPECT_EQ(0, f.split.GetPendingReleaseCount());
}

TEST(ThreadSplitAllocator, ReallocatingAMainHeapBlockOnAWorkerMovesItToTheWorkerHeap)
{
    SplitFixture f;
    unsigned char* p = static_cast<unsigned char*>(f.split.Allocate(4096, 16));
    for (int i = 0; i < 4096; i++)
        p[i] = (unsigned char)(i * 13);
    unsigned char* q = nullptr;
    OnWorker([&] { q = static_cast<unsigned char*>(f.split.Reallocate(p, 8192, 16)); });
    ASSERT_NE(nullptr, q);
    EXPECT_TRUE(f.threadHeap.Contains(q));
    for (int i = 0; i < 4096; i++)
        ASSERT_EQ((unsigned char)(i * 13), q[i]);
    EXPECT_EQ(1, f.split.GetPendingReleaseCount());  // the old block waits for the main thread
    f.split.FrameMaintenance(false);
    EXPECT_EQ(0, f.mainHeap.GetAllocationCount());
    f.split.Deallocate(q);
    EXPECT_EQ(0, f.threadHeap.GetAllocationCount());  // the queue holds nothing of its own
    f.split.FrameMaintenance(true);
    EXPECT_EQ(0, f.threadHeap.GetAllocationCount());
}

TEST(ThreadSplitAllocator, AForeignPointerReleasedOnAWorkerIsDeclinedNotQueued)
{
    SplitFixture f;
    DynamicHeapAllocator elsewhere(64 * 1024, 0, true, nullptr, "ELSEWHERE");
    void* foreign = elsewhere.Allocate(3000, 16);
    bool accepted = true;
    OnWorker([&] { accepted = f.split.TryDeallocate(foreign); });
    EXPECT_FALSE(accepted);  // the owner lookup can then release it where it belongs
    EXPECT_EQ(0, f.split.GetPendingReleaseCount());
    EXPECT_FALSE(f.split.TryDeallocate(foreign));  // on the main thread neither heap owns it
    EXPECT_TRUE(elsewhere.TryDeallocate(foreign));
}

TEST(ThreadSplitAllocator, CountersAreTheHeapsSums)
{
    SplitFixture f;
    void* a = f.split.Allocate(5000, 16);
    void* b = nullptr;
    OnWorker([&] { b = f.split.Allocate(7000, 16); });
    EXPECT_EQ(f.mainHeap.GetAllocatedSize() + f.threadHeap.GetAllocatedSize(), f.split.GetAllocatedSize());
    EXPECT_EQ(f.mainHeap.GetReservedSize() + f.threadHeap.GetReservedSize(), f.split.GetReservedSize());
    EXPECT_EQ(2, f.split.GetAllocationCount());
    EXPECT_EQ(f.mainHeap.GetPeakAllocatedSize() + f.threadHeap.GetPeakAllocatedSize(), f.split.GetPeakAllocatedSize());
    EXPECT_TRUE(f.split.CheckIntegrity());
    f.split.Deallocate(a);
    f.split.Deallocate(b);
    EXPECT_EQ(0u, f.split.GetReservedSize());
}

// Workers allocate, reallocate and release blocks of every size, and release blocks that the main
// thread made while the main thread keeps allocating and running frame maintenance.
TEST(ThreadSplitAllocator, CrossThreadReleasesUnderLoad)
{
    SplitFixture f;
    const int kWorkers = 4;
    const int kHandOff = 400;
    std::vector<std::vector<unsigned char*>> handed(kWorkers);
    for (int w = 0; w < kWorkers; w++)
        for (int i = 0; i < kHandOff / kWorkers; i++)
        {
            unsigned char* p = static_cast<unsigned char*>(f.split.Allocate(200 + (size_t)i * 37, 16));
            p[0] = 0x5A;
            handed[w].push_back(p);
        }
    std::atomic<int> faults{0};
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; w++)
    {
        workers.emplace_back([&, w] {
            std::mt19937 random(77 + w);
            std::vector<std::pair<unsigned char*, size_t>> own;
            for (int step = 0; step < 3000; step++)
            {
                if (!handed[w].empty() && step % 5 == 0)
                {
                    if (handed[w].back()[0] != 0x5A)
                        faults++;
                    f.split.Deallocate(handed[w].back());
                    handed[w].pop_back();
                }
                if (own.size() < 32 && random() % 2 == 0)
                {
                    const size_t size = 1 + random() % 6000;
                    unsigned char* p = static_cast<unsigned char*>(f.split.Allocate(size, 16));
                    std::memset(p, w + 1, size);
                    own.push_back({p, size});
                }
                else if (!own.empty())
                {
                    auto [p, size] = own.back();
                    own.pop_back();
                    for (size_t i = 0; i < size; i += 97)
                        if (p[i] != w + 1)
                            faults++;
                    if (random() % 2 == 0)
                    {
                        const size_t bigger = size + 1 + random() % 3000;
                        p = static_cast<unsigned char*>(f.split.Reallocate(p, bigger, 16));
                        for (size_t i = 0; i < size; i += 97)
                            if (p[i] != w + 1)
                                faults++;
                    }
                    f.split.Deallocate(p);
                }
            }
            for (auto& block : own)
                f.split.Deallocate(block.first);
            done++;
        });
    }
    std::vector<void*> mine;
    while (done.load() < kWorkers)
    {
        mine.push_back(f.split.Allocate(300 + mine.size() % 2000, 16));
        if (mine.size() > 50)
        {
            for (void* p : mine)
                f.split.Deallocate(p);
            mine.clear();
            f.split.FrameMaintenance(false);
        }
    }
    for (std::thread& worker : workers)
        worker.join();
    for (void* p : mine)
        f.split.Deallocate(p);
    f.split.FrameMaintenance(true);
    EXPECT_EQ(0, faults.load());
    EXPECT_EQ(0, f.mainHeap.GetAllocationCount());
    EXPECT_EQ(0, f.threadHeap.GetAllocationCount());
    EXPECT_EQ(0u, f.bucket.GetAllocatedSize());
    EXPECT_TRUE(f.split.CheckIntegrity());
}

// A worker's released blocks stay in its cache: the next request of the same class gets the same
// block back without the heap, the allocator counts cached blocks as released, and the thread's end
// gives them back to the heap.
TEST(ThreadSplitAllocator, AWorkerReusesItsReleasedBlocksAndHandsThemBackWhenItEnds)
{
    SplitFixture f;
    int heapCountWhileCached = -1;
    int splitCountWhileCached = -1;
    size_t cachedBytes = 0;
    OnWorker([&] {
        void* p = f.split.Allocate(3000, 16);  // class 3072: a refill of several blocks
        ASSERT_TRUE(f.threadHeap.Contains(p));
        EXPECT_GE(f.split.GetPtrSize(p), 3072u);
        const int heapBlocks = f.threadHeap.GetAllocationCount();
        EXPECT_GT(heapBlocks, 1);
        EXPECT_EQ(1, f.split.GetAllocationCount());
        f.split.Deallocate(p);
        EXPECT_EQ(0, f.split.GetAllocationCount());
        EXPECT_EQ(0u, f.split.GetAllocatedSize());
        // Any request of the class takes the block released last.
        void* again = f.split.Allocate(2900, 16);
        EXPECT_EQ(p, again);
        EXPECT_EQ(heapBlocks, f.threadHeap.GetAllocationCount());
        f.split.Deallocate(again);
        heapCountWhileCached = f.threadHeap.GetAllocationCount();
        splitCountWhileCached = f.split.GetAllocationCount();
        cachedBytes = f.split.GetCachedBytes();
    });
    EXPECT_GT(heapCountWhileCached, 0);
    EXPECT_EQ(0, splitCountWhileCached);
    EXPECT_GE(cachedBytes, (size_t)heapCountWhileCached * 3072);
    // The thread has ended: nothing is cached and the heap holds nothing.
    EXPECT_EQ(0, f.split.GetCachedBlockCount());
    EXPECT_EQ(0, f.threadHeap.GetAllocationCount());
    EXPECT_EQ(0u, f.threadHeap.GetReservedSize());
}

// The classes as a table: a request is served by a block of at least its class's size; requests
// past 32 KiB, with a stricter alignment, or of a quarter of the heap's pool or more (16 KiB for
// the fixture's 64 KiB pools) go to the heap as before (their blocks may still be cached when
// released: any pool block of the heap is).
TEST(ThreadSplitAllocator, WorkerRequestsAreServedByTheirClassOrByTheHeap)
{
    struct Case
    {
        size_t size;
        size_t align;
        size_t leastBlock;  // 0: not cached
    };
    const Case cases[] = {
        {129, 16, 160},   {160, 16, 160},   {161, 16, 192},    {1000, 16, 1024},   {1025, 16, 1280},
        {4096, 16, 4096}, {4097, 16, 5120}, {12000, 16, 12288}, {20000, 16, 0},     {32769, 16, 0},
        {3000, 64, 0},
    };
    SplitFixture f;
    for (const Case& c : cases)
    {
        OnWorker([&] {
            SCOPED_TRACE(testing::Message() << "size " << c.size << " align " << c.align);
            void* p = f.split.Allocate(c.size, c.align);
            ASSERT_NE(nullptr, p);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % c.align);
            EXPECT_GE(f.split.GetPtrSize(p), c.leastBlock == 0 ? c.size : c.leastBlock);
            std::memset(p, 0x6B, c.size);
            f.split.Deallocate(p);
            if (c.leastBlock != 0)
            {
                EXPECT_GT(f.split.GetCachedBlockCount(), 0);
            }
        });
        EXPECT_EQ(0, f.threadHeap.GetAllocationCount());
    }
}

// A class holds a bounded number of blocks: releasing many blocks of one size on a worker hands
// half of a full class back to the heap at a time, so the cache never holds more than the limit
// (64 blocks of 1 KiB).
TEST(ThreadSplitAllocator, AFullClassHandsHalfOfItsBlocksBackToTheHeap)
{
    SplitFixture f;
    OnWorker([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < 200; i++)
            blocks.push_back(f.split.Allocate(1024, 16));
        int most = 0;
        for (void* p : blocks)
        {
            f.split.Deallocate(p);
            most = std::max(most, f.split.GetCachedBlockCount());
        }
        EXPECT_LE(most, 64 + 1);
        EXPECT_GE(f.split.GetCachedBlockCount(), 32);
        EXPECT_EQ(f.split.GetCachedBlockCount(), f.threadHeap.GetAllocationCount());
        f.split.ThreadCleanup();  // a worker's clean-up empties its cache
        EXPECT_EQ(0, f.split.GetCachedBlockCount());
        EXPECT_EQ(0, f.threadHeap.GetAllocationCount());
    });
}

// One thread's cache holds at most 4 MiB: releasing 64 blocks of every class from 1 KiB to 32 KiB
// (about 4.3 MiB if every class kept its own limit) stays under it.
TEST(ThreadSplitAllocator, AThreadCachesAtMostFourMebibytes)
{
    BucketAllocator bucket{"BUCKET", 16, 8, 4 * 1024 * 1024, 1};
    DynamicHeapAllocator mainHeap{256 * 1024, 1024, false, nullptr, "MAIN"};
    DynamicHeapAllocator threadHeap{1024 * 1024, 1024, true, nullptr, "THREAD"};
    ThreadSplitAllocator split{"SPLIT", &bucket, &mainHeap, &threadHeap};
    size_t most = 0;
    size_t released = 0;
    OnWorker([&] {
        std::vector<void*> blocks;
        for (size_t size = 1024; size <= 32768; size += size / 4)
            for (int i = 0; i < 64; i++)
                blocks.push_back(split.Allocate(size, 16));
        for (void* p : blocks)
        {
            released += split.GetPtrSize(p);
            split.Deallocate(p);
            most = std::max(most, split.GetCachedBytes());
        }
    });
    EXPECT_GT(released, (size_t)4 * 1024 * 1024);
    EXPECT_LE(most, (size_t)4 * 1024 * 1024 + 40960);
    EXPECT_GT(most, (size_t)2 * 1024 * 1024);
    EXPECT_EQ(0, threadHeap.GetAllocationCount());
}

// Blocks one worker allocated and another released land in the releasing worker's cache and serve
// it; a destroyed allocator takes the blocks of a thread that is still running back to the heap.
TEST(ThreadSplitAllocator, CachesOfLiveThreadsGoBackToTheHeapWhenTheAllocatorIsDestroyed)
{
    BucketAllocator bucket{"BUCKET", 16, 8, 4 * 1024 * 1024, 1};
    DynamicHeapAllocator mainHeap{256 * 1024, 1024, false, nullptr, "MAIN"};
    DynamicHeapAllocator threadHeap{64 * 1024, 1024, true, nullptr, "THREAD"};
    auto* split = new ThreadSplitAllocator("SPLIT", &bucket, &mainHeap, &threadHeap);
    std::vector<void*> made;
    OnWorker([&] {
        for (int i = 0; i < 20; i++)
            made.push_back(split->Allocate(600 + (size_t)i * 100, 16));
    });
    EXPECT_EQ(0, split->GetCachedBlockCount());  // the maker's extra blocks went back when it ended
    Semaphore released;
    Semaphore destroyed;
    std::thread holder([&] {
        for (void* p : made)
            split->Deallocate(p);
        released.Signal();
        destroyed.WaitForSignal();
    });
    released.WaitForSignal();
    EXPECT_EQ(20, split->GetCachedBlockCount());
    EXPECT_EQ(0, split->GetAllocationCount());
    EXPECT_EQ(20, threadHeap.GetAllocationCount());
    delete split;
    EXPECT_EQ(0, threadHeap.GetAllocationCount());
    destroyed.Signal();
    holder.join();
    EXPECT_EQ(0u, threadHeap.GetReservedSize());
}

// Eight workers allocate and release random sizes, and release blocks of each other, with every
// block's contents checked; afterwards every heap is empty.
TEST(ThreadSplitAllocator, WorkersSharingBlocksThroughTheirCaches)
{
    SplitFixture f;
    const int kWorkers = 8;
    const int kSteps = 4000;
    std::vector<std::vector<std::pair<unsigned char*, size_t>>> outbox(kWorkers);
    std::vector<Mutex> outboxLocks(kWorkers);
    std::atomic<int> faults{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; w++)
    {
        workers.emplace_back([&, w] {
            std::mt19937 random(1000 + w);
            std::vector<std::pair<unsigned char*, size_t>> live(64, {nullptr, 0});
            auto check = [&](unsigned char* p, size_t size) {
                const unsigned char fill = (unsigned char)(size * 7);
                for (size_t i = 0; i < size; i += 61)
                    if (p[i] != fill)
                        faults++;
            };
            for (int step = 0; step < kSteps; step++)
            {
                auto& slot = live[random() % live.size()];
                if (slot.first != nullptr)
                {
                    check(slot.first, slot.second);
                    if (random() % 4 == 0)
                    {
                        // Handed to the next worker, which releases it.
                        Mutex::AutoLock lock(outboxLocks[(w + 1) % kWorkers]);
                        outbox[(w + 1) % kWorkers].push_back(slot);
                    }
                    else
                        f.split.Deallocate(slot.first);
                }
                const size_t size = 16 + random() % 12000;
                unsigned char* p = static_cast<unsigned char*>(f.split.Allocate(size, 16));
                std::memset(p, (unsigned char)(size * 7), size);
                slot = {p, size};
                if (step % 16 == 0)
                {
                    std::vector<std::pair<unsigned char*, size_t>> mine;
                    {
                        Mutex::AutoLock lock(outboxLocks[w]);
                        mine.swap(outbox[w]);
                    }
                    for (auto& [q, qsize] : mine)
                    {
                        check(q, qsize);
                        f.split.Deallocate(q);
                    }
                }
            }
            for (auto& slot : live)
                if (slot.first != nullptr)
                    f.split.Deallocate(slot.first);
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    for (auto& box : outbox)
        for (auto& [q, qsize] : box)
            f.split.Deallocate(q);
    EXPECT_EQ(0, faults.load());
    EXPECT_EQ(0, f.split.GetCachedBlockCount());
    EXPECT_EQ(0, f.threadHeap.GetAllocationCount());
    EXPECT_EQ(0u, f.bucket.GetAllocatedSize());
    EXPECT_TRUE(f.split.CheckIntegrity());
}
}
