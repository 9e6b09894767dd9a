#include "Serialization/CachedReader.h"

#include "Serialization/SerializationLog.h"

#include <algorithm>

void* CacheReaderBase::GetAddressOfMemory()
{
    SerializationLog("GetAddressOfMemory called on CacheReaderBase which does not support it", __LINE__);
    return NULL;
}

void CacheReaderBase::ReadUncachedThroughBlocks(void* destination, size_t position, size_t size)
{
    if (size == 0)
        return;
    const size_t blockSize = GetBlockSize();
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (size_t block = position / blockSize; block <= (position + size - 1) / blockSize; ++block)
    {
        uint8_t* start = NULL;
        uint8_t* end = NULL;
        LockBlock(block, start, end);
        const size_t blockBegin = block * blockSize;
        const size_t from = std::max(position, blockBegin);
        const size_t to = std::min(position + size, blockBegin + static_cast<size_t>(end - start));
        if (to > from)
            std::memcpy(out + (from - position), start + (from - blockBegin), to - from);
        UnlockBlock(block);
    }
}

// Each violated bound is logged once per access; after the first failure nothing more is checked.
bool CachedReader::CheckRangeAndLog(size_t position, size_t size)
{
    if (m_Failed)
        return false;
    const size_t end = position + size;
    bool bad = false;
    const char* suffix = "' is corrupted! Remove it and launch qorva again!\n[Position out of bounds!]";
    if (end < position || end > m_Provider->GetSourceLength())
    {
        SerializationLog(QorvaStr("The file '") + m_Provider->GetSourceName() + suffix, __LINE__, kSerializationLogCorruption);
        bad = true;
    }
    if (end < position || end > m_MaximumPosition)
    {
        SerializationLog(QorvaStr("The file '") + m_Provider->GetSourceName() + suffix, __LINE__, kSerializationLogCorruption);
        bad = true;
    }
    if (position < m_MinimumPosition)
    {
        SerializationLog(QorvaStr("The file '") + m_Provider->GetSourceName() + suffix, __LINE__, kSerializationLogCorruption);
        bad = true;
    }
    if (bad)
        MarkFailed();
    return !bad;
}

// The block end is lowered to the end of the allowed range whenever that range ends inside the
// block, so the fast path never reads past the pass's bytes in any block.
void CachedReader::LockCurrentBlock()
{
    m_Provider->LockBlock(static_cast<size_t>(m_Block), m_BlockStart, m_BlockEnd);
    const size_t blockBegin = static_cast<size_t>(m_Block) * m_BlockSize;
    const size_t available = static_cast<size_t>(m_BlockEnd - m_BlockStart);
    if (m_MaximumPosition >= blockBegin && m_MaximumPosition < blockBegin + available)
        m_BlockEnd = m_BlockStart + (m_MaximumPosition - blockBegin);
    else if (m_MaximumPosition < blockBegin)
        m_BlockEnd = m_BlockStart;
}

void CachedReader::UnlockCurrentBlock()
{
    if (m_Block != -1)
        m_Provider->UnlockBlock(static_cast<size_t>(m_Block));
}

void CachedReader::BeginRead(CacheReaderBase* provider, size_t position, size_t size)
{
    m_Provider = provider;
    m_BlockSize = provider->GetBlockSize();
    m_MinimumPosition = position;
    m_MaximumPosition = position + size;
    m_ValidEnd = std::min(m_MaximumPosition, provider->GetSourceLength());
    m_Failed = false;
    m_Block = static_cast<int32_t>(position / m_BlockSize);
    LockCurrentBlock();
    // A start the range check refuses leaves the cursor at the locked block's start, where the
    // failed pass's empty block makes every read go to the checks (and yield zeros); a cursor left
    // from no pass or from an earlier one would be read from.
    m_Cursor = m_BlockStart;
    if (CheckRange(position, 0))
        m_Cursor = m_BlockStart + (position - static_cast<size_t>(m_Block) * m_BlockSize);
}

void CachedReader::SetPosition(size_t position)
{
    if (!CheckRange(position, 0))
        return;
    // A position inside the locked block needs no division.
    const size_t lockedBegin = static_cast<size_t>(m_Block) * m_BlockSize;
    if (m_Block != -1 && position >= lockedBegin && position - lockedBegin < m_BlockSize)
    {
        m_Cursor = m_BlockStart + (position - lockedBegin);
        return;
    }
    const int32_t block = static_cast<int32_t>(position / m_BlockSize);
    if (block != m_Block)
    {
        UnlockCurrentBlock();
        m_Block = block;
        LockCurrentBlock();
    }
    m_Cursor = m_BlockStart + (position - static_cast<size_t>(block) * m_BlockSize);
}

void CachedReader::Skip(size_t n)
{
    if (m_Cursor + n <= m_BlockEnd)
        m_Cursor += n;
    else
        SetPosition(GetPosition() + n);
}

void CachedReader::ReadSlowPath(void* destination, size_t n)
{
    const size_t position = GetPosition();
    if (!CheckRange(position, n) || n > m_BlockSize)
    {
        std::memset(destination, 0, n);
        return;
    }
    SetPosition(position);
    uint8_t* out = static_cast<uint8_t*>(destination);
    // The locked block's real extent: the lowered end only matters for the fast path.
    const size_t blockBegin = static_cast<size_t>(m_Block) * m_BlockSize;
    const size_t inBlock = std::min(n, blockBegin + m_BlockSize - position);
    std::memcpy(out, m_Cursor, inBlock);
    if (inBlock < n)
    {
        SetPosition(position + n);
        std::memcpy(out + inBlock, m_BlockStart, n - inBlock);
    }
    else
        m_Cursor += n;
}

void CachedReader::ReadBoolSpan(bool* destination, size_t count)
{
    // Read as bytes first: a bool object may only ever hold 0 or 1.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(destination);
    ReadSpan(bytes, count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = bytes[i] != 0;
}

void CachedReader::ReadSpan(void* destination, size_t n)
{
    if (m_Cursor + n <= m_BlockEnd)
    {
        std::memcpy(destination, m_Cursor, n);
        m_Cursor += n;
        return;
    }
    size_t position = GetPosition();
    if (!CheckRange(position, n))
    {
        std::memset(destination, 0, n);
        return;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    size_t done = 0;
    if (position % m_BlockSize != 0)
    {
        const size_t head = std::min(m_BlockSize - position % m_BlockSize, n);
        ReadSlowPath(out, head);
        done += head;
    }
    const size_t end = std::min(m_Provider->GetSourceLength(), position + n);
    const size_t wholeStart = position + done;
    if (end > wholeStart)
    {
        const size_t whole = (end - wholeStart) / m_BlockSize * m_BlockSize;
        if (whole > 0)
        {
            m_Provider->ReadUncached(out + done, wholeStart, whole);
            m_Cursor += whole;
            done += whole;
        }
    }
    while (done < n)
    {
        const size_t piece = std::min(n - done, m_BlockSize);
        ReadSlowPath(out + done, piece);
        done += piece;
    }
}

size_t CachedReader::EndRead()
{
    const size_t position = GetPosition();
    CheckRange(position, 0);
    UnlockCurrentBlock();
    m_Block = -1;
    return position;
}
