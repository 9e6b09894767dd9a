#pragma once
// A CacheReaderBase over an array of memory blocks of one size; the last block may be shorter.

#include "Serialization/CachedReader.h"

class MemoryCacheReader : public CacheReaderBase
{
public:
    MemoryCacheReader(uint8_t* const* blocks, size_t totalLength, size_t blockSize)
        : m_Blocks(blocks), m_Length(totalLength), m_BlockSize(blockSize)
    {
    }

    void ReadUncached(void* destination, size_t position, size_t size) override
    {
        ReadUncachedThroughBlocks(destination, position, size);
    }
    void LockBlock(size_t block, uint8_t*& start, uint8_t*& end) override;
    void UnlockBlock(size_t) override {}
    size_t GetBlockSize() const override { return m_BlockSize; }
    QorvaStr GetSourceName() const override { return "none"; }
    size_t GetSourceLength() const override { return m_Length; }
    void* GetAddressOfMemory() override { return m_Blocks != NULL ? m_Blocks[0] : NULL; }

private:
    uint8_t* const* m_Blocks;
    size_t m_Length;
    size_t m_BlockSize;
};
