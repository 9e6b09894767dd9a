#pragma once
// Block cursor of the writers: CachedWriter fills fixed-size blocks handed out by a
// CacheWriterBase, one block after the other.

#include "Foundation/Strings/QorvaString.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Provider of write blocks.
class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() {}
    // The writer has finished after `size` bytes.
    virtual bool FinishWriting(size_t size) = 0;
    virtual bool CompletedWriting() { return false; }
    virtual void LockBlock(size_t block, uint8_t*& start, uint8_t*& end) = 0;
    virtual void UnlockBlock(size_t block) = 0;
    virtual size_t GetBlockSize() const = 0;
    virtual QorvaStr GetSourceName() const = 0;
    virtual size_t GetSourceLength() const = 0;
    virtual void* GetAddressOfMemory();
};

class CachedWriter
{
public:
    CachedWriter() : m_Cursor(NULL), m_BlockStart(NULL), m_BlockEnd(NULL), m_Block(-1), m_Provider(NULL) {}

    // Starts at position 0.
    void BeginWrite(CacheWriterBase* provider);
    size_t GetPosition() const
    {
        return m_Provider == NULL ? 0
                                  : static_cast<size_t>(m_Block) * m_Provider->GetBlockSize() +
                                        static_cast<size_t>(m_Cursor - m_BlockStart);
    }
    // Moves within the current block or on to the next one; farther positions are ignored.
    void SetPosition(size_t position);

    // Fast path: straight to the cursor when the value ends strictly before the block end.
    template<class T>
    void Write(const T& value)
    {
        if (m_Cursor + sizeof(T) < m_BlockEnd)
        {
            std::memcpy(m_Cursor, &value, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
            WriteSlowPath(&value, sizeof(T));
    }
    // A write that may cross into the next block. Data larger than a block is written in pieces.
    void WriteSlowPath(const void* data, size_t n);
    void WriteSpan(const void* data, size_t n);
    // Writes zero bytes up to the next multiple of 4.
    void Align();
    bool FinishWriting();
    CacheWriterBase* GetCacheProvider() const { return m_Provider; }

private:
    void WriteBlockPiece(const uint8_t* data, size_t n);

    uint8_t* m_Cursor;
    uint8_t* m_BlockStart;
    uint8_t* m_BlockEnd;
    int32_t m_Block;
    CacheWriterBase* m_Provider;
};
