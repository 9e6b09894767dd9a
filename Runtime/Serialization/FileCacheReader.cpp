#include "Serialization/FileCacheReader.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Serialization/SerializationLog.h"

#include <algorithm>

namespace
{
const size_t kLargestWindowBytes = 128 * 1024;
const size_t kFirstWindowBlocks = 2;
}

FileCacheReader::FileCacheReader(const QorvaStr& path, size_t blockSize)
    : m_BlockSize(blockSize), m_FileLength(0), m_Path(path), m_Window(NULL), m_WindowCapacity(0), m_MaximumBlocks(0),
      m_ReadBlocks(kFirstWindowBlocks), m_WindowFirst(0), m_WindowBlocks(0), m_WindowBytes(0)
{
    if (m_File.Open(m_Path.c_str(), kFilePermissionRead))
        m_FileLength = static_cast<size_t>(m_File.GetFileLength());
    // No more blocks than the file has (at least the two of a straddling read).
    const size_t fileBlocks = m_BlockSize > 0 ? (m_FileLength + m_BlockSize - 1) / m_BlockSize : 0;
    m_MaximumBlocks = std::max(kFirstWindowBlocks, std::min(kLargestWindowBytes / std::max<size_t>(m_BlockSize, 1), fileBlocks));
    m_WindowCapacity = std::min(kFirstWindowBlocks, m_MaximumBlocks);
    m_Window = static_cast<uint8_t*>(QORVA_MALLOC(kMemFile, m_WindowCapacity * m_BlockSize));
}

FileCacheReader::~FileCacheReader()
{
    QORVA_FREE(kMemFile, m_Window);
}

size_t FileCacheReader::ReadAt(void* destination, size_t position, size_t size)
{
    size_t done = 0;
    while (m_File.IsOpen() && done < size)
    {
        const uint64_t got = m_File.ReadAt(position + done, static_cast<uint8_t*>(destination) + done, size - done);
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

void FileCacheReader::Fill(size_t firstBlock)
{
    // Reading on from the window (the block after it, or its last block whose successor is
    // wanted) grows the next read; a jump elsewhere starts small again.
    const bool inOrder = m_WindowBlocks > 0 && firstBlock >= m_WindowFirst && firstBlock <= m_WindowFirst + m_WindowBlocks;
    m_ReadBlocks = inOrder ? std::min(m_ReadBlocks * 2, m_MaximumBlocks) : std::min(kFirstWindowBlocks, m_MaximumBlocks);
    if (m_ReadBlocks > m_WindowCapacity)
    {
        QORVA_FREE(kMemFile, m_Window);
        m_WindowCapacity = m_ReadBlocks;
        m_Window = static_cast<uint8_t*>(QORVA_MALLOC(kMemFile, m_WindowCapacity * m_BlockSize));
    }
    m_WindowFirst = firstBlock;
    m_WindowBytes = 0;
    const size_t begin = firstBlock * m_BlockSize;
    if (begin < m_FileLength)
        m_WindowBytes = ReadAt(m_Window, begin, std::min(m_ReadBlocks * m_BlockSize, m_FileLength - begin));
    m_WindowBlocks = (m_WindowBytes + m_BlockSize - 1) / m_BlockSize;
}

// A block at or past the file's end (or one a short read left out) is empty.
void FileCacheReader::LockBlock(size_t block, uint8_t*& start, uint8_t*& end)
{
    // The block and its successor already in the window: the block is whole and needs no read.
    const size_t index = block - m_WindowFirst;
    if (block >= m_WindowFirst && index + 1 < m_WindowBlocks)
    {
        start = m_Window + index * m_BlockSize;
        end = start + m_BlockSize;
        return;
    }
    const size_t next = block + 1;
    if (!InWindow(block) || (!InWindow(next) && next * m_BlockSize < m_FileLength))
        Fill(block);
    if (!InWindow(block))
    {
        start = end = m_Window;
        return;
    }
    const size_t offset = (block - m_WindowFirst) * m_BlockSize;
    start = m_Window + offset;
    end = m_Window + std::min(offset + m_BlockSize, m_WindowBytes);
}

void FileCacheReader::UnlockBlock(size_t)
{
}

void FileCacheReader::ReadUncached(void* destination, size_t position, size_t size)
{
    if (position > m_FileLength || m_FileLength - position < size)
        SerializationLog("m_FileSize - position < size", __LINE__, kSerializationLogCorruption);
    const size_t got = ReadAt(destination, position, size);
    if (got < size)
        std::memset(static_cast<uint8_t*>(destination) + got, 0, size - got);
}
