#include <gtest/gtest.h>

#include "Foundation/Memory/BucketAllocator.h"
#include "Foundation/Memory/DynamicHeapAllocator.h"
#include "Foundation/Memory/ThreadSplitAllocator.h"
#include "Foundation/Threads/Thread.h"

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
    EXPECT_EQ(1, f.threadHeap.GetAllocationCount());  // the queue's array lives in the worker heap
    f.split.FrameMaintenance(true);  // the frame's clean-up returns it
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
}
