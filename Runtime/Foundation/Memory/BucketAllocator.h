#pragma once
#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

// Small fixed-size blocks without a lock on the fast path. Buckets hold elements of step, 2·step,
// ... bytes; each bucket carves 16 KiB pages out of large blocks taken from the system heap and
// keeps its free elements on a lock-free stack. A page starts with its bucket's element size, so a
// pointer finds its bucket from its page. When no block is left to carve, a bucket that runs empty
// refuses from then on and its requests fall through to the heaps.
//
// Each thread keeps a small cache of free elements per bucket in front of the shared free lists:
// a release goes to the releasing thread's cache and an allocation takes from it first, so a thread
// that allocates and releases small blocks touches no shared cache line. A cache that grows past its
// limit hands half of its elements back to the shared list in one step; an empty one takes a few
// from it. The live counts are kept per thread as well and summed when read (GetAllocatedSize); the
// peak follows the summed count each time a thread goes to the shared list. A thread's caches go
// back to the shared lists when it ends, and a destroyed allocator forgets every thread's cache.
class BucketAllocator final : public AllocatorBase
{
public:
    enum
    {
        kPageSize = 16 * 1024,
        kPageHeaderSize = 16
    };

    BucketAllocator(const char* name, size_t bucketStep, size_t bucketCount, size_t blockSize, size_t maxBlocks);
    ~BucketAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    size_t GetAllocatedSize() const override;
    size_t GetReservedSize() const override;
    size_t GetPeakAllocatedSize() const override;
    size_t GetOverheadSize() const override { return 0; }

    // Whether a request of this size and alignment is one the buckets serve.
    bool CanServe(size_t size, size_t align) const { return size <= m_MaxBucketSize && align <= 16; }
    size_t GetMaxBucketSize() const { return m_MaxBucketSize; }
    int GetBlockCount() const { return m_BlockCount.load(std::memory_order_acquire); }
    // The aligned start of a block's carving area (tests check where pages land).
    char* GetBlockAlignedStart(int index) const { return m_Blocks[index].alignedStart; }
    int GetBucketPageCount(int bucket) const;
    bool CanBucketGrow(int bucket) const;

    // Whether p lies in one of the blocks added so far (Contains without the virtual call).
    bool IsInBlocks(const void* p) const
    {
        const int count = m_BlockCount.load(std::memory_order_acquire);
        for (int i = 0; i < count; i++)
            if (p >= m_Blocks[i].start && p < m_Blocks[i].end)
                return true;
        return false;
    }
    // The memory manager's quick paths, inline in BucketAllocatorQuickPaths.h: a request of at most
    // the largest bucket size served from the calling thread's cache, and the release of one of the
    // blocks' elements into it. Null or false, with nothing changed, when the cache cannot serve it
    // without the shared lists (no cache yet, an empty or a full bin, an uncached bucket); the
    // caller then takes Allocate or Deallocate. The counts move as on the full paths.
    void* AllocateFromThreadCache(size_t size);
    bool ReleaseToThreadCache(void* p);

    // Per-thread cache of one allocator (in BucketAllocatorQuickPaths.h; lives in the thread's own storage).
    struct ThreadCache;
    // Gives the calling thread's cached elements of every bucket back to the shared lists.
    void FlushCurrentThreadCache();

private:
    // Tagged lock-free stack of free elements: a pointer and a counter changed together.
    struct alignas(16) FreeList
    {
        void* head;
        uint64_t tag;
        void Push(void* element);
        void PushChain(void* first, void* last);
        void* Pop();
    };

    struct Bucket
    {
        FreeList freeList;
        std::atomic<int> usedCount;
        std::atomic<int> pageCount;
        std::atomic<int> peakUsedCount;
        std::atomic<int> canGrow;
        int elementSize;
        int elementStride;
        Mutex growMutex;
    };

    struct Block
    {
        char* start;
        char* end;
        char* alignedStart;
    };

    Bucket* BucketOf(const void* p) const;
    int BucketIndexOf(const void* p) const;
    bool GrowBucket(Bucket& bucket);
    bool AddBlock();
    void* PopShared(Bucket& bucket);
    void* AllocateSlow(ThreadCache* cache, int index);
    void ReleaseToShared(ThreadCache* cache, int index);
    ThreadCache* CurrentThreadCache();
    friend struct BucketCacheTraits;

    uint32_t m_BucketStep;
    uint32_t m_BucketStepLog2;
    uint32_t m_MaxBucketSize;
    uint32_t m_BlockSize;
    Block* m_Blocks;
    std::atomic<int> m_BlockCount;
    std::atomic<int32_t> m_PageCursor;  // block index in the low 8 bits, page offset above
    uint32_t m_MaxBlocks;
    Bucket** m_Buckets;
    uint32_t m_BucketCount;
    Mutex m_Mutex;
    ThreadCache* m_ThreadCaches;  // every thread's cache of this allocator (under the cache registry's lock)
};
