#pragma once
// The heap's quick paths (the front pool's allocation, the indexed pool's release) and what they
// use, inline: the memory manager's common request and release run them without a call into the
// heap. Included by the heap itself and by the memory manager.
#include "Foundation/Memory/DynamicHeapAllocator.h"
#include "Foundation/Memory/Tlsf.h"

#include <atomic>
#include <cstdint>

namespace DynamicHeapAllocatorIndex
{
inline int FloorLog2(size_t value)
{
    return 63 - __builtin_clzll((unsigned long long)value);
}

// The pool index: groups of eight slots (one cache line of keys); a pool's group comes from a hash
// of its base. A key is the pool's base with the log2 of its size in the low bits (bases are
// aligned to at least kIndexMinimumPoolSize), 0 for a free slot.
constexpr int kIndexGroupSlots = 8;
constexpr int kIndexGroupCountLog2 = 7;
constexpr int kIndexSlots = kIndexGroupSlots << kIndexGroupCountLog2;
constexpr uintptr_t kIndexSizeMask = 63;
constexpr size_t kIndexMinimumPoolSize = 4096;

inline int IndexGroupOf(uintptr_t base)
{
    return (int)(((uint64_t)base * 0x9E3779B97F4A7C15ull) >> (64 - kIndexGroupCountLog2));
}

// Released blocks kept for reuse: one bin per rounded request size, 32 to an octave, from 256
// bytes (level 8) to 64 KiB (the first size of level 16).
constexpr int kReleasedFirstLevel = 8;
constexpr int kReleasedLastLevel = 16;
constexpr int kReleasedBinCount = (kReleasedLastLevel - kReleasedFirstLevel + 1) * 32;
constexpr uint32_t kReleasedBinBlocks = 8;
constexpr size_t kReleasedMaxBytes = 4 * 1024 * 1024;

// The bin of a block size, -1 when no rounded request has that size (or it is out of range).
inline int ReleasedBinOf(size_t size)
{
    if (size < ((size_t)1 << kReleasedFirstLevel) || size > ((size_t)1 << kReleasedLastLevel))
        return -1;
    const int level = FloorLog2(size);
    if ((size & (((size_t)1 << (level - 5)) - 1)) != 0)
        return -1;
    return (level - kReleasedFirstLevel) * 32 + (int)((size >> (level - 5)) & 31);
}
}

struct DynamicHeapAllocator::PoolIndex
{
    alignas(64) std::atomic<uintptr_t> keys[DynamicHeapAllocatorIndex::kIndexSlots];
    Pool* pools[DynamicHeapAllocatorIndex::kIndexSlots];  // read and written under the heap's lock only
};

// A kept block holds the next kept block of its bin in its first word and its pool in the second.
struct DynamicHeapAllocator::ReleasedBlocks
{
    struct Bin
    {
        void* head;
        uint32_t count;
    };
    size_t bytes;
    int blocks;
    Bin bins[DynamicHeapAllocatorIndex::kReleasedBinCount];
};

inline size_t DynamicHeapAllocator::RoundedRequestSize(size_t size, size_t align, bool& overflow)
{
    overflow = false;
    if (size > ~(size_t)0 - (align - 1))
    {
        overflow = true;
        return 0;
    }
    size_t rounded = (size + align - 1) & ~(align - 1);
    if (rounded > 32)
    {
        const size_t granule = (size_t)1 << (DynamicHeapAllocatorIndex::FloorLog2(rounded) - 5);
        if (rounded > ~(size_t)0 - (granule - 1))
        {
            overflow = true;
            return 0;
        }
        rounded = (rounded + granule - 1) & ~(granule - 1);
    }
    return rounded;
}

inline void DynamicHeapAllocator::AddRequested(size_t bytes)
{
    m_TotalRequestedBytes += bytes;
    if (m_TotalRequestedBytes > m_PeakRequestedBytes)
        m_PeakRequestedBytes = m_TotalRequestedBytes;
}

inline void DynamicHeapAllocator::CountPoolBlock(Pool* pool, void* p)
{
    pool->liveBlocks++;
    m_NumAllocations++;
    AddRequested(TlsfBlockSize(p));
}

// A request of `rounded` bytes served by a kept block of that size, counted as an allocation.
inline void* DynamicHeapAllocator::TakeReleased(size_t rounded, size_t align)
{
    if (align > 16)
        return nullptr;
    const int bin = DynamicHeapAllocatorIndex::ReleasedBinOf(rounded);
    if (bin < 0)
        return nullptr;
    ReleasedBlocks::Bin& kept = m_Released->bins[bin];
    void* p = kept.head;
    if (p == nullptr)
        return nullptr;
    kept.head = static_cast<void**>(p)[0];
    kept.count--;
    m_Released->bytes -= rounded;
    m_Released->blocks--;
    CountPoolBlock(static_cast<Pool*>(static_cast<void**>(p)[1]), p);
    return p;
}

// Keeps a released pool block (already counted as released, its pool still holding others).
inline bool DynamicHeapAllocator::KeepReleased(Pool* pool, void* p, size_t size)
{
    const int bin = DynamicHeapAllocatorIndex::ReleasedBinOf(size);
    if (bin < 0 || (reinterpret_cast<uintptr_t>(p) & 15) != 0 || size >= m_PoolSize / 4)
        return false;
    ReleasedBlocks::Bin& kept = m_Released->bins[bin];
    if (kept.count >= DynamicHeapAllocatorIndex::kReleasedBinBlocks || m_Released->bytes + size > DynamicHeapAllocatorIndex::kReleasedMaxBytes)
        return false;
    static_cast<void**>(p)[0] = kept.head;
    static_cast<void**>(p)[1] = pool;
    kept.head = p;
    kept.count++;
    m_Released->bytes += size;
    m_Released->blocks++;
    return true;
}

inline void DynamicHeapAllocator::FreePoolBlock(Pool* pool, void* p)
{
    const size_t size = TlsfBlockSize(p);
    m_NumAllocations--;
    m_TotalRequestedBytes -= size;
    // The count is settled before the block goes back, so that the common release ends in TLSF
    // with nothing left to do after it.
    if (--pool->liveBlocks != 0)
    {
        if (m_Released != nullptr && KeepReleased(pool, p, size))
            return;
        TlsfFree(pool->tlsf, p);
        return;
    }
    TlsfFree(pool->tlsf, p);
    if (m_Released != nullptr && m_Released->blocks != 0)
        ReturnReleased(pool);
    ReleasePool(pool);
}

// The indexed pool holding p, null when none does (m_PoolIndex set).
inline DynamicHeapAllocator::Pool* DynamicHeapAllocator::FindIndexedPool(const void* p) const
{
    using namespace DynamicHeapAllocatorIndex;
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    const uintptr_t base = address & ~(uintptr_t)(m_PoolSize - 1);
    const int first = IndexGroupOf(base) * kIndexGroupSlots;
    for (int slot = first; slot < first + kIndexGroupSlots; slot++)
    {
        const uintptr_t key = m_PoolIndex->keys[slot].load(std::memory_order_relaxed);
        if (key != 0 && (key & ~kIndexSizeMask) == base)
            return address - base < ((uintptr_t)1 << (key & kIndexSizeMask)) ? m_PoolIndex->pools[slot] : nullptr;
    }
    return nullptr;
}

inline void* DynamicHeapAllocator::AllocateFromFrontPool(size_t size, size_t align)
{
    if (m_UseLocking || size >= m_PoolSize)
        return nullptr;
    bool overflow;
    const size_t rounded = RoundedRequestSize(size, align, overflow);
    PoolNode& list = rounded < m_SmallRequestThreshold ? m_SmallPools : m_LargePools;
    if (overflow || list.next == &list)
        return nullptr;
    if (m_Released != nullptr)
        if (void* kept = TakeReleased(rounded, align))
            return kept;
    Pool* front = static_cast<Pool*>(list.next);
    void* p = TlsfMemalign(front->tlsf, rounded, align);
    if (p != nullptr)
        CountPoolBlock(front, p);
    return p;
}

inline bool DynamicHeapAllocator::ReleaseIndexedPoolBlock(void* p)
{
    if (m_UseLocking || m_PoolIndex == nullptr || p == nullptr)
        return false;
    Pool* pool = FindIndexedPool(p);
    if (pool == nullptr)
        return false;
    FreePoolBlock(pool, p);
    return true;
}
