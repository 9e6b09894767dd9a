#include <gtest/gtest.h>

#include "Foundation/Memory/BucketAllocator.h"
#include "Foundation/Memory/DynamicHeapAllocator.h"
#include "Foundation/Memory/SystemHeap.h"
#include "Foundation/Memory/Tlsf.h"
#include "OutputCapture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
const size_t kPool = 64 * 1024;

// What a block should hold: its size and the byte it was filled with.
struct ShadowBlock
{
    size_t size;
    size_t align;
    unsigned char fill;
};

bool HoldsFill(const void* p, const ShadowBlock& block)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < block.size; i++)
        if (bytes[i] != block.fill)
            return false;
    return true;
}

// Random allocations, reallocations and releases, with sizes from a few bytes to beyond the pool
// size, checked against a shadow map; the heap's integrity check runs after every step.
void FuzzAgainstAShadowMap(bool useLocking)
{
    DynamicHeapAllocator heap(kPool, 1024, useLocking, nullptr, "FUZZ_HEAP");
    std::map<void*, ShadowBlock> shadow;
    std::mt19937 random(20261216);
    const size_t aligns[] = {16, 16, 16, 32, 64, 256};
    unsigned char nextFill = 1;
    auto randomSize = [&]() -> size_t {
        switch (random() % 10)
        {
            case 0: return kPool + random() % 5000;          // beyond a pool: direct
            case 1: return kPool / 4 + random() % 4000;      // a quarter or more
            case 2: case 3: return 1 + random() % 4000;
            default: return 1 + random() % 600;
        }
    };
    for (int step = 0; step < 3000; step++)
    {
        const int op = (int)(random() % 10);
        if (shadow.empty() || op < 5)
        {
            const size_t size = randomSize();
            const size_t align = aligns[random() % 6];
            void* p = heap.Allocate(size, align);
            ASSERT_NE(nullptr, p) << "step " << step;
            ASSERT_EQ(0u, (uintptr_t)p % align);
            ASSERT_EQ(0u, shadow.count(p)) << "handed out twice";
            ASSERT_GE(heap.GetPtrSize(p), size);
            std::memset(p, nextFill, size);
            shadow[p] = {size, align, nextFill++};
        }
        else
        {
            auto it = shadow.begin();
            std::advance(it, random() % shadow.size());
            ASSERT_TRUE(heap.Contains(it->first));
            ASSERT_TRUE(HoldsFill(it->first, it->second)) << "step " << step;
            if (op < 8)
            {
                ShadowBlock block = it->second;
                const size_t size = randomSize();
                void* q = heap.Reallocate(it->first, size, block.align);
                ASSERT_NE(nullptr, q);
                ASSERT_EQ(0u, (uintptr_t)q % block.align);
                shadow.erase(it);
                ShadowBlock kept = {std::min(size, block.size), block.align, block.fill};
                ASSERT_TRUE(HoldsFill(q, kept)) << "reallocation lost bytes at step " << step;
                std::memset(q, nextFill, size);
                shadow[q] = {size, block.align, nextFill++};
            }
            else
            {
                EXPECT_TRUE(heap.TryDeallocate(it->first));
                shadow.erase(it);
            }
        }
        ASSERT_TRUE(heap.CheckIntegrity()) << "step " << step;
        ASSERT_EQ((int)shadow.size(), heap.GetAllocationCount());
        size_t total = 0;
        for (auto& entry : shadow)
            total += heap.GetPtrSize(entry.first);
        ASSERT_EQ(total, heap.GetAllocatedSize()) << "step " << step;
    }
    for (auto& entry : shadow)
        ASSERT_TRUE(HoldsFill(entry.first, entry.second));
    for (auto& entry : shadow)
        heap.Deallocate(entry.first);
    EXPECT_EQ(0, heap.GetAllocationCount());
    EXPECT_EQ(0u, heap.GetAllocatedSize());
    // Every pool went back to the system as its last block left.
    EXPECT_EQ(0u, heap.GetReservedSize());
    EXPECT_EQ(0, heap.GetPoolCount(true) + heap.GetPoolCount(false));
    EXPECT_EQ(0, heap.GetDirectAllocationCount());
    EXPECT_EQ(0u, heap.GetOverheadSize());
}

// A locking heap, and one without the lock (which keeps released blocks for reuse).
TEST(DynamicHeapAllocator, FuzzAgainstAShadowMap)
{
    for (bool useLocking : {true, false})
    {
        SCOPED_TRACE(useLocking ? "use-lock flag" : "no lock");
        FuzzAgainstAShadowMap(useLocking);
        if (HasFatalFailure())
            return;
    }
}

// A heap without the lock keeps a released block for the next request of its size: the counters
// drop and rise as TLSF's release and allocation would have them; the kept blocks go back to TLSF
// when their pool empties (which then goes back to the system), before a reallocation, and when
// the front pool cannot serve a request.
TEST(DynamicHeapAllocator, AHeapWithoutTheLockKeepsReleasedBlocksForTheSameSize)
{
    DynamicHeapAllocator heap(kPool, 0, false, nullptr, "KEEPING");
    void* a = heap.Allocate(3000, 16);  // rounded to 3008
    void* b = heap.Allocate(3000, 16);
    void* c = heap.Allocate(5000, 16);
    const size_t sizeA = heap.GetPtrSize(a);
    EXPECT_EQ(3008u, sizeA);
    const size_t peak = heap.GetPeakAllocatedSize();
    heap.Deallocate(a);
    EXPECT_EQ(2, heap.GetAllocationCount());
    EXPECT_EQ(heap.GetPtrSize(b) + heap.GetPtrSize(c), heap.GetAllocatedSize());
    EXPECT_TRUE(heap.CheckIntegrity());
    void* again = heap.Allocate(2990, 16);  // the same rounded size: the kept block
    EXPECT_EQ(a, again);
    EXPECT_EQ(sizeA, heap.GetPtrSize(again));
    EXPECT_EQ(3, heap.GetAllocationCount());
    EXPECT_EQ(peak, heap.GetPeakAllocatedSize());
    void* other = heap.Allocate(4000, 16);  // another size is not served by it
    EXPECT_NE(a, other);

    // A kept block behind a reallocated one goes back first, so the block grows in place.
    heap.Deallocate(other);
    heap.Deallocate(c);
    char* grown = static_cast<char*>(heap.Reallocate(b, 9000, 16));
    EXPECT_EQ(b, grown);

    // The pool's last live block: the kept ones go back with it and the pool is released.
    heap.Deallocate(again);
    EXPECT_EQ(1, heap.GetPoolCount(false));
    heap.Deallocate(grown);
    EXPECT_EQ(0, heap.GetAllocationCount());
    EXPECT_EQ(0u, heap.GetAllocatedSize());
    EXPECT_EQ(0, heap.GetPoolCount(false));
    EXPECT_EQ(0u, heap.GetReservedSize());

    // Kept blocks the front pool needs go back before another pool is made.
    std::vector<void*> blocks;
    for (int i = 0; i < 8; i++)
        blocks.push_back(heap.Allocate(6000, 16));
    ASSERT_EQ(1, heap.GetPoolCount(false));
    for (int i = 0; i < 4; i++)
        heap.Deallocate(blocks[i]);  // adjacent blocks, all kept
    void* large = heap.Allocate(12000, 16);  // fits only in the space the kept blocks hold
    EXPECT_TRUE(heap.IsInPoolList(large, false));
    EXPECT_EQ(1, heap.GetPoolCount(false));
    EXPECT_EQ(kPool, heap.GetReservedSize());
    EXPECT_TRUE(heap.CheckIntegrity());
    heap.Deallocate(large);
    for (int i = 4; i < 8; i++)
        heap.Deallocate(blocks[i]);
    EXPECT_EQ(0u, heap.GetReservedSize());
}

TEST(DynamicHeapAllocator, IntegrityCheckFindsADamagedPool)
{
    DynamicHeapAllocator heap(kPool, 0, true, nullptr, "DAMAGED");
    char* a = static_cast<char*>(heap.Allocate(100, 16));
    char* b = static_cast<char*>(heap.Allocate(100, 16));
    heap.Deallocate(a);
    EXPECT_TRUE(heap.CheckIntegrity());
    char saved[8];
    std::memcpy(saved, b - 8, 8);
    std::memset(b - 8, 0xFF, 8);  // the header in front of b: an underrun by the block before it
    EXPECT_FALSE(heap.CheckIntegrity());
    std::memcpy(b - 8, saved, 8);
    EXPECT_TRUE(heap.CheckIntegrity());
    heap.Deallocate(b);
}

TEST(DynamicHeapAllocator, RequestsOfAPoolOrMoreAreDirect)
{
    DynamicHeapAllocator heap(kPool, 0, true, nullptr, "DIRECT");
    struct Case { size_t size; bool direct; };
    const Case cases[] = {{kPool, true}, {kPool + 1, true}, {kPool - 1, true}, {kPool / 4, true}, {kPool / 4 - 64, false}};
    for (const Case& c : cases)
    {
        void* p = heap.Allocate(c.size, 16);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.direct ? 1 : 0, heap.GetDirectAllocationCount()) << c.size;
        if (c.direct)
        {
            EXPECT_EQ(c.size, heap.GetPtrSize(p));  // the requested size
            EXPECT_EQ(c.size, heap.GetReservedSize());
            EXPECT_EQ(c.size, heap.GetAllocatedSize());
            EXPECT_EQ(16u - 1 + 8, heap.GetOverheadSize());
            // In front of the header: a run of 0xAA whose last 4 bytes hold its length.
            uint64_t header;
            std::memcpy(&header, static_cast<char*>(p) - 8, 8);
            EXPECT_EQ(((uint64_t)c.size << 1) | 1, header);
            uint32_t run;
            std::memcpy(&run, static_cast<char*>(p) - 12, 4);
            EXPECT_GE(run, 8u);
            EXPECT_EQ(0xAA, (unsigned char)*(static_cast<char*>(p) - 8 - run));
        }
        EXPECT_TRUE(heap.Contains(p));
        EXPECT_FALSE(heap.Contains(static_cast<char*>(p) + (c.direct ? 16 : kPool)));
        heap.Deallocate(p);
        EXPECT_EQ(0u, heap.GetReservedSize());
    }
}

TEST(DynamicHeapAllocator, PoolsGrowAndShrinkAndSmallRequestsHaveTheirOwnList)
{
    DynamicHeapAllocator heap(kPool, 1024, false, nullptr, "ALLOC_DEFAULT_MAIN");
    void* small = heap.Allocate(512, 16);
    void* large = heap.Allocate(2048, 16);
    EXPECT_TRUE(heap.IsInPoolList(small, true));
    EXPECT_TRUE(heap.IsInPoolList(large, false));
    EXPECT_EQ(1, heap.GetPoolCount(true));
    EXPECT_EQ(1, heap.GetPoolCount(false));
    EXPECT_EQ(2 * kPool, heap.GetReservedSize());
    // The rounded size decides: 512 stays 512, 2048 stays 2048 (multiples of 2^(log2 - 5)).
    EXPECT_EQ(512u, heap.GetPtrSize(small));
    EXPECT_EQ(2048u, heap.GetPtrSize(large));

    // More 8 KiB blocks than one pool holds: new pools are added.
    std::vector<void*> blocks;
    for (int i = 0; i < 40; i++)
        blocks.push_back(heap.Allocate(8000, 16));
    const int grown = heap.GetPoolCount(false);
    EXPECT_GE(grown, 5);
    // Freeing a pool's last block returns it: the reserved size drops by whole pools.
    for (void* p : blocks)
        heap.Deallocate(p);
    EXPECT_EQ(1, heap.GetPoolCount(false));
    heap.Deallocate(large);
    EXPECT_EQ(0, heap.GetPoolCount(false));
    EXPECT_EQ(kPool, heap.GetReservedSize());
    heap.Deallocate(small);
    EXPECT_EQ(0u, heap.GetReservedSize());
    EXPECT_GE(heap.GetPeakAllocatedSize(), 40u * 8000u);
}

bool RefuseFullPools(size_t size) { return size >= kPool; }

TEST(DynamicHeapAllocator, APoolIsHalvedWhileTheSystemRefusesIt)
{
    DynamicHeapAllocator heap(kPool, 0, true, nullptr, "HALVED");
    SetSystemHeapRefusalHook(RefuseFullPools);
    void* p = heap.Allocate(1000, 16);
    void* big = heap.Allocate(kPool / 4 - 100, 16);  // served from pools while it fits them
    SetSystemHeapRefusalHook(nullptr);
    ASSERT_NE(nullptr, p);
    ASSERT_NE(nullptr, big);
    EXPECT_EQ(0, heap.GetDirectAllocationCount());
    EXPECT_EQ(1, heap.GetPoolCount(false));
    EXPECT_EQ(kPool / 2, heap.GetReservedSize());
    heap.Deallocate(p);
    heap.Deallocate(big);
    EXPECT_EQ(0u, heap.GetReservedSize());
}

bool RefuseLarge(size_t size) { return size > 100000; }

TEST(DynamicHeapAllocator, DirectAllocationProbesFiveTimesThenGivesUp)
{
    DynamicHeapAllocator heap(kPool, 0, true, nullptr, "PROBED");
    SetSystemHeapRefusalHook(RefuseLarge);
    OutputCapture capture;
    void* p = heap.Allocate(200000, 16);
    std::string output = capture.Stop();
    SetSystemHeapRefusalHook(nullptr);
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ("DynamicHeapAllocator allocation probe 1 failed - Could not get memory for large allocation 200000.\n"
              "DynamicHeapAllocator allocation probe 2 failed - Could not get memory for large allocation 200000.\n"
              "DynamicHeapAllocator allocation probe 3 failed - Could not get memory for large allocation 200000.\n"
              "DynamicHeapAllocator allocation probe 4 failed - Could not get memory for large allocation 200000.\n"
              "DynamicHeapAllocator out of memory - Could not get memory for large allocation 200000!\n",
              output);
    EXPECT_EQ(0, heap.GetAllocationCount());
    EXPECT_EQ(0u, heap.GetReservedSize());
}

TEST(DynamicHeapAllocator, ReallocationGrowsInPlaceMovesAndKeepsTheOldBlockOnFailure)
{
    DynamicHeapAllocator heap(kPool, 0, false, nullptr, "REALLOC");
    char* p = static_cast<char*>(heap.Allocate(100, 16));
    std::memcpy(p, "contents", 9);
    // Nothing follows p in its pool: it grows in place.
    char* q = static_cast<char*>(heap.Reallocate(p, 3000, 16));
    EXPECT_EQ(p, q);
    EXPECT_STREQ("contents", q);
    EXPECT_EQ(heap.GetPtrSize(q), heap.GetAllocatedSize());
    // A block behind it: growing moves it within the pool.
    void* blocker = heap.Allocate(100, 16);
    char* r = static_cast<char*>(heap.Reallocate(q, 6000, 16));
    EXPECT_NE(q, r);
    EXPECT_STREQ("contents", r);
    // Beyond the pool: becomes direct.
    char* s = static_cast<char*>(heap.Reallocate(r, kPool * 2, 16));
    EXPECT_EQ(1, heap.GetDirectAllocationCount());
    EXPECT_STREQ("contents", s);
    // The system refuses the new block: null, and the old block is kept intact.
    SetSystemHeapRefusalHook(RefuseLarge);
    OutputCapture quiet;
    EXPECT_EQ(nullptr, heap.Reallocate(s, kPool * 4, 16));
    quiet.Stop();
    SetSystemHeapRefusalHook(nullptr);
    EXPECT_TRUE(heap.Contains(s));
    EXPECT_STREQ("contents", s);
    heap.Deallocate(s);
    heap.Deallocate(blocker);
    EXPECT_EQ(0u, heap.GetReservedSize());
    EXPECT_TRUE(heap.CheckIntegrity());
}

TEST(DynamicHeapAllocator, AnAttachedBucketAllocatorServesSmallRequests)
{
    BucketAllocator bucket("BUCKET", 16, 8, 4 * 1024 * 1024, 1);
    DynamicHeapAllocator heap(kPool, 0, true, &bucket, "WITH_BUCKET");
    void* p = heap.Allocate(40, 16);
    EXPECT_TRUE(bucket.Contains(p));
    EXPECT_TRUE(heap.Contains(p));
    EXPECT_EQ(48u, heap.GetPtrSize(p));
    void* moved = heap.Reallocate(p, 500, 16);
    EXPECT_FALSE(bucket.Contains(moved));
    EXPECT_EQ(0u, bucket.GetAllocatedSize());
    void* aligned = heap.Allocate(40, 64);  // too strict an alignment for the buckets
    EXPECT_FALSE(bucket.Contains(aligned));
    heap.Deallocate(moved);
    heap.Deallocate(aligned);
    EXPECT_EQ(0u, heap.GetReservedSize());
}

// A heap indexes its pools for lookups without the lock: a live pool block answers with its block
// size, anything else (a direct block, another heap's block, a pool released since) with 0; pools
// are aligned to the pool size; batches allocate and release under one lock.
TEST(DynamicHeapAllocator, AHeapFindsItsPoolBlocksWithoutTheLock)
{
    DynamicHeapAllocator heap(kPool, 1024, true, nullptr, "INDEXED");
    DynamicHeapAllocator unlocked(kPool, 1024, false, nullptr, "PLAIN");
    void* blocks[8];
    ASSERT_EQ(8, heap.AllocateBatch(3000, 16, blocks, 8));
    EXPECT_EQ(8, heap.GetAllocationCount());
    for (void* p : blocks)
    {
        EXPECT_EQ(heap.GetPtrSize(p), heap.GetIndexedPoolBlockSize(p));
        EXPECT_GE(heap.GetIndexedPoolBlockSize(p), 3000u);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16);
    }
    void* small = heap.Allocate(100, 16);  // the small-request list is indexed too
    EXPECT_EQ(heap.GetPtrSize(small), heap.GetIndexedPoolBlockSize(small));
    void* direct = heap.Allocate(kPool * 2, 16);
    EXPECT_EQ(0u, heap.GetIndexedPoolBlockSize(direct));
    void* plain = unlocked.Allocate(3000, 16);
    EXPECT_EQ(unlocked.GetPtrSize(plain), unlocked.GetIndexedPoolBlockSize(plain));
    EXPECT_EQ(0u, heap.GetIndexedPoolBlockSize(plain));
    EXPECT_EQ(0u, unlocked.GetIndexedPoolBlockSize(blocks[0]));
    EXPECT_EQ(0u, heap.GetIndexedPoolBlockSize(nullptr));
    // Every pool starts on a multiple of the pool size.
    EXPECT_TRUE(heap.IsInPoolList(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(blocks[0]) & ~(uintptr_t)(kPool - 1)), false));

    heap.DeallocateBatch(blocks, 8);
    EXPECT_EQ(2, heap.GetAllocationCount());
    heap.Deallocate(small);
    heap.Deallocate(direct);
    EXPECT_EQ(0, heap.GetAllocationCount());
    EXPECT_EQ(0u, heap.GetReservedSize());
    // The pools are gone, and so are their index entries (nothing is read at the old address).
    EXPECT_EQ(0u, heap.GetIndexedPoolBlockSize(blocks[0]));
    unlocked.Deallocate(plain);
    // A request too large for a batch gets nothing.
    EXPECT_EQ(0, heap.AllocateBatch(kPool / 2, 16, blocks, 2));
}

// A new pool leaves its list heads unwritten (a head is read only while its bitmap bit is set), so
// the bytes the memory held before must not matter: pools made over zeros, over a byte pattern and
// over words pointing back into the control structure run the same random sequence of requests,
// resizes and releases, hand out the same offsets and pass the checks after every step.
TEST(Tlsf, PoolsOverAnyOldBytesHandOutTheSameBlocks)
{
    const size_t kBytes = 256 * 1024;
    const int kPools = 3;
    // Equally aligned memory (aligned requests then land at the same offsets in every pool).
    const size_t kWords = kBytes / 8;
    std::vector<uint64_t> storage(kPools * kWords + 4096 / 8);
    uint64_t* first = reinterpret_cast<uint64_t*>((reinterpret_cast<uintptr_t>(storage.data()) + 4095) & ~(uintptr_t)4095);
    uint64_t* memory[kPools] = {first, first + kWords, first + 2 * kWords};
    std::fill(memory[0], memory[0] + kWords, 0);
    std::fill(memory[1], memory[1] + kWords, 0xA5A5A5A5A5A5A5A5ull);
    for (size_t i = 0; i < kWords; i++)
        memory[2][i] = reinterpret_cast<uint64_t>(memory[2] + (i * 7919) % (kTlsfControlSize / 8));
    Tlsf pools[kPools];
    char* bases[kPools];
    for (int k = 0; k < kPools; k++)
    {
        pools[k] = TlsfCreate(memory[k], kBytes);
        ASSERT_NE(nullptr, pools[k]);
        bases[k] = static_cast<char*>(TlsfGetPool(pools[k]));
    }
    std::mt19937 random(20261221);
    const size_t aligns[] = {8, 16, 16, 16, 32, 64, 256};
    std::vector<size_t> live;  // offsets of live blocks, the same in every pool
    for (int step = 0; step < 4000; step++)
    {
        const int op = (int)(random() % 10);
        const size_t size = random() % 4 == 0 ? 1 + random() % 20000 : 1 + random() % 700;
        const size_t align = aligns[random() % 7];
        if (live.empty() || op < 5)
        {
            void* got = TlsfMemalign(pools[0], size, align);
            for (int k = 1; k < kPools; k++)
            {
                void* p = TlsfMemalign(pools[k], size, align);
                ASSERT_EQ(got == nullptr, p == nullptr) << "step " << step;
                if (got != nullptr)
                {
                    ASSERT_EQ(static_cast<char*>(got) - bases[0], static_cast<char*>(p) - bases[k]) << "step " << step;
                }
            }
            if (got != nullptr)
                live.push_back((size_t)(static_cast<char*>(got) - bases[0]));
        }
        else if (op < 7)
        {
            const size_t index = random() % live.size();
            void* got = TlsfReallocAligned(pools[0], bases[0] + live[index], size, 16);
            for (int k = 1; k < kPools; k++)
            {
                void* p = TlsfReallocAligned(pools[k], bases[k] + live[index], size, 16);
                ASSERT_EQ(got == nullptr, p == nullptr) << "step " << step;
                if (got != nullptr)
                {
                    ASSERT_EQ(static_cast<char*>(got) - bases[0], static_cast<char*>(p) - bases[k]) << "step " << step;
                }
            }
            if (got != nullptr)
                live[index] = (size_t)(static_cast<char*>(got) - bases[0]);
        }
        else
        {
            const size_t index = random() % live.size();
            for (int k = 0; k < kPools; k++)
                TlsfFree(pools[k], bases[k] + live[index]);
            live[index] = live.back();
            live.pop_back();
        }
        for (int k = 0; k < kPools; k++)
        {
            ASSERT_EQ(0, TlsfCheck(pools[k])) << "pool " << k << " step " << step;
            ASSERT_EQ(0, TlsfWalkPool(pools[k], TlsfPoolUsableSize(kBytes), nullptr, nullptr)) << "pool " << k << " step " << step;
        }
    }
    // Everything released: each pool is one free block over the whole pool again.
    for (size_t offset : live)
        for (int k = 0; k < kPools; k++)
            TlsfFree(pools[k], bases[k] + offset);
    for (int k = 0; k < kPools; k++)
    {
        EXPECT_EQ(0, TlsfCheck(pools[k]));
        std::vector<std::pair<size_t, bool>> blocks;
        TlsfWalkPool(pools[k], 0, [](void*, size_t size, bool used, void* user) {
            static_cast<std::vector<std::pair<size_t, bool>>*>(user)->push_back({size, used});
        }, &blocks);
        ASSERT_EQ(1u, blocks.size()) << "pool " << k;
        EXPECT_EQ(TlsfPoolUsableSize(kBytes), blocks[0].first);
        EXPECT_FALSE(blocks[0].second);
    }
}

TEST(Tlsf, CreateRefusesMemoryTooSmallForAPool)
{
    alignas(16) static char memory[8192];
    OutputCapture capture;
    EXPECT_EQ(nullptr, TlsfCreate(memory, 6575));
    EXPECT_EQ("tlsf_create: Pool size must be at least 6576 bytes.\n", capture.Stop());
    Tlsf tlsf = TlsfCreate(memory, 6576);
    ASSERT_NE(nullptr, tlsf);
    EXPECT_EQ(memory + kTlsfControlSize, TlsfGetPool(tlsf));
    EXPECT_EQ(24u, TlsfPoolUsableSize(6576));
    void* p = TlsfMemalign(tlsf, 24, 8);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(24u, TlsfBlockSize(p));
    EXPECT_EQ(nullptr, TlsfMemalign(tlsf, 8, 8));
    TlsfFree(tlsf, p);
    EXPECT_EQ(0, TlsfCheck(tlsf));
    EXPECT_EQ(0, TlsfWalkPool(tlsf, 24, nullptr, nullptr));
}
}
