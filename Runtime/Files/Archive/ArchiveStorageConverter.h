#pragma once
// Turns an archive that arrives in pieces into a file while the data still arrives: as soon as
// the incoming header and block table are complete, a reader opens over the bytes received so
// far and the listener says where to write; the archive is then copied unchanged, when every
// block already has an acceptable compression, or decoded and rewritten as a block archive. The
// work runs inside each Feed or on a thread of its own.

#include "Files/Archive/ArchiveStorageCreator.h"
#include "Files/Archive/ArchiveStorageReader.h"
#include "Files/FileSystem/MemoryFileStream.h"
#include "Foundation/Threads/Thread.h"
#include <atomic>

class ArchiveStorageConverter;

class ArchiveConverterListener
{
public:
    virtual ~ArchiveConverterListener() {}
    // The header and block table are known; the listener normally calls Begin here.
    virtual bool OnHeaderReady(ArchiveStorageConverter* converter, ArchiveStorageReader* reader) = 0;
    // The nodes are known (for a legacy web archive later than the header).
    virtual bool OnDirectoryReady(ArchiveStorageConverter* converter, ArchiveStorageReader* reader) = 0;
};

class ArchiveStorageConverter
{
public:
    ArchiveStorageConverter(ArchiveConverterListener* listener, bool threaded);
    ~ArchiveStorageConverter();

    void SetThreadPriority(ThreadPriority priority) { m_Thread.SetPriority(priority); }
    // 0 or more on success (1: more data needed), negative on failure.
    int Feed(const void* bytes, uint64_t count);
    bool Begin(const char* path, int compressionType, uint32_t chunkSize);
    bool Finish(uint32_t* crc);

    float GetProgress() const;
    const ArchiveNodeList* GetNodes() const;
    uint64_t GetEstimatedArchiveSize() const;
    // Which way Begin chose.
    bool IsCopying() const { return m_Copying; }
    bool IsRewriting() const { return m_Creator != NULL; }

private:
    enum { kStepDone = 0, kStepWait = 1, kStepFailed = -1 };
    bool NeedsRewrite(int targetType) const;
    int ReadIncomingHeader();
    int Step();
    static void* ConversionThread(void* converter);

    ArchiveConverterListener* m_Listener;
    StreamingMemoryBuffer* m_Incoming;
    std::atomic<uint64_t> m_Received; // written by the feeder, read by the conversion thread
    uint64_t m_ReleasedPosition;
    MemoryFileStream* m_IncomingFile;
    FileSystemEntry m_IncomingEntry;
    ArchiveStorageReader* m_Reader;
    uint64_t m_PrefixSize;
    std::atomic<uint64_t> m_Position;
    std::atomic<uint64_t> m_Total;
    std::atomic<bool> m_HeaderReady;
    bool m_DirectoryReported;
    FileAccessor* m_CopyWriter;
    ArchiveStorageCreator* m_Creator;
    std::vector<uint8_t, stl_allocator<uint8_t, kMemFile> > m_Transfer;
    uint32_t m_ChunkSize;
    Thread m_Thread;
    bool m_Threaded;
    std::atomic<bool> m_Failed;
    bool m_Copying;
};
