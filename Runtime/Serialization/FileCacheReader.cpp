#include "Serialization/FileCacheReader.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Serialization/SerializationLog.h"

#include <algorithm>

FileCacheReader::FileCacheReader(const QorvaStr& path, size_t blockSize)
    : m_BlockSize(blockSize), m_FileLength(0), m_Path(path)
{
    if (m_File.Open(m_Path.c_str(), kFilePermissionRead))
        m_FileLength = static_cast<size_t>(m_File.GetFileLength());
    for (Slot& slot : m_Slots)
    {
        slot.buffer = static_cast<uint8_t*>(QORVA_MALLOC(kMemFile, m_BlockSize));
        slot.block = -1;
        slot.lockCount = 0;
        slot.size = 0;
    }
}

FileCacheReader::~FileCacheReader()
{
    for (Slot& slot : m_Slots)
        QORVA_FREE(kMemFile, slot.buffer);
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

void FileCacheReader::Fill(Slot& slot, size_t block)
{
    slot.block = static_cast<int32_t>(block);
    slot.size = 0;
    const size_t begin = block * m_BlockSize;
    if (begin < m_FileLength)
        slot.size = ReadAt(slot.buffer, begin, std::min(m_BlockSize, m_FileLength - begin));
}

// The slot that holds the block, else the second slot; the following block is then read into
// the other slot unless it is there already, so sequential reading finds each block cached.
void FileCacheReader::LockBlock(size_t block, uint8_t*& start, uint8_t*& end)
{
    int taken = -1;
    for (int i = 0; i < 2; ++i)
        if (m_Slots[i].block == static_cast<int32_t>(block))
            taken = i;
    if (taken < 0)
    {
        taken = 1;
        Fill(m_Slots[taken], block);
    }
    Slot& other = m_Slots[1 - taken];
    if (other.block != static_cast<int32_t>(block + 1) && (block + 1) * m_BlockSize < m_FileLength)
        Fill(other, block + 1);
    Slot& slot = m_Slots[taken];
    slot.lockCount = 1;
    start = slot.buffer;
    end = slot.buffer + slot.size;
}

void FileCacheReader::UnlockBlock(size_t block)
{
    for (Slot& slot : m_Slots)
        if (slot.block == static_cast<int32_t>(block) && slot.lockCount == 1)
            slot.lockCount = 0;
}

void FileCacheReader::ReadUncached(void* destination, size_t position, size_t size)
{
    if (position > m_FileLength || m_FileLength - position < size)
        SerializationLog("m_FileSize - position < size", __LINE__, kSerializationLogCorruption);
    const size_t got = ReadAt(destination, position, size);
    if (got < size)
        std::memset(static_cast<uint8_t*>(destination) + got, 0, size - got);
}
