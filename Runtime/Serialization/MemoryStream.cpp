#include "Serialization/MemoryStream.h"

#include <algorithm>

void MemoryStreamWriter::LockBlock(size_t block, uint8_t*& start, uint8_t*& end)
{
    const size_t needed = (block + 1) * kBlockSize;
    if (m_Data->size() < needed)
    {
        if (m_Data->capacity() < needed)
            m_Data->reserve(std::max(needed, m_Data->capacity() * 2));
        m_Data->resize(needed);
    }
    start = m_Data->data() + block * kBlockSize;
    end = start + kBlockSize;
    ++m_LockedBlocks;
}

bool MemoryStreamWriter::FinishWriting(size_t size)
{
    m_Data->resize(size);
    m_Data->shrink_to_fit();
    return true;
}

void MemoryStreamReader::LockBlock(size_t block, uint8_t*& start, uint8_t*& end)
{
    const size_t begin = block * kBlockSize;
    ++m_LockedBlocks;
    if (begin >= m_Data->size())
    {
        static uint8_t s_Empty[1];
        start = end = s_Empty;
        return;
    }
    start = const_cast<uint8_t*>(m_Data->data()) + begin;
    end = start + std::min<size_t>(kBlockSize, m_Data->size() - begin);
}

void MemoryStreamReader::ReadUncached(void* destination, size_t position, size_t size)
{
    if (position > m_Data->size())
        return;
    std::memcpy(destination, m_Data->data() + position, std::min(size, m_Data->size() - position));
}
