#include "Serialization/FileCacheReader.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Serialization/SerializationLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

FileCacheReader::FileCacheReader(const QorvaStr& path, size_t blockSize)
    : m_BlockSize(blockSize), m_FileLength(0), m_Path(path), m_File(-1)
{
    m_File = ::open(m_Path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (m_File >= 0 && ::fstat(m_File, &info) == 0)
        m_FileLength = static_cast<size_t>(info.st_size);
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
    if (m_File >= 0)
        ::close(m_File);
}

size_t FileCacheReader::ReadAt(void* destination, size_t position, size_t size)
{
    size_t done = 0;
    while (m_File >= 0 && done < size)
    {
        const ssize_t got = ::pread(m_File, static_cast<uint8_t*>(destination) + done, size - done,
                                    static_cast<off_t>(position + done));
        if (got <= 0)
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
