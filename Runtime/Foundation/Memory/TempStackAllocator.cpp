/*
 * Serves allocations by moving m_Top up through one block, and walks back down the headers when
 * they are released. Every header links to the allocation below it, so m_Top is either null or a
 * live allocation. What the block cannot hold goes to the fallback allocator, whose bytes are
 * counted apart. FrameMaintenance uses the peak of that count to choose a larger block, and resets
 * it. There is no lock, so one thread must make all calls.
 */
#include "Foundation/Memory/TempStackAllocator.h"

#include "Foundation/Memory/SystemHeap.h"

#include <cstring>

namespace
{
const size_t kHeaderSize = 16;
const size_t kTempMiB = 1024 * 1024;
// Doubled, the largest size is 2^32 - 2, which fits the 32-bit word and leaves bit 0 for the freed
// mark.
const size_t kMaxBlockAllocation = ((size_t)1 << 31) - 1;  // the header word holds size × 2

size_t RaiseTempAlignment(size_t align)
{
    // Gives at least 16 and keeps larger powers of two: 8 becomes 16, 64 stays 64.
    return ((align - 1) | 15) + 1;
}
}

TempStackAllocator::TempStackAllocator(size_t blockSize, MemLabelIdentifier fallbackLabel, const char* name, MemoryManager* manager)
    : AllocatorBase(name)
    , m_Block(static_cast<char*>(SystemHeapAllocateAligned(blockSize, 16)))
    , m_BlockSize(m_Block != nullptr ? blockSize : 0)
    , m_FallbackLabel(fallbackLabel)
    , m_Top(nullptr)
    , m_FallbackBytes(0)
    , m_FallbackPeak(0)
    , m_Manager(manager)
{
    m_TotalReservedBytes = m_BlockSize;
}

TempStackAllocator::~TempStackAllocator()
{
    SystemHeapFreeAligned(m_Block);
}

AllocatorBase* TempStackAllocator::FallbackAllocator() const
{
    MemoryManager& manager = m_Manager != nullptr ? *m_Manager : GetMemoryManager();
    return manager.GetAllocatorForLabel(m_FallbackLabel);
}

void TempStackAllocator::AddFallbackBytes(int64_t bytes)
{
    m_FallbackBytes += bytes;
    if (m_FallbackBytes > m_FallbackPeak)
        m_FallbackPeak = m_FallbackBytes;
}

void* TempStackAllocator::Allocate(size_t size, size_t align)
{
    if (align < 1)
        align = 1;
    const size_t m = align - 1;
    if (size <= kMaxBlockAllocation && m_Block != nullptr)
    {
        // The header's room is rounded up to the alignment so that p stays aligned. With align 16,
        // 100 bytes in an empty block put p at offset 16; the next allocation starts from 116,
        // rounded up to 128, and gets p at 144.
        const size_t headerSlot = (kHeaderSize + m) & ~m;
        const size_t needed = (headerSlot + m + size) & ~m;
        char* end = m_Top != nullptr ? m_Top + SizeOf(m_Top) : m_Block;
        char* start = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(end) + m) & ~(uintptr_t)m);
        const size_t offset = (size_t)(start - m_Block);
        // The offset is tested first because rounding may carry start past the block's end, and
        // the unsigned subtraction would then wrap.
        if (offset < m_BlockSize && m_BlockSize - offset >= needed)
        {
            char* p = start + headerSlot;
            HeaderPrevious(p) = m_Top;
            HeaderWord(p) = (uint32_t)(size * 2);
            m_TotalRequestedBytes += size;
            m_BookKeepingMemoryUsage += kHeaderSize;
            if (m_TotalRequestedBytes > m_PeakRequestedBytes)
                m_PeakRequestedBytes = m_TotalRequestedBytes;
            m_NumAllocations++;
            m_Top = p;
            return p;
        }
    }
    AllocatorBase* fallback = FallbackAllocator();
    if (fallback == nullptr)
        return nullptr;
    void* p = fallback->Allocate(size, RaiseTempAlignment(align));
    if (p != nullptr)
        AddFallbackBytes((int64_t)fallback->GetPtrSize(p));
    return p;
}

void TempStackAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

bool TempStackAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    if (InBlock(p))
    {
        if (m_Top == nullptr || (HeaderWord(p) & 1) != 0)
            return true;  // nothing live there: a second release is ignored
        const size_t size = SizeOf(p);
        m_TotalRequestedBytes -= size;
        m_BookKeepingMemoryUsage -= kHeaderSize;
        m_NumAllocations--;
        // SizeOf shifts the mark out, so the size stays readable.
        HeaderWord(p) |= 1;
        if (p == m_Top)
        {
            m_Top = HeaderPrevious(p);
            // With A, B and C stacked, releasing B only marks it; releasing C then pops both and
            // leaves A on top.
            while (m_Top != nullptr && (HeaderWord(m_Top) & 1) != 0)
                m_Top = HeaderPrevious(m_Top);
        }
        return true;
    }
    AllocatorBase* fallback = FallbackAllocator();
    if (fallback == nullptr || !fallback->Contains(p))
        return false;
    // The size must be read while the fallback block is still live.
    m_FallbackBytes -= (int64_t)fallback->GetPtrSize(p);
    fallback->Deallocate(p);
    return true;
}

void* TempStackAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (p == nullptr)
        return Allocate(size, align);
    if (align < 1)
        align = 1;
    if (!InBlock(p))
    {
        AllocatorBase* fallback = FallbackAllocator();
        if (fallback == nullptr)
            return nullptr;
        const size_t oldSize = fallback->GetPtrSize(p);
        void* q = fallback->Reallocate(p, size, RaiseTempAlignment(align));
        if (q != nullptr)
        {
            // The new size is added before the old one is taken off, so growing from 1 MiB to 3
            // MiB records a peak of at least 4 MiB.
            AddFallbackBytes((int64_t)fallback->GetPtrSize(q));
            m_FallbackBytes -= (int64_t)oldSize;
        }
        return q;
    }
    const size_t oldSize = SizeOf(p);
    const bool isTop = p == m_Top;
    const bool aligned = (reinterpret_cast<uintptr_t>(p) & (align - 1)) == 0;
    size_t freeBehindTop = 0;
    if (m_Top != nullptr)
    {
        const size_t topEnd = (size_t)(m_Top + SizeOf(m_Top) - m_Block);
        const size_t rounded = (topEnd + align - 1) & ~(align - 1);
        freeBehindTop = rounded < m_BlockSize ? m_BlockSize - rounded : 0;
    }
    // Only the top can grow in place, since another allocation's neighbour lies right behind it;
    // any allocation can shrink. For a 100-byte top at offset 16 of a 1024-byte block with align
    // 16, 896 bytes are free from offset 128, so sizes up to 995 stay put.
    if ((isTop || size <= oldSize) && aligned && size <= kMaxBlockAllocation && oldSize + freeBehindTop > size)
    {
        HeaderWord(p) = (uint32_t)(size * 2) | (HeaderWord(p) & 1);
        m_TotalRequestedBytes = m_TotalRequestedBytes + size - oldSize;
        if (m_TotalRequestedBytes > m_PeakRequestedBytes)
            m_PeakRequestedBytes = m_TotalRequestedBytes;
        return p;
    }
    void* q = Allocate(size, align);
    if (q == nullptr)
        return nullptr;  // the old allocation stays as it was
    std::memcpy(q, p, oldSize < size ? oldSize : size);
    // If q lies in the block it is now the top, so p is only marked and its space returns once q
    // is popped.
    TryDeallocate(p);
    return q;
}

bool TempStackAllocator::Contains(const void* p) const
{
    if (p != nullptr && p == m_Top)
        return true;
    // Any address in the block counts while something is live, not just the start of an
    // allocation.
    if (InBlock(p))
        return m_Top != nullptr;
    AllocatorBase* fallback = FallbackAllocator();
    return fallback != nullptr && fallback->Contains(p);
}

size_t TempStackAllocator::GetPtrSize(const void* p) const
{
    // The size comes from the header just before p, so p must be the start of an allocation.
    if (InBlock(p))
        return SizeOf(p);
    AllocatorBase* fallback = FallbackAllocator();
    return fallback != nullptr ? fallback->GetPtrSize(p) : 0;
}

void TempStackAllocator::FrameMaintenance(bool)
{
    // The block can be replaced only while nothing points into it, so nothing needs copying.
    if (m_Top != nullptr || m_FallbackBytes != 0 || m_FallbackPeak <= 0)
        return;
    const size_t target = m_BlockSize + (size_t)m_FallbackPeak;
    size_t size = 1;
    // Doubles up to 2 MiB, then adds 1 MiB at a time: a 1 MiB block with a 1.5 MiB peak becomes 3
    // MiB.
    while (size < target)
        size = size < 2 * kTempMiB ? size * 2 : size + kTempMiB;
    char* block = static_cast<char*>(SystemHeapAllocateAligned(size, 16));
    if (block != nullptr)
    {
        SystemHeapFreeAligned(m_Block);
        m_Block = block;
        m_BlockSize = size;
    }
    // The peak is cleared even if no larger block was obtained, so the next attempt waits for
    // another overflow.
    m_FallbackBytes = 0;
    m_FallbackPeak = 0;
}
