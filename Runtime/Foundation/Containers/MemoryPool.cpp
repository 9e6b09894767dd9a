/*
 * Hands out fixed-size blocks cut from larger allocations called bubbles. Free blocks form a
 * singly linked list whose link lives inside the block itself, so allocating and freeing mostly
 * just move the list head; a new bubble is taken when the list runs out. Single blocks are not
 * given back to the memory manager: a pool's bubbles are freed together. Pools registered as
 * static are owned by a process-wide list and destroyed with it.
 */
#include "Foundation/Containers/MemoryPool.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Strings/StringFormat.h"

#include <new>

namespace
{
    dynamic_array<MemoryPool*>* gStaticPools = nullptr;

    void StaticInitializeEntry(void*) { MemoryPool::StaticInitialize(); }
    void StaticDestroyEntry(void*) { MemoryPool::StaticDestroy(); }
    StartupTableRegistration gStaticPoolsRegistration(&StaticInitializeEntry, &StaticDestroyEntry, 0);
}

MemoryPool::MemoryPool(bool, const char*, int blockSize, int bubbleSize, MemLabelIdentifier label, int alignment)
    : m_Bubbles(label)
    , m_FreeList(nullptr)
    , m_AllocateAutomatically(true)
    , m_Alignment(alignment)
    , m_Label(label)
{
    // Blocks are whole multiples of the free-list link, so that every block (and the link written
    // into a free one) stays aligned: a block of 4,012 bytes put every second block off by four.
    const uint32_t link = static_cast<uint32_t>(sizeof(FreeBlock));
    // With an 8-byte link, a blockSize of 20 becomes 24, and anything below 8 becomes 8.
    m_BlockSize = blockSize < static_cast<int>(link) ? link : (static_cast<uint32_t>(blockSize) + link - 1) / link * link;
    m_BubbleSize = (static_cast<uint32_t>(bubbleSize) + 4095u) & ~4095u;
    // A bubble smaller than one block would hold none: give it room for one.
    if (m_BubbleSize < m_BlockSize)
        m_BubbleSize = (m_BlockSize + 4095u) & ~4095u;
    // The remainder stays unused: 8192 bytes hold 341 blocks of 24, leaving 8.
    m_BlocksPerBubble = m_BubbleSize / m_BlockSize;
}

MemoryPool::~MemoryPool()
{
    DeallocateAll();
}

void* MemoryPool::Allocate(size_t size)
{
    if (size > m_BlockSize)
    {
        ErrorString(Format("requested larger amount than block size! requested: %d, blocksize: %d",
                           static_cast<int>(size), static_cast<int>(m_BlockSize)));
        return nullptr;
    }
    // AllocNewBubble adds nothing when automatic growth is off or memory runs out; the list is
    // then still empty and null is returned.
    if (m_FreeList == nullptr)
        AllocNewBubble();
    FreeBlock* block = m_FreeList;
    if (block != nullptr)
        m_FreeList = block->next;
    return block;
}

void MemoryPool::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    FreeBlock* block = static_cast<FreeBlock*>(p);
    // The link overwrites the start of the block, and the block becomes the next one handed out.
    block->next = m_FreeList;
    m_FreeList = block;
}

void MemoryPool::DeallocateAll()
{
    // Blocks still in use go with their bubbles. The free list points into them too, so it has to
    // be reset.
    for (size_t i = 0; i < m_Bubbles.size(); ++i)
        free_alloc_internal(m_Bubbles[i], m_Label);
    m_Bubbles.clear();
    m_Bubbles.shrink_to_fit();
    m_FreeList = nullptr;
}

void MemoryPool::PreallocateMemory(size_t bytes)
{
    const bool wasAutomatic = m_AllocateAutomatically;
    // AllocNewBubble does nothing while this flag is off, so it is raised for the loop.
    m_AllocateAutomatically = true;
    // With 8184 usable bytes per bubble, a request for 8184 takes two bubbles and a request for 0
    // takes one.
    const size_t bubbles = bytes / (static_cast<size_t>(m_BlocksPerBubble) * m_BlockSize) + 1;
    for (size_t i = 0; i < bubbles; ++i)
        AllocNewBubble();
    m_AllocateAutomatically = wasAutomatic;
}

void MemoryPool::AllocNewBubble()
{
    if (!m_AllocateAutomatically)
        return;
    char* bubble = static_cast<char*>(malloc_internal(m_BubbleSize, m_Alignment, m_Label, 1, __FILE__, __LINE__));
    if (bubble == nullptr)
    {
        ErrorString("out of memory!");
        return;
    }
    m_Bubbles.push_back(bubble);
    // Blocks are linked in address order; the last one leads to the old free list.
    for (uint32_t i = 0; i + 1 < m_BlocksPerBubble; ++i)
        reinterpret_cast<FreeBlock*>(bubble + i * m_BlockSize)->next = reinterpret_cast<FreeBlock*>(bubble + (i + 1) * m_BlockSize);
    reinterpret_cast<FreeBlock*>(bubble + (m_BlocksPerBubble - 1) * m_BlockSize)->next = m_FreeList;
    m_FreeList = reinterpret_cast<FreeBlock*>(bubble);
}

void MemoryPool::StaticInitialize()
{
    if (gStaticPools == nullptr)
        gStaticPools = QORVA_NEW(dynamic_array<MemoryPool*>, kMemPoolAlloc)(kMemPoolAlloc);
}

void MemoryPool::RegisterStaticMemoryPool(MemoryPool* pool)
{
    // Creates the list if a pool registers before the start-up entry has run.
    StaticInitialize();
    gStaticPools->push_back(pool);
}

void MemoryPool::StaticDestroy()
{
    if (gStaticPools == nullptr)
        return;
    for (size_t i = 0; i < gStaticPools->size(); ++i)
    {
        MemoryPool* pool = (*gStaticPools)[i];
        QORVA_DELETE(pool, kMemPoolAlloc);
    }
    QORVA_DELETE(gStaticPools, kMemPoolAlloc);
    gStaticPools = nullptr;
}
