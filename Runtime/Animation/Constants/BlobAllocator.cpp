#include "Animation/Constants/BlobAllocator.h"

#include <cstring>
#include <limits>

namespace
{
thread_local BlobAllocator* tActiveBlobMemory = nullptr;
}

BlobAllocator* GetActiveBlobMemory() { return tActiveBlobMemory; }

ActiveBlobMemoryScope::ActiveBlobMemoryScope(BlobAllocator& memory) : m_Previous(tActiveBlobMemory)
{
    tActiveBlobMemory = &memory;
}

ActiveBlobMemoryScope::~ActiveBlobMemoryScope() { tActiveBlobMemory = m_Previous; }

void BlobAllocator::Reserve(size_t bytes)
{
    if (bytes == 0 || bytes > std::numeric_limits<size_t>::max() / 4)
        return;
    uint8_t* memory = static_cast<uint8_t*>(QORVA_MALLOC_ALIGNED(kMemAnimation, bytes, 16));
    if (memory == nullptr)
        return;
    std::memset(memory, 0, bytes);
    m_Blocks.push_back(Block{memory, bytes, 0});
}

void* BlobAllocator::Allocate(size_t size, size_t alignment)
{
    if (size > std::numeric_limits<size_t>::max() / 4 || alignment == 0 || alignment > 16)
        return nullptr;
    if (!m_Blocks.empty())
    {
        Block& block = m_Blocks.back();
        const size_t start = (block.used + alignment - 1) & ~(alignment - 1);
        if (start <= block.size && size <= block.size - start)
        {
            block.used = start + size;
            return block.memory + start;
        }
    }
    const size_t before = m_Blocks.size();
    Reserve(size > m_MinimumBlockSize ? size : m_MinimumBlockSize);
    if (m_Blocks.size() == before)
        return nullptr;
    m_Blocks.back().used = size;
    return m_Blocks.back().memory;
}

size_t BlobAllocator::GetUsedBytes() const
{
    size_t used = 0;
    for (const Block& block : m_Blocks)
        used += block.used;
    return used;
}

void BlobAllocator::FreeAll()
{
    for (Block& block : m_Blocks)
        QORVA_FREE(kMemAnimation, block.memory);
    m_Blocks.clear_dealloc();
}
