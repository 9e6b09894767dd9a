/*
 * Serves small allocations from buckets of fixed element sizes. Blocks from the system heap are
 * carved into pages, each page holds elements of one bucket, and its header stores their size, so
 * a pointer leads back to its bucket by masking. The lower buckets go through a per-thread cache
 * that refills from and spills to the bucket's lock-free shared list; the higher ones use that
 * list directly. Use counts gather in the thread caches and are folded into the buckets later, so
 * an exact total needs both. Blocks are returned only by the destructor.
 */
#include "Foundation/Memory/BucketAllocator.h"
#include "Foundation/Memory/BucketAllocatorQuickPaths.h"

#include "Foundation/Containers/AtomicContainers.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Memory/SystemHeap.h"

#include <cstring>
#include <new>
#include <pthread.h>

namespace
{
// Reads the next link of a free element that another thread may have taken and be writing to
// meanwhile: the value is then stale, and the tagged compare-and-swap that follows fails. The read
// is left out of the thread sanitizer's view for that reason.
__attribute__((noinline, no_sanitize("thread"))) void* ReadNextLink(void* element)
{
    return *static_cast<void* volatile*>(element);
}

// Rounds down: 16 gives 4, and so does 24. Shifting by the result equals dividing by the bucket
// step only when that step is a power of two.
uint32_t Log2(uint32_t value)
{
    uint32_t result = 0;
    while ((1u << (result + 1)) <= value)
        result++;
    return result;
}

template<class T>
void RaiseTo(std::atomic<T>& peak, T value)
{
    T current = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads current, so the loop also ends when another thread has stored a
    // value at least as high.
    while (current < value && !peak.compare_exchange_weak(current, value, std::memory_order_relaxed))
    {
    }
}

}

using namespace BucketAllocatorCache;

// Hands a thread's cached elements and its pending counts to the owner's buckets. The walk finds
// the end of each chain so that the whole chain goes back in one exchange.
void BucketCacheTraits::GiveBack(Slot& slot)
{
    BucketAllocator& owner = *slot.owner;
    const int buckets = (int)owner.m_BucketCount < kMaxCachedBuckets ? (int)owner.m_BucketCount : kMaxCachedBuckets;
    for (int i = 0; i < buckets; i++)
    {
        Slot::Bin& bin = slot.bins[i];
        BucketAllocator::Bucket& bucket = *owner.m_Buckets[i];
        if (bin.head != nullptr)
        {
            void* last = bin.head;
            while (NextOf(last) != nullptr)
                last = NextOf(last);
            bucket.freeList.PushChain(bin.head, last);
        }
        // Can be negative: a thread that freed three elements allocated elsewhere adds -3, which
        // cancels the other thread's count.
        bucket.usedCount.fetch_add(bin.Used(), std::memory_order_relaxed);
    }
}

void BucketAllocator::FreeList::Push(void* element)
{
    PushChain(element, element);
}

// The links from first to last must already be set; only last is linked here, anew on each retry
// because the head may have moved.
void BucketAllocator::FreeList::PushChain(void* first, void* last)
{
    void* oldHead;
    uint64_t oldTag;
    do
    {
        AtomicLoadPair<void>(&head, &tag, oldHead, oldTag);
        *static_cast<void**>(last) = oldHead;
    } while (!AtomicCompareAndSwapPair(this, oldHead, oldTag, first, oldTag + 1));
}

// The tag guards against a head that was taken and pushed back in between. The address would match
// while next could be an element in use, but the raised tag makes the exchange fail. Reading the
// link of a taken element is possible because blocks stay allocated until the destructor.
void* BucketAllocator::FreeList::Pop()
{
    void* oldHead;
    uint64_t oldTag;
    void* next;
    do
    {
        AtomicLoadPair<void>(&head, &tag, oldHead, oldTag);
        if (oldHead == nullptr)
            return nullptr;
        next = ReadNextLink(oldHead);
    } while (!AtomicCompareAndSwapPair(this, oldHead, oldTag, next, oldTag + 1));
    return oldHead;
}

BucketAllocator::BucketAllocator(const char* name, size_t bucketStep, size_t bucketCount, size_t blockSize, size_t maxBlocks)
    : AllocatorBase(name)
    , m_BucketStep((uint32_t)bucketStep)
    , m_BucketStepLog2(Log2((uint32_t)bucketStep))
    , m_MaxBucketSize((uint32_t)(bucketStep * bucketCount))
    , m_BlockSize((uint32_t)blockSize)
    , m_Blocks(nullptr)
    , m_BlockCount(0)
    , m_PageCursor(0)
    , m_MaxBlocks((uint32_t)maxBlocks)
    , m_Buckets(nullptr)
    , m_BucketCount((uint32_t)bucketCount)
    , m_ThreadCaches(nullptr)
{
    // Sized once for the maximum number of blocks, so the table never moves while other threads
    // read it. At least one entry is requested even for a maximum of 0.
    m_Blocks = static_cast<Block*>(malloc_internal(sizeof(Block) * (maxBlocks > 0 ? maxBlocks : 1), 16, kMemDefault, 0, __FILE__, __LINE__));
    m_Buckets = static_cast<Bucket**>(malloc_internal(sizeof(Bucket*) * bucketCount, 16, kMemDynamicArray, 0, __FILE__, __LINE__));
    for (uint32_t i = 0; i < m_BucketCount; i++)
    {
        void* memory = malloc_internal(sizeof(Bucket), 16, kMemDefault, 0, __FILE__, __LINE__);
        Bucket* bucket = new (memory) Bucket();
        bucket->freeList.head = nullptr;
        bucket->freeList.tag = 0;
        bucket->usedCount.store(0);
        bucket->pageCount.store(0);
        bucket->peakUsedCount.store(0);
        bucket->canGrow.store(1);
        bucket->elementSize = (int)(m_BucketStep * (i + 1));
        // Strides are rounded up to 16 to keep elements aligned: with a step of 8, the sizes 8, 16
        // and 24 get strides 16, 16 and 32.
        bucket->elementStride = (bucket->elementSize + 15) & ~15;
        m_Buckets[i] = bucket;
    }
    // Without a first block there are no pages, so growth is switched off and allocations answer
    // null.
    if (!AddBlock())
        for (uint32_t i = 0; i < m_BucketCount; i++)
            m_Buckets[i]->canGrow.store(0);
}

BucketAllocator::~BucketAllocator()
{
    // Threads keep their slots; the elements in them die with the blocks.
    BucketCacheSlots::ReleaseAll(*this, false);
    for (uint32_t i = 0; i < m_BucketCount; i++)
    {
        m_Buckets[i]->~Bucket();
        free_alloc_internal(m_Buckets[i], kMemDefault);
    }
    const int blocks = m_BlockCount.load();
    // The heap gets back start, the address it handed out, not alignedStart.
    for (int i = 0; i < blocks; i++)
        SystemHeapFreeAligned(m_Blocks[i].start);
    free_alloc_internal(m_Blocks, kMemDefault);
    free_alloc_internal(m_Buckets, kMemDynamicArray);
}

// Called from the constructor or with m_Mutex held, so two blocks are never added at once.
bool BucketAllocator::AddBlock()
{
    const int count = m_BlockCount.load(std::memory_order_acquire);
    // The block index occupies the low 8 bits of the page cursor, hence the limit of 256 whatever
    // m_MaxBlocks says.
    if ((uint32_t)count >= m_MaxBlocks || count >= 256)
        return false;
    char* memory = static_cast<char*>(SystemHeapAllocateAligned(m_BlockSize, 16));
    if (memory == nullptr)
        return false;
    // The entry is filled before the cursor is exchanged, since from that moment other threads may
    // carve pages from this block.
    Block& block = m_Blocks[count];
    block.start = memory;
    block.end = memory + m_BlockSize;
    block.alignedStart = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(memory) + kPageSize - 1) & ~(uintptr_t)(kPageSize - 1));
    // The first page of the aligned area is never carved, so the last page always ends inside the block.
    m_PageCursor.exchange(count | kPageSize, std::memory_order_acq_rel);
    m_BlockCount.fetch_add(1, std::memory_order_release);
    return true;
}

// Claims a page by advancing the cursor without m_Mutex. True means "try again": either a page was
// added to the bucket, or a new block is in place and the next call can carve from it.
bool BucketAllocator::GrowBucket(Bucket& bucket)
{
    const int32_t old = m_PageCursor.fetch_add(kPageSize, std::memory_order_acq_rel);
    // With a block size that is a multiple of the page size, the strict comparison stops a full
    // page short, which makes up for the distance from start to alignedStart.
    if ((int32_t)((uint32_t)old + kPageSize) < (int32_t)m_BlockSize)
    {
        // The cursor packs two values: 0x8003 means block 3, offset 0x8000.
        const int blockIndex = old & 0xFF;
        char* page = m_Blocks[blockIndex].alignedStart + (old & ~0xFF);
        *reinterpret_cast<int32_t*>(page) = bucket.elementSize;
        const int stride = bucket.elementStride;
        const int count = (kPageSize - kPageHeaderSize) / stride;
        char* first = page + kPageHeaderSize;
        // Links all elements but the last, whose link PushChain writes.
        for (int i = 0; i < count - 1; i++)
            *reinterpret_cast<void**>(first + i * stride) = first + (i + 1) * stride;
        char* last = first + (count - 1) * stride;
        bucket.pageCount.fetch_add(1, std::memory_order_acq_rel);
        bucket.freeList.PushChain(first, last);
        return true;
    }
    Mutex::AutoLock lock(m_Mutex);
    // The same block index means that nobody has moved on to a new block since the claim failed.
    // Otherwise that block is simply used.
    if ((m_PageCursor.load(std::memory_order_acquire) & 0xFF) == (old & 0xFF) && !AddBlock())
    {
        int expected = 1;
        // Final for this bucket: nothing sets canGrow back to 1, so later requests fail as soon as
        // its list is empty.
        bucket.canGrow.compare_exchange_strong(expected, 0);
        return false;
    }
    return true;
}

BucketAllocator::ThreadCache* BucketAllocator::CurrentThreadCache() { return BucketCacheSlots::Current(*this); }

void BucketAllocator::FlushCurrentThreadCache() { BucketCacheSlots::Flush(*this); }

// Pops one element from the bucket's shared list, carving a page when it is empty and the bucket
// may grow.
void* BucketAllocator::PopShared(Bucket& bucket)
{
    void* element;
    while ((element = bucket.freeList.Pop()) == nullptr)
    {
        if (bucket.canGrow.load(std::memory_order_acquire) == 0)
            return nullptr;
        // Read before waiting for the lock. If the count has changed once the lock is held,
        // another thread has carved a page, and popping again is enough.
        const int pages = bucket.pageCount.load(std::memory_order_acquire);
        Mutex::AutoLock lock(bucket.growMutex);
        if (bucket.pageCount.load(std::memory_order_acquire) == pages && !GrowBucket(bucket))
            return nullptr;
    }
    return element;
}

void* BucketAllocator::Allocate(size_t size, size_t align)
{
    if (!CanServe(size, align))
        return nullptr;
    // With a step of 16, size 16 gives bucket 0 and 17 gives bucket 1. Size 0 is handled apart
    // because size - 1 would wrap around.
    const int index = size == 0 ? 0 : (int)((size - 1) >> m_BucketStepLog2);
    if (index < kMaxCachedBuckets)
    {
        ThreadCache* cache = CurrentThreadCache();
        ThreadCache::Bin& bin = cache->bins[index];
        // The fast path touches only this thread's bin, so it needs no exchange on shared data.
        if (void* element = bin.head)
        {
            bin.head = NextOf(element);
            bin.count--;
            bin.AddUsed(1);
            return element;
        }
        return AllocateSlow(cache, index);
    }
    Bucket& bucket = *m_Buckets[index];
    void* element = PopShared(bucket);
    if (element == nullptr)
        return nullptr;
    const int used = bucket.usedCount.fetch_add(1, std::memory_order_relaxed) + 1;
    RaiseTo(bucket.peakUsedCount, used);
    return element;
}

// The thread's cache of the bucket is empty: one element from the shared list for the caller and a
// few more for the cache; the thread's count goes into the bucket's and the peak follows.
void* BucketAllocator::AllocateSlow(ThreadCache* cache, int index)
{
    Bucket& bucket = *m_Buckets[index];
    ThreadCache::Bin& bin = cache->bins[index];
    void* element = PopShared(bucket);
    if (element != nullptr)
    {
        // The extras come from a plain Pop, so filling the cache never carves a page. They are
        // free elements and do not count as used.
        for (uint32_t i = 1; i < kRefillCount; i++)
        {
            void* extra = bucket.freeList.Pop();
            if (extra == nullptr)
                break;
            SetNext(extra, bin.head);
            bin.head = extra;
            bin.count++;
        }
        bin.AddUsed(1);
    }
    // Nothing to add (a bucket that refuses, asked again and again) reads the count instead of
    // changing it: the peak sees the same value without a locked write to the shared line.
    const int32_t delta = bin.Used();
    int used;
    if (delta != 0)
    {
        bin.used.store(0, std::memory_order_relaxed);
        used = bucket.usedCount.fetch_add(delta, std::memory_order_relaxed) + delta;
    }
    else
        used = bucket.usedCount.load(std::memory_order_relaxed);
    // For cached buckets the peak moves only here, so allocations served from the cache show up in
    // it at the next refill.
    RaiseTo(bucket.peakUsedCount, used);
    return element;
}

// The cache of the bucket is full: half of it goes back to the shared list in one step.
void BucketAllocator::ReleaseToShared(ThreadCache* cache, int index)
{
    Bucket& bucket = *m_Buckets[index];
    ThreadCache::Bin& bin = cache->bins[index];
    void* first = bin.head;
    void* last = first;
    // With a limit of 8, for example, three steps reach the fourth element: the four freed last
    // leave and the older ones stay. The bin must hold at least half the limit.
    for (uint32_t i = 1; i < kCacheLimit / 2; i++)
        last = NextOf(last);
    // Has to precede PushChain, which overwrites the link of last.
    bin.head = NextOf(last);
    bin.count -= kCacheLimit / 2;
    bucket.freeList.PushChain(first, last);
    const int32_t delta = bin.Used();
    bin.used.store(0, std::memory_order_relaxed);
    bucket.usedCount.fetch_add(delta, std::memory_order_relaxed);
}

// Reads the size in the page header, so p must be an element of this allocator. With a step of 16,
// size 48 gives 47 >> 4 = 2, the bucket that holds 48-byte elements.
int BucketAllocator::BucketIndexOf(const void* p) const
{
    const int32_t elementSize = *reinterpret_cast<const int32_t*>(reinterpret_cast<uintptr_t>(p) & ~(uintptr_t)(kPageSize - 1));
    return (elementSize - 1) >> m_BucketStepLog2;
}

BucketAllocator::Bucket* BucketAllocator::BucketOf(const void* p) const
{
    return m_Buckets[BucketIndexOf(p)];
}

// Any thread may free an element; it joins the freeing thread's cache, whose count can drop below
// zero. The link overwrites the start of the element's contents.
void BucketAllocator::Deallocate(void* p)
{
    const int index = BucketIndexOf(p);
    if (index < kMaxCachedBuckets)
    {
        ThreadCache* cache = CurrentThreadCache();
        ThreadCache::Bin& bin = cache->bins[index];
        SetNext(p, bin.head);
        bin.head = p;
        bin.AddUsed(-1);
        if (++bin.count >= kCacheLimit)
            ReleaseToShared(cache, index);
        return;
    }
    Bucket* bucket = m_Buckets[index];
    bucket->freeList.Push(p);
    bucket->usedCount.fetch_sub(1, std::memory_order_relaxed);
}

bool BucketAllocator::TryDeallocate(void* p)
{
    if (!Contains(p))
        return false;
    Deallocate(p);
    return true;
}

bool BucketAllocator::Contains(const void* p) const
{
    return IsInBlocks(p);
}

// Answers the bucket's element size, not the size asked for: with a step of 16, a request for 20
// bytes reports 32. Pointers from elsewhere give 0.
size_t BucketAllocator::GetPtrSize(const void* p) const
{
    if (!Contains(p))
        return 0;
    return (size_t)*reinterpret_cast<const int32_t*>(reinterpret_cast<uintptr_t>(p) & ~(uintptr_t)(kPageSize - 1));
}

void* BucketAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (p == nullptr)
        return Allocate(size, align);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
    const size_t oldSize = GetPtrSize(p);
    // Shrinking, or growing within the element size, keeps the pointer.
    if (oldSize >= size)
        return p;
    void* block = Allocate(size, align);
    // On failure the old element stays valid and still belongs to the caller.
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, p, oldSize);
    Deallocate(p);
    return block;
}

// Counts whole elements: a shared count of 10 with pending counts of +3 and -1 makes 12 elements,
// or 384 bytes at size 32.
size_t BucketAllocator::GetAllocatedSize() const
{
    // The shared counts plus what every thread has not yet added to them.
    Mutex::AutoLock lock(BucketCacheSlots::Lock());
    int64_t total = 0;
    for (uint32_t i = 0; i < m_BucketCount; i++)
    {
        int64_t used = m_Buckets[i]->usedCount.load(std::memory_order_relaxed);
        if (i < (uint32_t)kMaxCachedBuckets)
            for (const ThreadCache* cache = m_ThreadCaches; cache != nullptr; cache = cache->next)
                used += cache->bins[i].Used();
        total += used * m_Buckets[i]->elementSize;
    }
    // Counts can move between a thread and its bucket during the sum, so a passing negative total
    // is reported as 0.
    return total > 0 ? (size_t)total : 0;
}

// Counts whole blocks, including pages not carved yet.
size_t BucketAllocator::GetReservedSize() const
{
    return (size_t)m_BlockCount.load(std::memory_order_acquire) * m_BlockSize;
}

// Adds up each bucket's own peak. Those may lie at different times, so the sum can exceed what was
// in use at any one moment.
size_t BucketAllocator::GetPeakAllocatedSize() const
{
    size_t total = 0;
    for (uint32_t i = 0; i < m_BucketCount; i++)
        total += (size_t)m_Buckets[i]->peakUsedCount.load(std::memory_order_relaxed) * (size_t)m_Buckets[i]->elementSize;
    return total;
}

// The index is not checked and must be below m_BucketCount.
int BucketAllocator::GetBucketPageCount(int bucket) const
{
    return m_Buckets[bucket]->pageCount.load(std::memory_order_acquire);
}

bool BucketAllocator::CanBucketGrow(int bucket) const
{
    return m_Buckets[bucket]->canGrow.load(std::memory_order_acquire) != 0;
}
