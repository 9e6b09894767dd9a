/*
 * Serves a request from the first source that can: the bucket allocator, then TLSF pools held in a
 * small and a large list, then a direct system heap allocation with its own record. Releases and
 * reallocations find a pointer's source in the same order, using an address index to spare the
 * walk over the pools where it can. A heap created without locking keeps released blocks aside for
 * reuse and skips the lock on its main paths, but still changes its lists under the lock, because
 * other threads may query them. In a locking heap those inner locks nest inside the outer one, so
 * Mutex must be re-entrant.
 */
#include "Foundation/Memory/DynamicHeapAllocator.h"
#include "Foundation/Memory/DynamicHeapAllocatorQuickPaths.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/BucketAllocator.h"
#include "Foundation/Memory/SystemHeap.h"
#include "Foundation/Memory/Tlsf.h"
#include "Foundation/Threads/Thread.h"

#include <atomic>
#include <cstring>
#include <new>

namespace
{
const int kDirectAllocationAttempts = 5;
const unsigned char kDirectFillByte = 0xAA;

// Enters the heap's lock only when asked to.
class ConditionalLock
{
public:
    // A null m_Mutex records that the lock was not taken, so the destructor leaves it alone.
    ConditionalLock(Mutex& mutex, bool enter) : m_Mutex(enter ? &mutex : nullptr)
    {
        if (m_Mutex != nullptr)
            m_Mutex->Lock();
    }
    ~ConditionalLock()
    {
        if (m_Mutex != nullptr)
            m_Mutex->Unlock();
    }
private:
    Mutex* m_Mutex;
};

using DynamicHeapAllocatorIndex::FloorLog2;
using DynamicHeapAllocatorIndex::IndexGroupOf;
using DynamicHeapAllocatorIndex::kIndexGroupSlots;
using DynamicHeapAllocatorIndex::kIndexMinimumPoolSize;
using DynamicHeapAllocatorIndex::kIndexSizeMask;
using DynamicHeapAllocatorIndex::kIndexSlots;
}


DynamicHeapAllocator::DynamicHeapAllocator(size_t poolSize, size_t smallRequestThreshold, bool useLocking, BucketAllocator* bucketAllocator, const char* name)
    : AllocatorBase(name)
    , m_BucketAllocator(bucketAllocator)
    , m_SmallRequestThreshold(smallRequestThreshold)
    , m_UseLocking(useLocking)
    , m_PoolSize(poolSize)
    , m_DirectAllocations(nullptr)
    , m_PoolIndex(nullptr)
    , m_Released(nullptr)
    , m_UnindexedPools(0)
{
    // Only a heap that does not lock keeps released blocks aside. If this memory cannot be had,
    // m_Released stays null and blocks come straight from the pools.
    if (!useLocking)
    {
        void* memory = SystemHeapAllocateAligned(sizeof(ReleasedBlocks), 64);
        if (memory != nullptr)
        {
            m_Released = new (memory) ReleasedBlocks();
            m_Released->bytes = 0;
            m_Released->blocks = 0;
            for (ReleasedBlocks::Bin& bin : m_Released->bins)
                bin = {nullptr, 0};
        }
    }
    // Both lists are circular with the head as sentinel: an empty list points at itself, and
    // linking or unlinking needs no null checks.
    m_SmallPools.prev = m_SmallPools.next = &m_SmallPools;
    m_LargePools.prev = m_LargePools.next = &m_LargePools;
    // The index finds a pool's base by masking an address with poolSize - 1, which works only for
    // a power of two. Other heaps, and those whose index memory cannot be had, find pools by
    // walking the lists.
    const bool powerOfTwo = poolSize >= kIndexMinimumPoolSize && (poolSize & (poolSize - 1)) == 0;
    if (powerOfTwo)
    {
        void* memory = SystemHeapAllocateAligned(sizeof(PoolIndex), 64);
        if (memory != nullptr)
        {
            m_PoolIndex = new (memory) PoolIndex();
            for (int i = 0; i < kIndexSlots; i++)
            {
                // Key 0 marks a free slot.
                m_PoolIndex->keys[i].store(0, std::memory_order_relaxed);
                m_PoolIndex->pools[i] = nullptr;
            }
        }
    }
}

DynamicHeapAllocator::~DynamicHeapAllocator()
{
    Mutex::AutoLock lock(m_Mutex);
    for (PoolNode* head : {&m_SmallPools, &m_LargePools})
    {
        while (head->next != head)
        {
            Pool* pool = static_cast<Pool*>(head->next);
            // The pool's index entry is left as it is, since the whole index is freed below.
            Unlink(pool);
            SystemHeapFreeAligned(pool->memory);
            SystemHeapFreeAligned(pool);
        }
    }
    while (m_DirectAllocations != nullptr)
    {
        DirectAllocation* d = m_DirectAllocations;
        m_DirectAllocations = d->next;
        SystemHeapFreeAligned(d->raw);
        SystemHeapFreeAligned(d);
    }
    if (m_PoolIndex != nullptr)
    {
        m_PoolIndex->~PoolIndex();
        SystemHeapFreeAligned(m_PoolIndex);
    }
    if (m_Released != nullptr)
        SystemHeapFreeAligned(m_Released);  // the kept blocks went with their pools
}

// Gives kept blocks back to TLSF: those of one pool, or all of them when pool is null. A kept
// block's first word links to the next one in its bin and its second word names the owning pool.
void DynamicHeapAllocator::ReturnReleased(Pool* pool)
{
    for (ReleasedBlocks::Bin& bin : m_Released->bins)
    {
        // link points at the pointer that leads to the current block, so the head and the middle
        // of a bin are unlinked in the same way.
        void** link = &bin.head;
        while (*link != nullptr)
        {
            void* p = *link;
            void** words = static_cast<void**>(p);
            Pool* owner = static_cast<Pool*>(words[1]);
            if (pool != nullptr && owner != pool)
            {
                link = &words[0];
                continue;
            }
            *link = words[0];
            bin.count--;
            // The size is read, and the block unlinked, before TlsfFree, which may reuse the
            // block's first words.
            m_Released->bytes -= TlsfBlockSize(p);
            m_Released->blocks--;
            TlsfFree(owner->tlsf, p);
        }
    }
}

// Enters the pool into the group of slots its base address selects. When the group is full the
// pool stays usable but is counted in m_UnindexedPools, which makes FindPool fall back to the list
// walk.
void DynamicHeapAllocator::IndexPool(Pool* pool)
{
    pool->indexSlot = -1;
    if (m_PoolIndex == nullptr)
        return;
    const uintptr_t base = reinterpret_cast<uintptr_t>(pool->memory);
    const int first = IndexGroupOf(base) * kIndexGroupSlots;
    for (int slot = first; slot < first + kIndexGroupSlots; slot++)
    {
        if (m_PoolIndex->keys[slot].load(std::memory_order_relaxed) != 0)
            continue;
        // The record goes in before the key is stored with release order, so a reader that sees
        // the key also sees its pool.
        m_PoolIndex->pools[slot] = pool;
        // The base is aligned to the pool size, which leaves its low bits free for the size's
        // logarithm: a 1 MiB pool at 0x7F0000100000 gets the key 0x7F0000100014, the low part
        // being 20.
        m_PoolIndex->keys[slot].store(base | (uintptr_t)FloorLog2(pool->size), std::memory_order_release);
        pool->indexSlot = slot;
        return;
    }
    m_UnindexedPools++;
}

void DynamicHeapAllocator::UnindexPool(Pool* pool)
{
    if (pool->indexSlot < 0)
    {
        if (m_PoolIndex != nullptr)
            m_UnindexedPools--;
        return;
    }
    // Cleared before the pool's memory goes back to the system: a thread that later gets that
    // memory from elsewhere sees the slot empty.
    m_PoolIndex->keys[pool->indexSlot].store(0, std::memory_order_release);
    // Cleared after the key, the reverse of the order in IndexPool.
    m_PoolIndex->pools[pool->indexSlot] = nullptr;
    pool->indexSlot = -1;
}

size_t DynamicHeapAllocator::GetIndexedPoolBlockSize(const void* p) const
{
    // The index proves only that p lies within a pool, so p must be the start of a block for the
    // size to mean anything. The result 0 also covers blocks of pools that are not indexed.
    return IsInIndexedPool(p) ? TlsfBlockSize(p) : 0;
}

// Takes no lock: it reads only the atomic keys, not the pool records.
bool DynamicHeapAllocator::IsInIndexedPool(const void* p) const
{
    if (m_PoolIndex == nullptr || p == nullptr)
        return false;
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    const uintptr_t base = address & ~(uintptr_t)(m_PoolSize - 1);
    const int first = IndexGroupOf(base) * kIndexGroupSlots;
    for (int slot = first; slot < first + kIndexGroupSlots; slot++)
    {
        const uintptr_t key = m_PoolIndex->keys[slot].load(std::memory_order_acquire);
        if (key == 0 || (key & ~kIndexSizeMask) != base)
            continue;
        // A halved pool fills only the front of its aligned region. With a pool size of 1 MiB and
        // a pool of 512 KiB, an address 600 KiB past the base matches the key but is outside the
        // pool.
        return address - base < ((uintptr_t)1 << (key & kIndexSizeMask));
    }
    return false;
}

// The pool must not be in a list at this point, as its old links are overwritten.
void DynamicHeapAllocator::LinkFront(PoolNode& head, Pool* pool)
{
    pool->prev = &head;
    pool->next = head.next;
    head.next->prev = pool;
    head.next = pool;
}

void DynamicHeapAllocator::Unlink(Pool* pool)
{
    pool->prev->next = pool->next;
    pool->next->prev = pool->prev;
    // Linked to itself, so that unlinking it again would change no list.
    pool->prev = pool->next = pool;
}


// Returns a pool that is in no list yet; the caller links or releases it. Null sends the request
// on to a direct allocation.
DynamicHeapAllocator::Pool* DynamicHeapAllocator::CreatePool(size_t requestSize)
{
    size_t size = (size_t)m_PoolSize;
    char* memory = nullptr;
    // An indexed heap aligns every pool to the pool size (halved pools too).
    const size_t alignment = m_PoolIndex != nullptr ? (size_t)m_PoolSize : 16;
    while ((memory = static_cast<char*>(SystemHeapAllocateAligned(size, alignment))) == nullptr)
    {
        // Halves the size while the system refuses, as long as more than twice the request
        // remains. For a 100 KiB request and 1 MiB pools, 512 and 256 KiB are tried as well, while
        // 128 KiB is given up.
        size /= 2;
        if (size <= 2 * requestSize)
            return nullptr;
    }
    Pool* pool = static_cast<Pool*>(SystemHeapAllocateAligned(sizeof(Pool), 16));
    void* tlsf = pool != nullptr ? TlsfCreate(memory, size) : nullptr;
    if (tlsf == nullptr)
    {
        // A pool too small for TLSF (or no record for it) cannot be used: the request goes direct.
        SystemHeapFreeAligned(pool);
        SystemHeapFreeAligned(memory);
        return nullptr;
    }
    pool->prev = pool->next = pool;
    pool->tlsf = tlsf;
    pool->memory = memory;
    pool->size = (uint32_t)size;
    pool->liveBlocks = 0;
    m_TotalReservedBytes += size;
    if (size >= kIndexMinimumPoolSize)
    {
        // Under the lock even in a heap that does not lock: other threads read the index's pool
        // records under it when they ask whether a pointer is the heap's.
        Mutex::AutoLock lock(m_Mutex);
        IndexPool(pool);
    }
    else
    {
        // Too small for the index; counted so that FindPool keeps walking the lists while this
        // pool exists.
        pool->indexSlot = -1;
        if (m_PoolIndex != nullptr)
            m_UnindexedPools++;
    }
    return pool;
}

void DynamicHeapAllocator::ReleasePool(Pool* pool)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        // Out of list and index under the lock before the memory is freed, so a query from another
        // thread cannot reach a pool that is gone.
        Unlink(pool);
        UnindexPool(pool);
    }
    m_TotalReservedBytes -= pool->size;
    SystemHeapFreeAligned(pool->memory);
    SystemHeapFreeAligned(pool);
}

// Tries a kept block, then the front pool of the list, then the other pools, then a new pool.
// Requests of a quarter of the pool size or more stop after the front pool and go direct, so they
// neither search every pool nor create one.
void* DynamicHeapAllocator::AllocateFromPools(size_t size, size_t rounded, size_t align)
{
    if (m_Released != nullptr)
        if (void* kept = TakeReleased(rounded, align))
            return kept;
    PoolNode& list = rounded < m_SmallRequestThreshold ? m_SmallPools : m_LargePools;
    Pool* served = nullptr;
    void* p = nullptr;
    Pool* first = list.next != &list ? static_cast<Pool*>(list.next) : nullptr;
    if (first != nullptr)
    {
        p = TlsfMemalign(first->tlsf, rounded, align);
        if (p == nullptr && m_Released != nullptr && m_Released->blocks != 0)
        {
            // The kept blocks may be what the pool lacks: they go back and the pool is asked again.
            ReturnReleased(nullptr);
            p = TlsfMemalign(first->tlsf, rounded, align);
        }
        if (p != nullptr)
            served = first;
    }
    if (p == nullptr && size < m_PoolSize / 4)
    {
        // Walks from the back of the list; the front pool has been asked already. The pool that
        // serves moves to the front and is asked first next time.
        for (PoolNode* node = list.prev; node != &list && p == nullptr; node = node->prev)
        {
            Pool* pool = static_cast<Pool*>(node);
            if (pool == first)
                continue;
            p = TlsfMemalign(pool->tlsf, rounded, align);
            if (p != nullptr)
            {
                served = pool;
                Mutex::AutoLock lock(m_Mutex);
                // Both steps under one lock, so that a query from another thread does not miss the
                // pool while it is between places.
                Unlink(pool);
                LinkFront(list, pool);
            }
        }
        if (p == nullptr)
        {
            Pool* pool = CreatePool(rounded);
            if (pool != nullptr)
            {
                {
                    Mutex::AutoLock lock(m_Mutex);
                    LinkFront(list, pool);
                }
                // Can still fail, as a halved pool may lack room once alignment is added. Such a
                // pool is released at once instead of staying in the list empty.
                p = TlsfMemalign(pool->tlsf, rounded, align);
                if (p != nullptr)
                    served = pool;
                else
                    ReleasePool(pool);
            }
        }
    }
    if (p == nullptr)
        return nullptr;
    CountPoolBlock(served, p);
    return p;
}


void* DynamicHeapAllocator::AllocateDirect(size_t size, size_t align)
{
    if (size > ~(size_t)0 - align - 8)
        return nullptr;
    // Room for the 8-byte header and for moving the block up to its alignment.
    const size_t rawSize = size + align - 1 + 8;
    char* raw = nullptr;
    for (int attempt = 0; attempt < kDirectAllocationAttempts; attempt++)
    {
        raw = static_cast<char*>(SystemHeapAllocateAligned(rawSize, 16));
        if (raw != nullptr)
            break;
        // Five attempts with growing waits of 0.05, 0.10, 0.15 and 0.20 between them; after the
        // last one there is nothing left to wait for.
        if (attempt + 1 < kDirectAllocationAttempts)
        {
            printf_console("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation %llu.\n",
                           attempt + 1, (unsigned long long)size);
            Thread::Sleep((attempt + 1) * 0.05);
        }
    }
    if (raw == nullptr)
    {
        printf_console("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n", (unsigned long long)size);
        return nullptr;
    }
    DirectAllocation* record = static_cast<DirectAllocation*>(SystemHeapAllocateAligned(sizeof(DirectAllocation), 16));
    if (record == nullptr)
    {
        SystemHeapFreeAligned(raw);
        return nullptr;
    }
    // With raw at 0x1000, size 100 and align 16, ptr becomes 0x1010, the header takes the 8 bytes
    // before it and a run of 8 filler bytes remains at the front. Align 8 puts ptr at 0x1008 and
    // leaves no run.
    char* ptr = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + 8 + align - 1) & ~(uintptr_t)(align - 1));
    const size_t run = (size_t)(ptr - 8 - raw);
    if (run > 0)
    {
        std::memset(raw, kDirectFillByte, run);
        if (run >= 4)
        {
            // The last four bytes of the run hold its length, so raw can be found from ptr alone:
            // header, then length, then start.
            const uint32_t length = (uint32_t)run;
            std::memcpy(ptr - 8 - 4, &length, 4);
        }
    }
    // The size sits above a low bit that tells whether a run precedes the header: 100 with a run
    // is stored as 201. Reallocate and GetPtrSize shift that bit out again.
    const uint64_t header = ((uint64_t)size << 1) | (run > 0 ? 1u : 0u);
    std::memcpy(ptr - 8, &header, 8);
    record->raw = raw;
    record->ptr = ptr;
    record->rawSize = rawSize;
    record->size = size;
    {
        Mutex::AutoLock lock(m_Mutex);
        record->next = m_DirectAllocations;
        m_DirectAllocations = record;
    }
    // TryDeallocate takes back the same amounts from the record; a change here needs its
    // counterpart there.
    m_TotalReservedBytes += size;
    m_BookKeepingMemoryUsage += rawSize - size;
    AddRequested(size);
    m_NumAllocations++;
    return ptr;
}

void* DynamicHeapAllocator::Allocate(size_t size, size_t align)
{
    // Asked before the heap's lock is taken. A bucket that refuses lets the request go on to the
    // pools.
    if (m_BucketAllocator != nullptr && m_BucketAllocator->CanServe(size, align))
        if (void* p = m_BucketAllocator->Allocate(size, align))
            return p;
    ConditionalLock lock(m_Mutex, m_UseLocking);
    bool overflow;
    const size_t rounded = RoundedRequestSize(size, align, overflow);
    if (overflow)
    {
        DebugStringToFile("Size overflow in allocator.", 0, "", __LINE__, kLogModeError);
        return nullptr;
    }
    void* p = nullptr;
    // A request as large as a pool cannot fit into one and goes direct without trying.
    if (size < m_PoolSize)
        p = AllocateFromPools(size, rounded, align);
    if (p == nullptr)
        p = AllocateDirect(size, align);
    return p;
}


// Tests address ranges only: an address inside a pool is found whether or not a live block starts
// there.
DynamicHeapAllocator::Pool* DynamicHeapAllocator::FindPool(const void* p) const
{
    if (m_PoolIndex != nullptr)
    {
        if (Pool* pool = FindIndexedPool(p))
            return pool;
        // Every pool indexed: the walk would find nothing either.
        if (m_UnindexedPools == 0)
            return nullptr;
    }
    for (const PoolNode* head : {&m_SmallPools, &m_LargePools})
    {
        for (PoolNode* node = head->next; node != head; node = node->next)
        {
            Pool* pool = static_cast<Pool*>(node);
            if (p >= pool->memory && p < pool->memory + pool->size)
                return pool;
        }
    }
    return nullptr;
}

// Matches only the exact pointer that was handed out. previous receives the record before it, or
// null for the first, so the caller can unlink from this single-linked list.
DynamicHeapAllocator::DirectAllocation* DynamicHeapAllocator::FindDirect(const void* p, DirectAllocation** previous) const
{
    DirectAllocation* before = nullptr;
    for (DirectAllocation* d = m_DirectAllocations; d != nullptr; before = d, d = d->next)
    {
        if (d->ptr == p)
        {
            if (previous != nullptr)
                *previous = before;
            return d;
        }
    }
    return nullptr;
}

void DynamicHeapAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

// Under the heap's lock (when it locks).
bool DynamicHeapAllocator::ReleasePoolBlock(void* p)
{
    Pool* pool = FindPool(p);
    if (pool == nullptr)
        return false;
    FreePoolBlock(pool, p);
    return true;
}


// Takes the lock once for the whole batch and returns how many blocks were filled in, which may be
// fewer than count or 0. It uses neither the buckets nor direct allocations, because
// DeallocateBatch takes back pool blocks only.
int DynamicHeapAllocator::AllocateBatch(size_t size, size_t align, void** blocks, int count)
{
    ConditionalLock lock(m_Mutex, m_UseLocking);
    bool overflow;
    const size_t rounded = RoundedRequestSize(size, align, overflow);
    // From a quarter of the pool size on, AllocateFromPools would ask just the front pool.
    if (overflow || size >= m_PoolSize / 4)
        return 0;
    int got = 0;
    while (got < count)
    {
        void* p = AllocateFromPools(size, rounded, align);
        if (p == nullptr)
            break;
        blocks[got++] = p;
    }
    return got;
}

void DynamicHeapAllocator::DeallocateBatch(void* const* blocks, int count)
{
    ConditionalLock lock(m_Mutex, m_UseLocking);
    for (int i = 0; i < count; i++)
        if (!ReleasePoolBlock(blocks[i]))
            DebugStringToFile("A block handed back in a batch is not one of the heap's pool blocks; it is kept.", 0, "", __LINE__,
                              kLogModeError);
}

bool DynamicHeapAllocator::TryDeallocate(void* p)
{
    // Null counts as released; false is left for pointers the heap does not know.
    if (p == nullptr)
        return true;
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(p))
    {
        m_BucketAllocator->Deallocate(p);
        return true;
    }
    ConditionalLock lock(m_Mutex, m_UseLocking);
    if (ReleasePoolBlock(p))
        return true;
    DirectAllocation* previous = nullptr;
    DirectAllocation* d = FindDirect(p, &previous);
    if (d == nullptr)
        return false;
    m_NumAllocations--;
    m_TotalRequestedBytes -= d->size;
    m_BookKeepingMemoryUsage -= d->rawSize - d->size;
    {
        Mutex::AutoLock listLock(m_Mutex);
        // The record leaves the list before it is freed below, so a thread walking the list under
        // the lock does not meet freed memory.
        if (previous != nullptr)
            previous->next = d->next;
        else
            m_DirectAllocations = d->next;
    }
    m_TotalReservedBytes -= d->size;
    SystemHeapFreeAligned(d->raw);
    SystemHeapFreeAligned(d);
    return true;
}

// Null p allocates, and size 0 releases p and returns null. Otherwise null means failure, with the
// old block still valid.
void* DynamicHeapAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (p == nullptr)
        return Allocate(size, align);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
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
    // Held across the Allocate and Deallocate calls at the end, which take it again in a locking
    // heap.
    ConditionalLock lock(m_Mutex, m_UseLocking);
    // A kept block behind p would stop it from growing in place.
    if (m_Released != nullptr && m_Released->blocks != 0)
        ReturnReleased(nullptr);
    size_t oldSize;
    if (Pool* pool = FindPool(p))
    {
        oldSize = TlsfBlockSize(p);
        if (size < m_PoolSize && size <= ~(size_t)0 - align)
        {
            // The size is rounded up to a multiple of align, 100 with align 16 becoming 112. When
            // this returns null the code below still copies from p, so it relies on p being
            // untouched.
            void* q = TlsfReallocAligned(pool->tlsf, p, (size + align - 1) & ~(align - 1), align);
            if (q != nullptr)
            {
                AddRequested(TlsfBlockSize(q));
                // Only the byte total changes: one block replaces another, so the allocation count
                // stays.
                m_TotalRequestedBytes -= oldSize;
                return q;
            }
        }
    }
    else if (FindDirect(p, nullptr) != nullptr)
    {
        uint64_t header;
        // A direct block is not resized in place; its old size is needed only to bound the copy.
        std::memcpy(&header, static_cast<char*>(p) - 8, 8);
        oldSize = (size_t)(header >> 1);
    }
    else
    {
        return nullptr;  // not this heap's block
    }
    // A new block first: when none can be had the old block stays as it was.
    void* q = Allocate(size, align);
    if (q == nullptr)
        return nullptr;
    std::memcpy(q, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return q;
}

bool DynamicHeapAllocator::NeedsLockForQuery() const
{
    // A heap that does not lock lets the main thread read its lists freely, which holds only as
    // long as no other thread changes them. Queries from other threads take the lock that every
    // list change takes.
    return m_UseLocking || !Thread::CurrentThreadIsMainThread();
}

bool DynamicHeapAllocator::Contains(const void* p) const
{
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(p))
        return true;
    ConditionalLock lock(m_Mutex, NeedsLockForQuery());
    // True for an address anywhere inside a pool, but for a direct allocation only at its exact
    // start.
    return FindPool(p) != nullptr || FindDirect(p, nullptr) != nullptr;
}

size_t DynamicHeapAllocator::GetPtrSize(const void* p) const
{
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(p))
        return m_BucketAllocator->GetPtrSize(p);
    ConditionalLock lock(m_Mutex, NeedsLockForQuery());
    if (FindPool(p) != nullptr)
        return TlsfBlockSize(p);
    // Not in a pool, so p is taken to be a direct block and its header is read unchecked. The
    // caller must pass a block of this heap.
    uint64_t header;
    std::memcpy(&header, static_cast<const char*>(p) - 8, 8);
    return (size_t)(header >> 1);
}

bool DynamicHeapAllocator::CheckIntegrity()
{
    Mutex::AutoLock lock(m_Mutex);
    // Adds up the results of both TLSF checks over all pools of both lists, so one damaged pool
    // does not hide the others. Direct allocations are not looked at.
    int faults = 0;
    for (PoolNode* head : {&m_SmallPools, &m_LargePools})
    {
        for (PoolNode* node = head->next; node != head; node = node->next)
        {
            Pool* pool = static_cast<Pool*>(node);
            faults += TlsfCheck(pool->tlsf);
            faults += TlsfWalkPool(pool->tlsf, TlsfPoolUsableSize(pool->size), nullptr, nullptr);
        }
    }
    return faults == 0;
}

int DynamicHeapAllocator::GetPoolCount(bool smallList) const
{
    Mutex::AutoLock lock(m_Mutex);
    const PoolNode* head = smallList ? &m_SmallPools : &m_LargePools;
    int count = 0;
    for (PoolNode* node = head->next; node != head; node = node->next)
        count++;
    return count;
}

int DynamicHeapAllocator::GetDirectAllocationCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    int count = 0;
    for (DirectAllocation* d = m_DirectAllocations; d != nullptr; d = d->next)
        count++;
    return count;
}

// Walks the chosen list instead of using the index, which does not tell the small list from the
// large one.
bool DynamicHeapAllocator::IsInPoolList(const void* p, bool smallList) const
{
    Mutex::AutoLock lock(m_Mutex);
    const PoolNode* head = smallList ? &m_SmallPools : &m_LargePools;
    for (PoolNode* node = head->next; node != head; node = node->next)
    {
        const Pool* pool = static_cast<const Pool*>(node);
        if (p >= pool->memory && p < pool->memory + pool->size)
            return true;
    }
    return false;
}
