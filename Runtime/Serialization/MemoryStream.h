#pragma once
// Memory-backed block providers over a byte array, 256-byte blocks: the writer grows the array
// block by block and trims it to the written size at the end; the reader serves the array.

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Serialization/CachedReader.h"
#include "Serialization/CachedWriter.h"

class MemoryStreamWriter : public CacheWriterBase
{
public:
    enum { kBlockSize = 256 };
    explicit MemoryStreamWriter(dynamic_array<uint8_t>& destination) : m_Data(&destination), m_LockedBlocks(0) {}

    bool FinishWriting(size_t size) override;
    void LockBlock(size_t block, uint8_t*& start, uint8_t*& end) override;
    void UnlockBlock(size_t) override { --m_LockedBlocks; }
    size_t GetBlockSize() const override { return kBlockSize; }
    QorvaStr GetSourceName() const override { return "MemoryStream"; }
    size_t GetSourceLength() const override { return m_Data->size(); }

private:
    dynamic_array<uint8_t>* m_Data;
    int m_LockedBlocks;
};

class MemoryStreamReader : public CacheReaderBase
{
public:
    enum { kBlockSize = 256 };
    explicit MemoryStreamReader(const dynamic_array<uint8_t>& source) : m_Data(&source), m_LockedBlocks(0) {}

    void ReadUncached(void* destination, size_t position, size_t size) override;
    void LockBlock(size_t block, uint8_t*& start, uint8_t*& end) override;
    void UnlockBlock(size_t) override { --m_LockedBlocks; }
    size_t GetBlockSize() const override { return kBlockSize; }
    QorvaStr GetSourceName() const override { return "MemoryStream"; }
    size_t GetSourceLength() const override { return m_Data->size(); }
    void* GetAddressOfMemory() override { return const_cast<uint8_t*>(m_Data->data()); }

private:
    const dynamic_array<uint8_t>* m_Data;
    int m_LockedBlocks;
};
