#include "Foundation/Memory/ThreadSplitAllocator.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/BucketAllocator.h"
#include "Foundation/Memory/DynamicHeapAllocator.h"
#include "Foundation/Memory/DynamicHeapAllocatorQuickPaths.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Memory/ThreadCacheSlots.h"
#include "Foundation/Memory/Tlsf.h"
#include "Foundation/Threads/Thread.h"

#include <cstring>
#include <new>

namespace
{
// The worker caches' size classes: four to an octave, 32 bytes (class 0) to 32 KiB (class 40).
// A request takes the smallest class that holds it and the heap is asked for the class's size; a
// released block goes to the largest class its block size holds, so every block of a class is at
// least the class's size.
const int kCacheClassCount = 41;
const size_t kCacheMaxRequest = 32768;
const size_t kCacheMinBlock = 32;
const size_t kCacheMaxBlock = 40960;  // the size of the class after the last
const size_t kCacheAlignment = 16;
// A class holds up to this many bytes (4 to 64 blocks) before half of it goes back to the heap;
// past the thread's limit, the class a release lands in goes back to half as well.
const size_t kCacheBinBytes = 256 * 1024;
const uint64_t kCacheThreadBytes = 4 * 1024 * 1024;
const uint32_t kCacheMaxBinBlocks = 64;
const uint32_t kCacheMaxRefill = 32;
// Allocators one thread keeps caches for at once; a further one takes over the oldest slot.
const int kCacheThreadSlots = 6;

inline int FloorLog2(size_t value)
{
    return 63 - __builtin_clzll((unsigned long long)value);
}

inline int CeilClass(size_t size)
{
    if (size <= kCacheMinBlock)
        return 0;
    const int k = FloorLog2(size - 1);
    const size_t step = (size_t)1 << (k - 2);
    return (k - 5) * 4 + (int)((size - ((size_t)1 << k) + step - 1) >> (k - 2));
}

inline int FloorClass(size_t blockSize)
{
    const int k = FloorLog2(blockSize);
    return (k - 5) * 4 + (int)((blockSize - ((size_t)1 << k)) >> (k - 2));
}

inline size_t ClassSize(int index)
{
    const int k = 5 + index / 4;
    return ((size_t)1 << k) + (size_t)(index % 4) * ((size_t)1 << (k - 2));
}

inline uint32_t BinLimit(int index)
{
    const size_t blocks = kCacheBinBytes / ClassSize(index);
    return blocks < 4 ? 4 : (blocks > kCacheMaxBinBlocks ? kCacheMaxBinBlocks : (uint32_t)blocks);
}

inline uint32_t RefillCount(int index)
{
    const uint32_t count = BinLimit(index) / 2;
    return count > kCacheMaxRefill ? kCacheMaxRefill : count;
}

inline void* NextOf(void* block) { return *static_cast<void**>(block); }
inline void SetNext(void* block, void* next) { *static_cast<void**>(block) = next; }
}

struct ThreadSplitAllocator::ThreadCache
{
    struct Bin
    {
        void* head = nullptr;
        uint32_t count = 0;
    };

    uint32_t ownerId = 0;                   // identifier of the allocator the slot serves (0: none); owning thread only
    ThreadSplitAllocator* owner = nullptr;  // null once detached; under the registry's lock
    ThreadCache* prev = nullptr;            // the owner's list of caches; under the registry's lock
    ThreadCache* next = nullptr;
    // Written by the owning thread only; summed under the registry's lock.
    std::atomic<int32_t> cachedCount{0};
    std::atomic<uint64_t> cachedBytes{0};
    Bin bins[kCacheClassCount];

    void Push(Bin& bin, void* block, size_t blockSize)
    {
        SetNext(block, bin.head);
        bin.head = block;
        bin.count++;
        cachedCount.store(cachedCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        cachedBytes.store(cachedBytes.load(std::memory_order_relaxed) + blockSize, std::memory_order_relaxed);
    }
    void* Pop(Bin& bin)
    {
        void* block = bin.head;
        bin.head = NextOf(block);
        bin.count--;
        cachedCount.store(cachedCount.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        cachedBytes.store(cachedBytes.load(std::memory_order_relaxed) - TlsfBlockSize(block), std::memory_order_relaxed);
        return block;
    }
};

// The worker caches' slots: a slot's blocks go back to its owner's worker heap.
struct ThreadHeapCacheTraits
{
    using Owner = ThreadSplitAllocator;
    using Slot = ThreadSplitAllocator::ThreadCache;
    static Slot*& Head(Owner& owner) { return owner.m_ThreadCaches; }
    static uint32_t Id(const Owner& owner) { return owner.GetAllocatorIdentifier(); }
    static void GiveBack(Slot& slot)
    {
        DynamicHeapAllocator* heap = slot.owner->m_ThreadHeap;
        void* batch[64];
        int count = 0;
        for (Slot::Bin& bin : slot.bins)
        {
            for (void* block = bin.head; block != nullptr;)
            {
                void* next = NextOf(block);
                batch[count++] = block;
                if (count == 64)
                {
                    heap->DeallocateBatch(batch, count);
                    count = 0;
                }
                block = next;
            }
        }
        if (count > 0)
            heap->DeallocateBatch(batch, count);
    }
    static void Clear(Slot& slot)
    {
        slot.cachedCount.store(0, std::memory_order_relaxed);
        slot.cachedBytes.store(0, std::memory_order_relaxed);
        for (Slot::Bin& bin : slot.bins)
        {
            bin.head = nullptr;
            bin.count = 0;
        }
    }
};
using ThreadHeapCacheSlots = ThreadCacheSlots<ThreadHeapCacheTraits, kCacheThreadSlots>;

ThreadSplitAllocator::ThreadSplitAllocator(const char* name, BucketAllocator* bucketAllocator, DynamicHeapAllocator* mainHeap,
                                           DynamicHeapAllocator* threadHeap)
    : AllocatorBase(name)
    , m_BucketAllocator(bucketAllocator)
    , m_MainHeap(mainHeap)
    , m_ThreadHeap(threadHeap)
    , m_DeferredHead(nullptr)
    , m_ThreadCaches(nullptr)
{
}

ThreadSplitAllocator::~ThreadSplitAllocator()
{
    // Threads still holding caches of this allocator give their blocks back to the heap now (the
    // heaps outlive the allocator over them).
    ThreadHeapCacheSlots::ReleaseAll(*this, true);
}

ThreadSplitAllocator::ThreadCache* ThreadSplitAllocator::CurrentThreadCache() { return ThreadHeapCacheSlots::Current(*this); }

void ThreadSplitAllocator::FlushCurrentThreadCache() { ThreadHeapCacheSlots::Flush(*this); }

int ThreadSplitAllocator::GetCachedBlockCount() const
{
    Mutex::AutoLock lock(ThreadHeapCacheSlots::Lock());
    int count = 0;
    for (const ThreadCache* cache = m_ThreadCaches; cache != nullptr; cache = cache->next)
        count += cache->cachedCount.load(std::memory_order_relaxed);
    return count;
}

size_t ThreadSplitAllocator::GetCachedBytes() const
{
    Mutex::AutoLock lock(ThreadHeapCacheSlots::Lock());
    uint64_t bytes = 0;
    for (const ThreadCache* cache = m_ThreadCaches; cache != nullptr; cache = cache->next)
        bytes += cache->cachedBytes.load(std::memory_order_relaxed);
    return (size_t)bytes;
}

// A worker's request of at most 32 KiB: its class's cached block, else a refill of the class from
// the heap under one lock. Null when the heap has no pool block for it (the caller asks the heap).
void* ThreadSplitAllocator::AllocateCached(size_t size)
{
    ThreadCache* cache = CurrentThreadCache();
    const int index = CeilClass(size);
    ThreadCache::Bin& bin = cache->bins[index];
    if (bin.head != nullptr)
        return cache->Pop(bin);
    void* blocks[kCacheMaxRefill];
    const int got = m_ThreadHeap->AllocateBatch(ClassSize(index), kCacheAlignment, blocks, (int)RefillCount(index));
    for (int i = 1; i < got; i++)
        cache->Push(bin, blocks[i], TlsfBlockSize(blocks[i]));
    return got > 0 ? blocks[0] : nullptr;
}

// A worker's release of one of the heap's pool blocks goes to its cache; a class past its limit
// hands half of its blocks back under one lock.
bool ThreadSplitAllocator::ReleaseCached(void* p)
{
    if ((reinterpret_cast<uintptr_t>(p) & (kCacheAlignment - 1)) != 0)
        return false;
    const size_t blockSize = m_ThreadHeap->GetIndexedPoolBlockSize(p);
    if (blockSize < kCacheMinBlock || blockSize >= kCacheMaxBlock)
        return false;
    ThreadCache* cache = CurrentThreadCache();
    const int index = FloorClass(blockSize);
    ThreadCache::Bin& bin = cache->bins[index];
    cache->Push(bin, p, blockSize);
    const bool overThreadLimit = cache->cachedBytes.load(std::memory_order_relaxed) > kCacheThreadBytes;
    if (bin.count > BinLimit(index) || overThreadLimit)
    {
        void* batch[kCacheMaxBinBlocks + 1];
        int count = 0;
        const uint32_t keep = overThreadLimit ? bin.count / 2 : BinLimit(index) / 2;
        while (bin.count > keep)
            batch[count++] = cache->Pop(bin);
        m_ThreadHeap->DeallocateBatch(batch, count);
    }
    return true;
}

bool ThreadSplitAllocator::IsMainThread() const
{
    return Thread::CurrentThreadIsMainThread();
}

DynamicHeapAllocator* ThreadSplitAllocator::CurrentHeap() const
{
    return IsMainThread() ? m_MainHeap : m_ThreadHeap;
}

// The main thread takes the whole queue at once and releases it into its heap (a block of an
// indexed pool without the heap's full release).
void ThreadSplitAllocator::ReleaseDeferred()
{
    void* block = m_DeferredHead.exchange(nullptr, std::memory_order_acquire);
    if (block == nullptr)
        return;
    while (block != nullptr)
    {
        void* next = NextOf(block);
        // The next block's line was written by the releasing thread: its fetch overlaps this release.
        if (next != nullptr)
            __builtin_prefetch(static_cast<char*>(next) - 8, 1);
        if (!m_MainHeap->ReleaseIndexedPoolBlock(block))
            m_MainHeap->Deallocate(block);
        block = next;
    }
}

// Any thread: pushes a released main-heap block on the queue; the block's first word links it.
// Only the main thread ever takes from the queue, and it takes all of it, so there is no ABA. The
// push is the only locked instruction on the queue's line (no count beside it): a release costs one
// transfer of the line, and so does the main thread's taking of the queue at its next allocation.
void ThreadSplitAllocator::QueueRelease(void* p)
{
    void* head = m_DeferredHead.load(std::memory_order_relaxed);
    do
        SetNext(p, head);
    while (!m_DeferredHead.compare_exchange_weak(head, p, std::memory_order_release, std::memory_order_relaxed));
}

void* ThreadSplitAllocator::Allocate(size_t size, size_t align)
{
    if (m_BucketAllocator != nullptr && m_BucketAllocator->CanServe(size, align))
        if (void* p = m_BucketAllocator->Allocate(size, align))
            return p;
    if (!IsMainThread())
    {
        if (size <= kCacheMaxRequest && align <= kCacheAlignment)
            if (void* p = AllocateCached(size))
                return p;
        return m_ThreadHeap->Allocate(size, align);
    }
    if (m_DeferredHead.load(std::memory_order_relaxed) != nullptr)
        ReleaseDeferred();
    return m_MainHeap->Allocate(size, align);
}

void ThreadSplitAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

bool ThreadSplitAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(p))
    {
        m_BucketAllocator->Deallocate(p);
        return true;
    }
    if (IsMainThread())
        return m_MainHeap->TryDeallocate(p) || m_ThreadHeap->TryDeallocate(p);
    if (ReleaseCached(p))
        return true;
    // A block of one of the main heap's pools is queued at once, without any lock.
    if (m_MainHeap->IsInIndexedPool(p))
    {
        QueueRelease(p);
        return true;
    }
    if (m_ThreadHeap->TryDeallocate(p))
        return true;
    // Only blocks of the main thread's heap are queued for it; anything else is declined, so that
    // the owner lookup releases it instead of the queue dropping it.
    if (!m_MainHeap->Contains(p))
        return false;
    QueueRelease(p);
    return true;
}

bool ThreadSplitAllocator::Contains(const void* p) const
{
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(p))
        return true;
    DynamicHeapAllocator* own = CurrentHeap();
    DynamicHeapAllocator* other = own == m_MainHeap ? m_ThreadHeap : m_MainHeap;
    return own->Contains(p) || other->Contains(p);
}

size_t ThreadSplitAllocator::GetPtrSize(const void* p) const
{
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(p))
        return m_BucketAllocator->GetPtrSize(p);
    if (m_MainHeap->Contains(p))
        return m_MainHeap->GetPtrSize(p);
    return m_ThreadHeap->GetPtrSize(p);
}

void* ThreadSplitAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (p == nullptr)
        return Allocate(size, align);
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(p))
    {
        if (m_BucketAllocator->CanServe(size, align))
            if (void* q = m_BucketAllocator->Reallocate(p, size, align))
                return q;
        void* q = Allocate(size, align);
        if (q == nullptr)
            return nullptr;
        const size_t oldSize = m_BucketAllocator->GetPtrSize(p);
        std::memcpy(q, p, oldSize < size ? oldSize : size);
        m_BucketAllocator->Deallocate(p);
        return q;
    }
    DynamicHeapAllocator* own = CurrentHeap();
    if (own->Contains(p))
        return own->Reallocate(p, size, align);
    DynamicHeapAllocator* other = own == m_MainHeap ? m_ThreadHeap : m_MainHeap;
    const size_t oldSize = other->GetPtrSize(p);
    void* q = own->Allocate(size, align);
    if (q == nullptr)
        return nullptr;  // the old block stays as it was
    std::memcpy(q, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return q;
}

bool ThreadSplitAllocator::CheckIntegrity()
{
    bool sound = m_ThreadHeap->CheckIntegrity();
    if (IsMainThread())
        sound = m_MainHeap->CheckIntegrity() && sound;
    return sound;
}

size_t ThreadSplitAllocator::GetAllocatedSize() const
{
    const size_t held = m_MainHeap->GetAllocatedSize() + m_ThreadHeap->GetAllocatedSize();
    const size_t cached = GetCachedBytes();
    return held > cached ? held - cached : 0;
}

size_t ThreadSplitAllocator::GetReservedSize() const
{
    return m_MainHeap->GetReservedSize() + m_ThreadHeap->GetReservedSize();
}

size_t ThreadSplitAllocator::GetOverheadSize() const
{
    return m_MainHeap->GetOverheadSize() + m_ThreadHeap->GetOverheadSize();
}

int ThreadSplitAllocator::GetAllocationCount() const
{
    const int held = m_MainHeap->GetAllocationCount() + m_ThreadHeap->GetAllocationCount();
    const int cached = GetCachedBlockCount();
    return held > cached ? held - cached : 0;
}

size_t ThreadSplitAllocator::GetPeakAllocatedSize() const
{
    return m_MainHeap->GetPeakAllocatedSize() + m_ThreadHeap->GetPeakAllocatedSize();
}

int ThreadSplitAllocator::GetPendingReleaseCount() const
{
    // Counted along the queue: only the main thread releases queued blocks, so on it the blocks
    // stay while they are walked (pushed blocks are never changed until they are taken).
    int count = 0;
    for (void* block = m_DeferredHead.load(std::memory_order_acquire); block != nullptr; block = NextOf(block))
        ++count;
    return count;
}

void ThreadSplitAllocator::FrameMaintenance(bool cleanup)
{
    ReleaseDeferred();
    if (cleanup)
        ThreadCleanup();
}

void ThreadSplitAllocator::ThreadCleanup()
{
    if (!IsMainThread())
    {
        // An ending worker gives its cached blocks back to the shared buckets and the heap.
        if (m_BucketAllocator != nullptr)
            m_BucketAllocator->FlushCurrentThreadCache();
        FlushCurrentThreadCache();
        return;
    }
    ReleaseDeferred();
}
