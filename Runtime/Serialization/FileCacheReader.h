#pragma once
// The block cache every serialized file reads through: a window of consecutive blocks read with
// one file read. Locking a block makes sure the block after it is in the window too (read ahead);
// a window that runs out is read again from the locked block on, and reading on in order doubles
// the window each time (from 2 blocks up to about 128 KiB, never past the file's end) so that a
// file read from start to end costs few reads. Reads of whole blocks bypass the cache. One cursor
// reads at a time: locking a block may move every other block. The file is opened through the
// engine's file system, so a file of the player data archive is read from the archive.

#include "Files/FileSystem/File.h"
#include "Serialization/CachedReader.h"

class FileCacheReader : public CacheReaderBase
{
public:
    FileCacheReader(const QorvaStr& path, size_t blockSize);
    ~FileCacheReader() override;

    bool IsOpen() const { return m_File.IsOpen(); }

    void ReadUncached(void* destination, size_t position, size_t size) override;
    void LockBlock(size_t block, uint8_t*& start, uint8_t*& end) override;
    void UnlockBlock(size_t block) override;
    size_t GetBlockSize() const override { return m_BlockSize; }
    QorvaStr GetSourceName() const override { return m_Path; }
    size_t GetSourceLength() const override { return m_FileLength; }

private:
    size_t ReadAt(void* destination, size_t position, size_t size);
    bool InWindow(size_t block) const { return block >= m_WindowFirst && block - m_WindowFirst < m_WindowBlocks; }
    // Reads the window again, starting at firstBlock.
    void Fill(size_t firstBlock);

    size_t m_BlockSize;
    size_t m_FileLength;
    QorvaStr m_Path;
    File m_File;
    uint8_t* m_Window;
    size_t m_WindowCapacity;  // blocks the buffer holds
    size_t m_MaximumBlocks;   // the largest window
    size_t m_ReadBlocks;      // blocks the next fill reads
    size_t m_WindowFirst;     // first block in the window
    size_t m_WindowBlocks;    // blocks in the window (the last may be short)
    size_t m_WindowBytes;     // bytes in the window
};
