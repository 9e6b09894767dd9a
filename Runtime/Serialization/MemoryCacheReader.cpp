#include "Serialization/MemoryCacheReader.h"

void MemoryCacheReader::LockBlock(size_t block, uint8_t*& start, uint8_t*& end)
{
    const size_t begin = block * m_BlockSize;
    if (begin >= m_Length)
    {
        // Past the end: an empty block (a cursor may stand exactly at the end of the data).
        static uint8_t s_Empty[1];
        start = end = s_Empty;
        return;
    }
    start = m_Blocks[block];
    end = start + (m_Length - begin < m_BlockSize ? m_Length - begin : m_BlockSize);
}
