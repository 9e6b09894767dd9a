#pragma once
#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Memory/BucketAllocator.h"
#include "Foundation/Memory/BucketAllocatorQuickPaths.h"
#include "Foundation/Memory/DynamicHeapAllocator.h"
#include "Foundation/Threads/Thread.h"
#include "Foundation/Threads/Mutex.h"

#include <atomic>

// The main thread allocates from a heap of its own without any lock; every other thread uses a
// shared locked heap; small blocks come from the shared bucket allocator before either heap. A
// worker thread that releases a block of the main thread's heap queues it (a lock-free list linked
// through the queued blocks themselves), and the main thread releases the queue at its next
// allocation and at every frame's maintenance.
//
// Each worker thread keeps a cache of the shared heap's pool blocks up to 32 KiB in front of it,
// in size classes four to an octave: a worker's release goes to its cache and its allocation takes
// from it, so workers take the heap's lock only to refill a class (several blocks at once) or to
// hand half of a full one back. Cached blocks count as released in the allocator's sizes and
// counts (the heap's own counters still hold them); the peak is the heaps' peaks. A worker's
// cache goes back to the heap when the thread ends or cleans up, and when the allocator is
// destroyed.
class ThreadSplitAllocator final : public AllocatorBase
{
public:
    ThreadSplitAllocator(const char* name, BucketAllocator* bucketAllocator, DynamicHeapAllocator* mainHeap, DynamicHeapAllocator* threadHeap);
    ~ThreadSplitAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    bool CheckIntegrity() override;

    size_t GetAllocatedSize() const override;
    size_t GetReservedSize() const override;
    size_t GetOverheadSize() const override;
    // The live blocks and peaks of both heaps (the bucket allocator is counted on its own).
    int GetAllocationCount() const override;
    size_t GetPeakAllocatedSize() const override;

    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    // The first steps of Allocate and TryDeallocate, for the memory manager to take without the
    // virtual calls: a bucket-sized request or a bucket block on any thread, and on the main thread
    // a request of at most 16-byte alignment from the main heap's front pool (the queued releases
    // carried out first) or the release of a block of one of its indexed pools. Null or false when
    // the full path must serve it.
    void* AllocateQuick(size_t size, size_t align)
    {
        if (m_BucketAllocator != nullptr && m_BucketAllocator->CanServe(size, align))
        {
            if (void* p = m_BucketAllocator->AllocateFromThreadCache(size))
                return p;
            return m_BucketAllocator->Allocate(size, align);
        }
        if (align > 16 || !Thread::CurrentThreadIsMainThread())
            return nullptr;
        if (m_DeferredHead.load(std::memory_order_relaxed) != nullptr)
            ReleaseDeferred();
        return m_MainHeap->AllocateFromFrontPool(size, align);
    }
    __attribute__((always_inline)) bool TryDeallocateQuick(void* p)
    {
        if (m_BucketAllocator != nullptr && m_BucketAllocator->IsInBlocks(p))
        {
            if (!m_BucketAllocator->ReleaseToThreadCache(p))
                m_BucketAllocator->Deallocate(p);
            return true;
        }
        return Thread::CurrentThreadIsMainThread() && m_MainHeap->ReleaseIndexedPoolBlock(p);
    }

    BucketAllocator* GetBucketAllocator() const { return m_BucketAllocator; }
    DynamicHeapAllocator* GetMainHeap() const { return m_MainHeap; }
    DynamicHeapAllocator* GetThreadHeap() const { return m_ThreadHeap; }
    // Releases queued by worker threads and not yet carried out (counted along the queue: on the
    // main thread, which alone takes from it).
    int GetPendingReleaseCount() const;

    // Per-thread cache of one allocator (defined in the .cpp; lives in the thread's own storage).
    struct ThreadCache;
    // Gives the calling thread's cached blocks back to the worker heap.
    void FlushCurrentThreadCache();
    // Blocks, and their bytes, held in the worker threads' caches.
    int GetCachedBlockCount() const;
    size_t GetCachedBytes() const;

private:
    bool IsMainThread() const;
    DynamicHeapAllocator* CurrentHeap() const;
    void ReleaseDeferred();
    void QueueRelease(void* p);
    ThreadCache* CurrentThreadCache();
    void* AllocateCached(size_t size);
    bool ReleaseCached(void* p);
    friend struct ThreadHeapCacheTraits;

    BucketAllocator* m_BucketAllocator;
    DynamicHeapAllocator* m_MainHeap;
    DynamicHeapAllocator* m_ThreadHeap;
    // Workers change the deferred queue on every release of a main-heap block: its line is its own,
    // so that those changes do not take the main thread's heap pointers away from it.
    alignas(64) std::atomic<void*> m_DeferredHead;  // main-heap blocks released on workers, each holding the next
    alignas(64) ThreadCache* m_ThreadCaches;  // every thread's cache of this allocator (under the cache registry's lock)
};
