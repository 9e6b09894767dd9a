/*
 * Copies outgoing bytes into the single block locked at the provider and moves to the next block
 * as each one fills. BeginWrite has to come first, since it locks block 0 and sets the cursor;
 * FinishWriting unlocks the last block and hands the provider the final position as the size.
 */
#include "Serialization/CachedWriter.h"

#include "Serialization/SerializationLog.h"

#include <algorithm>

void* CacheWriterBase::GetAddressOfMemory()
{
    SerializationLog("GetAddressOfMemory called on CacheWriterBase which does not support it", __LINE__);
    return NULL;
}

void CachedWriter::BeginWrite(CacheWriterBase* provider)
{
    m_Provider = provider;
    m_Block = 0;
    m_Provider->LockBlock(0, m_BlockStart, m_BlockEnd);
    m_Cursor = m_BlockStart;
}

void CachedWriter::SetPosition(size_t position)
{
    const size_t blockSize = m_Provider->GetBlockSize();
    const size_t block = position / blockSize;
    if (block == static_cast<size_t>(m_Block) + 1)
    {
        m_Provider->UnlockBlock(static_cast<size_t>(m_Block));
        m_Block = static_cast<int32_t>(block);
        m_Provider->LockBlock(block, m_BlockStart, m_BlockEnd);
    }
    else if (block != static_cast<size_t>(m_Block))
        return;
    m_Cursor = m_BlockStart + (position - blockSize * block);
}

// At most one block: the part that fits before the block end, then the rest at the start of
// the next block.
void CachedWriter::WriteBlockPiece(const uint8_t* data, size_t n)
{
    const size_t position = GetPosition();
    const size_t fits = std::min(n, static_cast<size_t>(m_BlockEnd - m_Cursor));
    if (fits != 0)  // an empty write may come with no data pointer
        std::memcpy(m_Cursor, data, fits);
    // Moving first makes m_BlockStart point at the next block before the rest is copied there.
    // With 16-byte blocks, 10 bytes at position 12 put 4 here, move to position 22 and put 6 at
    // the start of block 1.
    SetPosition(position + n);
    if (n > fits)
        std::memcpy(m_BlockStart, data + fits, n - fits);
}

void CachedWriter::WriteSlowPath(const void* data, size_t n)
{
    // Data larger than a block is written in block-sized pieces instead of being dropped.
    if (n > m_Provider->GetBlockSize())
    {
        WriteSpan(data, n);
        return;
    }
    WriteBlockPiece(static_cast<const uint8_t*>(data), n);
}

void CachedWriter::WriteSpan(const void* data, size_t n)
{
    if (n == 0)
        return;
    // Strictly less: a write ending exactly at the block end must go through SetPosition, which
    // locks the next block.
    if (m_Cursor + n < m_BlockEnd)
    {
        std::memcpy(m_Cursor, data, n);
        m_Cursor += n;
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(data);
    const size_t blockSize = m_Provider->GetBlockSize();
    while (n > 0)
    {
        // A piece is at most one block because SetPosition advances by one block at most.
        const size_t piece = std::min(n, blockSize);
        WriteBlockPiece(in, piece);
        in += piece;
        n -= piece;
    }
}

void CachedWriter::Align()
{
    // Position 6 needs 2 bytes; the outer remainder turns 4 into 0 when already aligned.
    size_t padding = (4 - GetPosition() % 4) % 4;
    const uint8_t zero = 0;
    while (padding-- > 0)
        Write(zero);
}

bool CachedWriter::FinishWriting()
{
    const size_t position = GetPosition();
    m_Provider->UnlockBlock(static_cast<size_t>(m_Block));
    return m_Provider->FinishWriting(position);
}
