#pragma once

// Blocks of one size served from bubbles: large allocations carved into equal blocks and kept on a
// free list. A pool belongs to the code that owns it, which serialises its use.

#include <iterator> // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryManager.h"

#include <cstddef>
#include <cstdint>

class MemoryPool
{
public:
    // The flag and the name are descriptive only. Blocks are at least 8 bytes (the free-list link)
    // and rounded up to a multiple of 8; the bubble size is rounded up to a multiple of 4096.
    MemoryPool(bool threadCheck, const char* name, int blockSize, int bubbleSize, MemLabelIdentifier label,
               int alignment = 16);
    ~MemoryPool();

    // Two pools sharing bubbles would release them twice: pools are not copied.
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    void* Allocate(size_t size);
    void* Allocate() { return Allocate(m_BlockSize); }
    void Deallocate(void* p);
    void DeallocateAll();
    void PreallocateMemory(size_t bytes);
    // Empties the free list without releasing anything.
    void Reset() { m_FreeList = nullptr; }

    MemLabelIdentifier GetAllocLabel() const { return m_Label; }
    void SetAllocateMemoryAutomatically(bool on) { m_AllocateAutomatically = on; }
    size_t GetAllocatedBytes() const { return m_Bubbles.size() * static_cast<size_t>(m_BlocksPerBubble) * m_BlockSize; }
    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetBubbleSize() const { return m_BubbleSize; }
    uint32_t GetBlocksPerBubble() const { return m_BlocksPerBubble; }
    size_t GetBubbleCount() const { return m_Bubbles.size(); }

    // The pools that live for the whole run, destroyed together at shutdown.
    static void StaticInitialize();
    static void RegisterStaticMemoryPool(MemoryPool* pool);
    static void StaticDestroy();

private:
    struct FreeBlock
    {
        FreeBlock* next;
    };

    void AllocNewBubble();

    uint32_t m_BlockSize;
    uint32_t m_BubbleSize;
    uint32_t m_BlocksPerBubble;
    dynamic_array<void*> m_Bubbles;
    FreeBlock* m_FreeList;
    bool m_AllocateAutomatically;
    int m_Alignment;
    MemLabelIdentifier m_Label;
};
