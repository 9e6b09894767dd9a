// Threads allocate under many labels, release their own blocks (some under another label, so that the
// owner lookup runs), and hand blocks over to other threads and to the main thread to release. The
// amount of work is fixed, not timed. At the end every label's allocator, the shared small-block
// allocator and the manager's total are back where they started.
#include <gtest/gtest.h>

#include "Foundation/Memory/BucketAllocator.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace
{
const MemLabelIdentifier kStressLabels[] = {kMemDefault, kMemTexture,  kMemTypeTree, kMemSerialization, kMemProfiler,
                                            kMemThread,  kMemGfxThread, kMemString,  kMemTempJobAlloc,  kMemTempAlloc};
const int kLabelCount = sizeof(kStressLabels) / sizeof(kStressLabels[0]);

struct Block
{
    unsigned char* p;
    uint32_t size;
    MemLabelIdentifier label;
    unsigned char mark;
};

// Blocks handed from one thread to another; each slot is taken by the thread it is meant for.
class HandOver
{
public:
    void Reserve(size_t capacity) { m_Blocks.reserve(capacity); }
    void Put(const Block& block)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Blocks.push_back(block);
    }
    bool Take(Block& block)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Blocks.empty())
            return false;
        block = m_Blocks.back();
        m_Blocks.pop_back();
        return true;
    }

private:
    std::mutex m_Mutex;
    std::vector<Block> m_Blocks;
};

Block Make(std::mt19937& random, MemLabelIdentifier label, unsigned char mark)
{
    // Mostly small blocks (the buckets), some medium ones (the heaps), a few large ones (direct).
    const unsigned kind = random() % 16;
    const uint32_t size = kind < 10 ? 1 + random() % 128 : (kind < 15 ? 129 + random() % 6000 : 70000 + random() % 200000);
    Block block{static_cast<unsigned char*>(QORVA_MALLOC(label, size)), size, label, mark};
    if (block.p != nullptr)
        std::memset(block.p, mark, size);
    return block;
}

bool Intact(const Block& block)
{
    for (uint32_t i = 0; i < block.size; i += 61)
        if (block.p[i] != block.mark)
            return false;
    return block.p[block.size - 1] == block.mark;
}

// Releases under the block's own label, or now and then under another regular one.
void Release(std::mt19937& random, const Block& block)
{
    MemLabelIdentifier label = block.label;
    if (!IsTempLabel(label) && random() % 4 == 0)
        label = kStressLabels[random() % 6];
    QORVA_FREE(label, block.p);
}

TEST(MemoryStress, LabelsThreadsAndCrossThreadReleasesBalanceTheCounters)
{
    MemoryManager& manager = GetMemoryManager();
    ASSERT_TRUE(manager.IsActive());
    ASSERT_TRUE(Thread::CurrentThreadIsMainThread());
    const int kWorkers = 4;
    const int kSteps = 6000;
    std::atomic<int> faults{0};
    std::atomic<int> failures{0};
    HandOver toWorker[kWorkers];
    for (HandOver& queue : toWorker)
        queue.Reserve(kSteps);
    HandOver toMain;
    toMain.Reserve(kWorkers * kSteps);
    std::vector<Block> mine;
    mine.reserve(kSteps);
    std::vector<std::thread> workers;
    workers.reserve(kWorkers);

    // The frame's clean-up also returns the arrays of the deferred-release lists, which live in the
    // worker heaps while worker threads hand blocks to the main thread; both ends are measured after it.
    manager.FrameMaintenance(true);
    size_t before[kLabelCount];
    for (int i = 0; i < kLabelCount; i++)
        before[i] = manager.GetAllocatorForLabel(kStressLabels[i])->GetAllocatedSize();
    const size_t bucketBefore = manager.GetBucketAllocator() != nullptr ? manager.GetBucketAllocator()->GetAllocatedSize() : 0;
    const size_t totalBefore = manager.GetTotalAllocatedMemory();

    std::atomic<int> finished{0};
    for (int w = 0; w < kWorkers; w++)
    {
        workers.emplace_back([&, w] {
            std::mt19937 random(991 + w);
            std::vector<Block> own;
            own.reserve(64);
            for (int step = 0; step < kSteps; step++)
            {
                Block handed;
                if (toWorker[w].Take(handed))
                {
                    if (!Intact(handed))
                        faults++;
                    Release(random, handed);
                }
                if (own.size() < 48 && random() % 2 == 0)
                {
                    // Temporary blocks stay on their thread; the others may travel.
                    const MemLabelIdentifier label = kStressLabels[random() % kLabelCount];
                    Block block = Make(random, label, (unsigned char)(0x20 + w));
                    if (block.p == nullptr)
                    {
                        failures++;
                        continue;
                    }
                    if (!IsTempLabel(label) && random() % 3 == 0)
                    {
                        if (random() % 2 == 0)
                            toMain.Put(block);
                        else
                            toWorker[(w + 1) % kWorkers].Put(block);
                        continue;
                    }
                    own.push_back(block);
                }
                else if (!own.empty())
                {
                    // Temporary blocks go in reverse order most of the time, like scratch memory.
                    const size_t index = random() % 4 == 0 ? random() % own.size() : own.size() - 1;
                    if (!Intact(own[index]))
                        faults++;
                    Release(random, own[index]);
                    own[index] = own.back();
                    own.pop_back();
                }
            }
            for (const Block& block : own)
                Release(random, block);
            finished++;
        });
    }

    // The main thread allocates under every label too, releases what the workers hand it, and
    // runs the frame's maintenance, which carries out the releases deferred to it.
    std::mt19937 random(7);
    while (finished.load() < kWorkers)
    {
        Block handed;
        while (toMain.Take(handed))
        {
            if (!Intact(handed))
                faults++;
            Release(random, handed);
        }
        const MemLabelIdentifier label = kStressLabels[random() % (kLabelCount - 1)];  // no temporary blocks here
        Block block = Make(random, label, 0x11);
        if (block.p == nullptr)
            failures++;
        else if (random() % 3 == 0)
            toWorker[random() % kWorkers].Put(block);
        else if (mine.size() < mine.capacity())
            mine.push_back(block);
        else
            Release(random, block);
        if (mine.size() >= 64)
        {
            for (const Block& b : mine)
            {
                if (!Intact(b))
                    faults++;
                Release(random, b);
            }
            mine.clear();
            manager.FrameMaintenance(false);
        }
    }
    for (std::thread& worker : workers)
        worker.join();
    Block handed;
    while (toMain.Take(handed))
        Release(random, handed);
    for (HandOver& queue : toWorker)
        while (queue.Take(handed))
            Release(random, handed);
    for (const Block& b : mine)
        Release(random, b);
    mine.clear();
    manager.FrameMaintenance(true);

    EXPECT_EQ(0, faults.load());
    EXPECT_EQ(0, failures.load());
    for (int i = 0; i < kLabelCount; i++)
        EXPECT_EQ(before[i], manager.GetAllocatorForLabel(kStressLabels[i])->GetAllocatedSize()) << GetMemLabelName(kStressLabels[i]);
    if (manager.GetBucketAllocator() != nullptr)
    {
        EXPECT_EQ(bucketBefore, manager.GetBucketAllocator()->GetAllocatedSize());
    }
    EXPECT_EQ(totalBefore, manager.GetTotalAllocatedMemory());
}
}
