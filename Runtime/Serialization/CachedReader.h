#pragma once
// Block cursors of the readers: CachedReader walks fixed-size blocks handed out by a
// CacheReaderBase, asking for the next block when it runs off the end of the current one.
// Positions are absolute positions in the underlying file or memory; block n covers
// [n * blockSize, (n + 1) * blockSize).

#include "Foundation/Strings/QorvaString.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Provider of read blocks.
class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() {}
    // Copies bytes without going through a cursor's block.
    virtual void ReadUncached(void* destination, size_t position, size_t size) = 0;
    // Makes block `block` available: [start, end) are its bytes.
    virtual void LockBlock(size_t block, uint8_t*& start, uint8_t*& end) = 0;
    virtual void UnlockBlock(size_t block) = 0;
    virtual size_t GetBlockSize() const = 0;
    virtual QorvaStr GetSourceName() const = 0;
    virtual size_t GetSourceLength() const = 0;
    // Base: logs that the provider has no contiguous memory and returns null.
    virtual void* GetAddressOfMemory();

protected:
    // ReadUncached written with LockBlock / UnlockBlock, block by block.
    void ReadUncachedThroughBlocks(void* destination, size_t position, size_t size);
};

class CachedReader
{
public:
    enum { kResourceImageSlots = 3 };

    CachedReader()
        : m_Cursor(NULL), m_BlockStart(NULL), m_BlockEnd(NULL), m_Provider(NULL), m_Block(-1), m_BlockSize(0),
          m_MinimumPosition(0), m_MaximumPosition(0), m_ValidEnd(0), m_Failed(false), m_ResourceImages()
    {
    }

    // Starts a pass over [position, position + size).
    void BeginRead(CacheReaderBase* provider, size_t position, size_t size);
    // Ends the pass and returns the final position (the caller compares it with the expected end).
    size_t EndRead();

    void SetPosition(size_t position);
    size_t GetPosition() const
    {
        return static_cast<size_t>(m_Block) * m_BlockSize + static_cast<size_t>(m_Cursor - m_BlockStart);
    }
    void Skip(size_t n);
    // Moves the cursor up to the next multiple of 4 measured from the block start.
    void Align()
    {
        size_t offset = static_cast<size_t>(m_Cursor - m_BlockStart);
        m_Cursor = m_BlockStart + ((offset + 3) & ~static_cast<size_t>(3));
    }

    // Fast path: a copy when the whole value lies inside the current block.
    template<class T>
    void Read(T& value)
    {
        if constexpr (std::is_same<T, bool>::value)
        {
            // A stored bool may hold any byte: every one but 0 reads as true.
            uint8_t byte;
            Read(byte);
            value = byte != 0;
            return;
        }
        if (m_Cursor + sizeof(T) <= m_BlockEnd)
        {
            std::memcpy(&value, m_Cursor, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
            ReadSlowPath(&value, sizeof(T));
    }
    // Reads n bytes, n at most one block.
    void ReadSlowPath(void* destination, size_t n);
    // Reads any number of bytes; whole blocks bypass the cache.
    void ReadSpan(void* destination, size_t n);
    // Reads count bools stored as bytes, each byte but 0 read as true.
    void ReadBoolSpan(bool* destination, size_t count);

    bool HasFailed() const { return m_Failed; }
    // Fails the pass: every later read yields zeros and nothing more is logged.
    void MarkFailed()
    {
        m_Failed = true;
        m_BlockEnd = m_BlockStart;
    }
    CacheReaderBase* GetCacheProvider() const { return m_Provider; }
    size_t GetMinimumPosition() const { return m_MinimumPosition; }
    size_t GetMaximumPosition() const { return m_MaximumPosition; }

    void SetResourceImage(int slot, CacheReaderBase* image) { m_ResourceImages[slot] = image; }
    CacheReaderBase* GetResourceImage(int slot) const { return m_ResourceImages[slot]; }

private:
    // In range: at or after the pass's start and ending inside both the pass and the source (the
    // smaller of the two ends is taken once per pass). Anything else goes to the logging check.
    bool CheckRange(size_t position, size_t size)
    {
        const size_t end = position + size;
        if (!m_Failed && position >= m_MinimumPosition && end >= position && end <= m_ValidEnd)
            return true;
        return CheckRangeAndLog(position, size);
    }
    bool CheckRangeAndLog(size_t position, size_t size);
    void LockCurrentBlock();
    void UnlockCurrentBlock();

    uint8_t* m_Cursor;
    uint8_t* m_BlockStart;
    uint8_t* m_BlockEnd;
    CacheReaderBase* m_Provider;
    int32_t m_Block;
    size_t m_BlockSize;
    size_t m_MinimumPosition;
    size_t m_MaximumPosition;
    // min(m_MaximumPosition, the source's length), set when the pass begins.
    size_t m_ValidEnd;
    bool m_Failed;
    CacheReaderBase* m_ResourceImages[kResourceImageSlots];
};
