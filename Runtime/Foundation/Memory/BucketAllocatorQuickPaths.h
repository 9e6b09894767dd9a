#pragma once
// The bucket allocator's per-thread caches and its quick paths (a request from the calling
// thread's cache, a release into it), inline: the memory manager's common small request and
// release run them without a call. Included by the allocator itself and by the memory manager.
#include "Foundation/Memory/BucketAllocator.h"
#include "Foundation/Memory/ThreadCacheSlots.h"

#include <atomic>
#include <cstdint>

namespace BucketAllocatorCache
{
// Buckets beyond this index are not cached (the player's allocator has 8).
constexpr int kMaxCachedBuckets = 16;
// A cache holding this many elements of one bucket gives half of them back to the shared list.
constexpr uint32_t kCacheLimit = 64;
// Elements taken from the shared list at once when a cache runs empty.
constexpr uint32_t kRefillCount = 16;
// Allocators one thread keeps caches for at once; a further one takes over the oldest slot.
constexpr int kThreadSlots = 4;

inline void* NextOf(void* element) { return *static_cast<void**>(element); }
inline void SetNext(void* element, void* next) { *static_cast<void**>(element) = next; }
}

struct BucketAllocator::ThreadCache
{
    struct Bin
    {
        void* head = nullptr;
        uint32_t count = 0;
        // Allocations minus releases by this thread not yet added to the bucket's live count; only
        // the owning thread writes it, readers of the counters sum it under the registry's lock.
        std::atomic<int32_t> used{0};

        int32_t Used() const { return used.load(std::memory_order_relaxed); }
        void AddUsed(int32_t n) { used.store(used.load(std::memory_order_relaxed) + n, std::memory_order_relaxed); }
    };

    uint32_t ownerId = 0;              // identifier of the allocator the slot serves (0: none); owning thread only
    BucketAllocator* owner = nullptr;  // null once detached; under the registry's lock
    ThreadCache* prev = nullptr;       // the owner's list of caches; under the registry's lock
    ThreadCache* next = nullptr;
    Bin bins[BucketAllocatorCache::kMaxCachedBuckets];
};

// The thread caches' slots: a slot's elements go back to their buckets' shared lists and its live
// counts into the buckets' counts.
struct BucketCacheTraits
{
    using Owner = BucketAllocator;
    using Slot = BucketAllocator::ThreadCache;
    static Slot*& Head(Owner& owner) { return owner.m_ThreadCaches; }
    static uint32_t Id(const Owner& owner) { return owner.GetAllocatorIdentifier(); }
    static void GiveBack(Slot& slot);
    static void Clear(Slot& slot)
    {
        for (Slot::Bin& bin : slot.bins)
        {
            bin.head = nullptr;
            bin.count = 0;
            bin.used.store(0, std::memory_order_relaxed);
        }
    }
};
using BucketCacheSlots = ThreadCacheSlots<BucketCacheTraits, BucketAllocatorCache::kThreadSlots>;

inline void* BucketAllocator::AllocateFromThreadCache(size_t size)
{
    using namespace BucketAllocatorCache;
    const int index = size == 0 ? 0 : (int)((size - 1) >> m_BucketStepLog2);
    if (index >= kMaxCachedBuckets)
        return nullptr;
    ThreadCache* cache = BucketCacheSlots::Find(*this);
    if (cache == nullptr)
        return nullptr;
    ThreadCache::Bin& bin = cache->bins[index];
    void* element = bin.head;
    if (element == nullptr)
        return nullptr;
    bin.head = NextOf(element);
    bin.count--;
    bin.AddUsed(1);
    return element;
}

inline bool BucketAllocator::ReleaseToThreadCache(void* p)
{
    using namespace BucketAllocatorCache;
    const int32_t elementSize = *reinterpret_cast<const int32_t*>(reinterpret_cast<uintptr_t>(p) & ~(uintptr_t)(kPageSize - 1));
    const int index = (elementSize - 1) >> m_BucketStepLog2;
    if (index >= kMaxCachedBuckets)
        return false;
    ThreadCache* cache = BucketCacheSlots::Find(*this);
    if (cache == nullptr)
        return false;
    ThreadCache::Bin& bin = cache->bins[index];
    if (bin.count + 1 >= kCacheLimit)
        return false;  // Deallocate hands half of the bin back
    SetNext(p, bin.head);
    bin.head = p;
    bin.count++;
    bin.AddUsed(-1);
    return true;
}
