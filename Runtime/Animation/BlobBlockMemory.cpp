/*
 * Hands out aligned pieces of zero-filled blocks, which FreeAll releases together. The active
 * memory is kept per thread and set by a scope object that restores the previous one, so scopes
 * can nest.
 */
#include "Animation/BlobBlockMemory.h"

#include <limits>

namespace
{
thread_local BlobBlockMemory* tActiveBlobMemory = nullptr;
}

BlobBlockMemory* GetActiveBlobMemory() { return tActiveBlobMemory; }

ActiveBlobMemoryScope::ActiveBlobMemoryScope(BlobBlockMemory& memory) : m_Previous(tActiveBlobMemory)
{
    tActiveBlobMemory = &memory;
}

ActiveBlobMemoryScope::~ActiveBlobMemoryScope() { tActiveBlobMemory = m_Previous; }

void BlobBlockMemory::Reserve(size_t bytes)
{
    if (bytes == 0)
        return;
    uint8_t* memory = static_cast<uint8_t*>(QORVA_MALLOC_ALIGNED(kMemAnimation, bytes, 16));
    if (memory == nullptr)
        return;
    std::memset(memory, 0, bytes);
    m_Blocks.push_back(Block{memory, bytes, 0});
}

void* BlobBlockMemory::Allocate(size_t size, size_t alignment)
{
    if (size > std::numeric_limits<size_t>::max() / 2)
        return nullptr;
    if (!m_Blocks.empty())
    {
        Block& block = m_Blocks.back();
        const uintptr_t base = reinterpret_cast<uintptr_t>(block.memory);
        // Rounds up to the alignment, which must be a power of two: address 1003 at alignment 16
        // gives 1018 & ~15 = 1008.
        const uintptr_t start = (base + block.used + alignment - 1) & ~uintptr_t(alignment - 1);
        if (start + size <= base + block.size)
        {
            block.used = size_t(start + size - base);
            return reinterpret_cast<void*>(start);
        }
    }
    // The extra alignment bytes guarantee that the request fits the new block after rounding, so
    // the call below recurses only once. Space left in the former block is not used again.
    const size_t needed = size + alignment;
    const size_t before = m_Blocks.size();
    Reserve(needed > m_DefaultBlockSize ? needed : m_DefaultBlockSize);
    if (m_Blocks.size() == before)
        return nullptr;
    return Allocate(size, alignment);
}

void BlobBlockMemory::FreeAll()
{
    for (Block& block : m_Blocks)
        QORVA_FREE(kMemAnimation, block.memory);
    m_Blocks.clear_dealloc();
}
