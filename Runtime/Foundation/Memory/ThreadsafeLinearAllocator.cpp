#include "Foundation/Memory/ThreadsafeLinearAllocator.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Memory/SystemHeap.h"

#include <cstring>
#include <new>

namespace
{
const uint32_t kLiveTag = 0x0D06F00D;
const uint32_t kReleasedTag = 0x0DCDCDCD;
const uint32_t kTagMask = 0x0FFFFFFF;
const uint32_t kOverflowBit = 0x100;

struct Header
{
    uint64_t size;
    uint32_t placement;
    uint32_t tag;
};
static_assert(sizeof(Header) == 16, "allocation header");

Header* HeaderOf(const void* p)
{
    return reinterpret_cast<Header*>((char*)p - sizeof(Header));
}
}

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(size_t blockSize, int maxBlocks, const char* name)
    : AllocatorBase(name)
    , m_Blocks(nullptr)
    , m_CurrentBlock(-1)
    , m_BlockCount(0)
    , m_OverflowCount(0)
    , m_BlockSize((uint32_t)blockSize)
    , m_MaxBlocks(maxBlocks > 256 ? 256 : maxBlocks)
{
    m_Blocks = static_cast<Block*>(SystemHeapAllocateAligned(sizeof(Block) * (size_t)(m_MaxBlocks > 0 ? m_MaxBlocks : 1), 16));
    if (m_Blocks == nullptr)
    {
        m_MaxBlocks = 0;
        return;
    }
    for (int i = 0; i < m_MaxBlocks; i++)
        new (&m_Blocks[i]) Block{nullptr, {0}, {0}};
    Mutex::AutoLock lock(m_Mutex);
    AddBlock();
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    Mutex::AutoLock lock(m_Mutex);
    const int count = m_BlockCount.load();
    for (int i = 0; i < count; i++)
        SystemHeapFreeAligned(m_Blocks[i].memory);
    SystemHeapFreeAligned(m_Blocks);
}

// Called under the mutex: reuse a drained block other than the current one, else take a new one.
// The live count is read sequentially consistent: an allocating thread pins a block (live count up)
// before it checks that the block is still the current one, so a block found drained here has no
// allocation that could still be handed out of it once its used bytes are reset.
bool ThreadsafeLinearAllocator::AddBlock()
{
    if (ReuseDrainedBlock())
        return true;
    const int count = m_BlockCount.load(std::memory_order_acquire);
    if (count >= m_MaxBlocks)
        return false;
    char* memory = static_cast<char*>(SystemHeapAllocateAligned(m_BlockSize, 16));
    if (memory == nullptr)
        return false;
    m_Blocks[count].memory = memory;
    m_Blocks[count].usedBytes.store(0, std::memory_order_relaxed);
    m_Blocks[count].liveAllocations.store(0, std::memory_order_relaxed);
    m_BlockCount.store(count + 1, std::memory_order_release);
    m_CurrentBlock.store(count, std::memory_order_seq_cst);
    return true;
}

// Called under the mutex.
bool ThreadsafeLinearAllocator::ReuseDrainedBlock()
{
    const int current = m_CurrentBlock.load(std::memory_order_seq_cst);
    const int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; i++)
    {
        if (i != current && m_Blocks[i].liveAllocations.load(std::memory_order_seq_cst) == 0)
        {
            m_Blocks[i].usedBytes.store(0, std::memory_order_seq_cst);
            m_CurrentBlock.store(i, std::memory_order_seq_cst);
            return true;
        }
    }
    return false;
}

// Drops one pin or allocation of a block. The last one out while every block was full makes the
// block current again: allocations overflow only while no block has room.
void ThreadsafeLinearAllocator::ReleaseFromBlock(int index)
{
    Block& block = m_Blocks[index];
    if (block.liveAllocations.fetch_sub(1, std::memory_order_seq_cst) == 1 && m_CurrentBlock.load(std::memory_order_seq_cst) == -1)
    {
        Mutex::AutoLock lock(m_Mutex);
        if (m_CurrentBlock.load(std::memory_order_seq_cst) == -1)
            ReuseDrainedBlock();
    }
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t align)
{
    if (align < 16)
        align = 16;
    if (size > ~(size_t)0 - align - 15)
        return nullptr;
    const size_t needed = size + align + 15;
    char* rawStart = nullptr;
    uint32_t placement = 0;
    if (needed < m_BlockSize)
    {
        int d = m_CurrentBlock.load(std::memory_order_seq_cst);
        while (d != -1)
        {
            Block& block = m_Blocks[d];
            // Pin the block, then check it is still the current one: a block that was replaced may
            // be reset for reuse at any time unless pinned, and an allocation bumped into it before
            // the reset would be handed out a second time after it.
            block.liveAllocations.fetch_add(1, std::memory_order_seq_cst);
            if (m_CurrentBlock.load(std::memory_order_seq_cst) != d)
            {
                ReleaseFromBlock(d);
                d = m_CurrentBlock.load(std::memory_order_seq_cst);
                continue;
            }
            const uint32_t used = block.usedBytes.fetch_add((uint32_t)needed, std::memory_order_acq_rel) + (uint32_t)needed;
            if (used <= m_BlockSize)
            {
                rawStart = block.memory + used - needed;
                placement = (uint32_t)d;
                break;
            }
            ReleaseFromBlock(d);
            {
                Mutex::AutoLock lock(m_Mutex);
                if (m_CurrentBlock.load(std::memory_order_seq_cst) == d && !AddBlock())
                {
                    // Every block is in use. A block drained while this thread looked is taken
                    // again: its last release may have seen this block still current.
                    m_CurrentBlock.store(-1, std::memory_order_seq_cst);
                    if (!ReuseDrainedBlock())
                    {
                        d = -1;
                        break;
                    }
                }
            }
            d = m_CurrentBlock.load(std::memory_order_seq_cst);
        }
    }
    if (rawStart == nullptr)
    {
        m_OverflowCount.fetch_add(1, std::memory_order_acq_rel);
        rawStart = static_cast<char*>(malloc_internal(needed, 16, kMemTempOverflow, kAllocateOptionsCanFail, __FILE__, __LINE__));
        if (rawStart == nullptr)
        {
            m_OverflowCount.fetch_sub(1, std::memory_order_acq_rel);
            return nullptr;
        }
        placement = kOverflowBit;
    }
    char* p = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(rawStart) + 16 + align - 1) & ~(uintptr_t)(align - 1));
    Header* header = HeaderOf(p);
    header->size = size;
    header->placement = placement | ((uint32_t)(p - rawStart) << 9);
    header->tag = kLiveTag;
    return p;
}

void ThreadsafeLinearAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    Header* header = HeaderOf(p);
    if ((header->tag & kTagMask) != kLiveTag)
    {
        DebugStringToFile("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!", 0, "", __LINE__, kLogModeError);
        return;
    }
    header->tag = (header->tag & ~kTagMask) | kReleasedTag;
    if ((header->placement & kOverflowBit) != 0)
    {
        char* rawStart = static_cast<char*>(p) - (header->placement >> 9);
        free_alloc_internal(rawStart, kMemTempOverflow);
        m_OverflowCount.fetch_sub(1, std::memory_order_acq_rel);
        return;
    }
    ReleaseFromBlock((int)(header->placement & 0xFF));
}

// A pointer outside the blocks while no overflow allocation is live cannot be this allocator's:
// it is declined instead of having its header read, so the owner lookup can find its allocator.
bool ThreadsafeLinearAllocator::TryDeallocate(void* p)
{
    if (p != nullptr && !InBlocks(p) && m_OverflowCount.load(std::memory_order_acquire) == 0)
        return false;
    Deallocate(p);
    return true;
}

void* ThreadsafeLinearAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (p == nullptr)
        return Allocate(size, align);
    Header* header = HeaderOf(p);
    if (header->size >= size && (reinterpret_cast<uintptr_t>(p) & (align - 1)) == 0)
        return p;
    void* q = Allocate(size, align);
    if (q == nullptr)
        return nullptr;
    std::memcpy(q, p, header->size < size ? header->size : size);
    Deallocate(p);
    return q;
}

bool ThreadsafeLinearAllocator::InBlocks(const void* p) const
{
    const int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; i++)
        if (p >= m_Blocks[i].memory && p < m_Blocks[i].memory + m_BlockSize)
            return true;
    return false;
}

bool ThreadsafeLinearAllocator::Contains(const void* p) const
{
    if (InBlocks(p))
        return true;
    if (m_OverflowCount.load(std::memory_order_acquire) > 0)
    {
        // The overflow block begins 16 bytes before the pointer for alignments up to 16; allocators
        // that know only the addresses they handed out are asked about that start as well.
        AllocatorBase* overflow = GetMemoryManager().GetAllocatorForLabel(kMemTempOverflow);
        return overflow != nullptr && (overflow->Contains(p) || overflow->Contains((const char*)p - 16));
    }
    return false;
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* p) const
{
    return (size_t)HeaderOf(p)->size;
}

size_t ThreadsafeLinearAllocator::GetAllocatedSize() const
{
    size_t total = 0;
    const int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; i++)
    {
        if (m_Blocks[i].liveAllocations.load(std::memory_order_acquire) > 0)
        {
            const uint32_t used = m_Blocks[i].usedBytes.load(std::memory_order_acquire);
            total += used < m_BlockSize ? used : m_BlockSize;
        }
    }
    return total;
}

int ThreadsafeLinearAllocator::GetAllocationCount() const
{
    int total = m_OverflowCount.load(std::memory_order_acquire);
    const int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; i++)
        total += m_Blocks[i].liveAllocations.load(std::memory_order_acquire);
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedSize() const
{
    return (size_t)m_BlockCount.load(std::memory_order_acquire) * m_BlockSize;
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    if (!cleanup)
        return;
    const int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; i++)
    {
        if (m_Blocks[i].liveAllocations.load(std::memory_order_acquire) > 0)
        {
            DebugStringToFile("There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance", 0, "",
                              __LINE__, kLogModeError);
            return;
        }
    }
}
