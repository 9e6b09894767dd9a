#pragma once
// The block cache every serialized file reads through: two block slots, the block after the
// one locked last is read ahead into the other slot, and reads of whole blocks bypass the cache.
// The file is opened through the engine's file system, so a file of the player data archive is
// read from the archive.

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
    struct Slot
    {
        uint8_t* buffer;
        int32_t block;
        int32_t lockCount;
        size_t size;
    };
    size_t ReadAt(void* destination, size_t position, size_t size);
    void Fill(Slot& slot, size_t block);

    size_t m_BlockSize;
    size_t m_FileLength;
    QorvaStr m_Path;
    File m_File;
    Slot m_Slots[2];
};
