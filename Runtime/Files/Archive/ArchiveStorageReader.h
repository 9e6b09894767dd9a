#pragma once
#include "Foundation/Containers/DynamicArray.h"
// Reads one archive of any recognised kind inside a file: its header, blocks and directory, and
// any byte range of its uncompressed data, decoding blocks on demand through a cache of decoded
// blocks. Reference counted and shared by the archive file system, the redirect, the converter
// and the asset-bundle loader; any thread may Read at any time.

#include "Files/Archive/ArchiveFormat.h"
#include "Files/Compression/Compressor.h"
#include "Files/FileSystem/MemoryBuffer.h"
#include "Foundation/Threads/Mutex.h"
#include <atomic>

class ArchiveStorageReader
{
public:
    ArchiveStorageReader();
    // Destroyed by the last Release.
    ~ArchiveStorageReader();

    void AddReference() { m_RefCount.fetch_add(1); }
    void Release();

    // 0: open, the file left open (CloseFile when done); 1: the data ended early or a file read
    // failed; -1: refused.
    int OpenArchive(const char* path, uint64_t offset);
    int Open(const FileSystemEntry& entry, uint64_t offset);

    // Users of the open archive file; the file is open while there is at least one.
    bool OpenFile();
    void CloseFile();

    // Copies uncompressed bytes from `position`; true with a short count at the end of the data.
    bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead);

    bool HasStreamedCompressedBlock() const;
    const ArchiveStorageHeader& GetHeader() const { return m_Header; }
    const ArchiveBlockTable& GetBlockTable() const { return m_BlockTable; }
    const ArchiveNodeList& GetNodes() const { return m_Nodes; }
    bool IsDirectoryLoaded() const { return m_DirectoryLoaded.load(); }
    uint32_t GetMaxCompressedBlockSize() const { return m_MaxCompressedBlockSize; }
    uint64_t GetTotalUncompressedSize() const { return m_UncompressedStarts.empty() ? 0 : m_UncompressedStarts.back(); }
    uint64_t GetDataOffset() const { return m_DataOffset; }
    const QorvaStr& GetName() const { return m_Name; }
    void SetName(const QorvaStr& name) { m_Name = name; }
    // Number of decoded-block buffers held now.
    size_t GetCachedBlockCount();

    // Whether the string at the accessor's position is one of the archive signatures.
    static bool IsArchiveSignature(FileAccessor& accessor);

private:
    struct CachedBlock;
    struct StoredWindow;
    typedef std::vector<uint64_t, stl_allocator<uint64_t, kMemDynamicArray> > StartList;

    int ReadHeader(uint64_t offset);
    int ReadBlockArchive(ArchiveByteReader& reader, uint64_t offset, uint64_t fileSize, uint32_t signatureBytes);
    int ReadIndexedArchive(ArchiveByteReader& reader, uint64_t offset);
    int ReadLegacyArchive(ArchiveByteReader& reader, uint64_t offset, uint64_t fileSize, bool web);
    bool NodesInsideData(const ArchiveNodeList& nodes) const;
    bool ReadFromBlock(uint32_t block, uint64_t offset, uint64_t count, uint8_t* buffer, uint64_t* bytesRead);
    bool ReadRaw(uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead);
    const uint8_t* BeginMappedRead(uint64_t from, uint64_t to);
    // Ends a mapped read of stored positions up to `to`; false when it did not see the file's
    // bytes: it faulted, or the file now ends before `to` (a file cut inside a page reads as
    // zeros there without a fault).
    bool EndMappedRead(bool faulted, uint64_t to);
    void UnmapFile();
    int TakeMappedBlock(uint32_t block, const uint8_t*& source);
    int DecodeMappedBlock(uint32_t block, const uint8_t* source, uint8_t* destination);
    bool StoredBytesInFile(uint64_t& count);
    int FillStoredWindow(StoredWindow& window, uint32_t block, bool inOrder, uint64_t storedInFile);
    CachedBlock* FindCachedBlock(uint32_t block, uint64_t offset);
    CachedBlock* AcquireCachedBlock(uint32_t block, int& code);
    void AssignCachedBlock(CachedBlock* buffer, uint32_t block);
    int FillBlock(CachedBlock* buffer);
    int CheckWholeBlock(uint32_t block, const StoredWindow& window, uint64_t& storedInFile);
    int DecodeWholeBlock(uint32_t block, StoredWindow& window, uint64_t storedInFile, uint8_t* destination);
    StoredWindow* TakeStoredWindow(uint32_t block);
    void ReturnStoredWindow(StoredWindow* window);
    bool ReadWholeBlockDirectly(uint32_t block, uint8_t* buffer, uint64_t* bytesRead);
    int FillNextWindow(CachedBlock* buffer);
    void CollectDirectoryBytes(uint64_t position, const uint8_t* bytes, uint64_t count);
    bool ParseCollectedDirectory(const void* bytes, uint64_t count);
    void DestroyCachedBlocks();
    Decompressor* GetDecompressor(int type);
    bool IsStreamed(uint32_t block) const { return (m_BlockTable.blocks[block].flags & kBlockStreamed) != 0; }
    int TypeOf(uint32_t block) const { return m_BlockTable.blocks[block].flags & kBlockCompressionTypeMask; }

    std::atomic<int> m_RefCount;
    ArchiveStorageHeader m_Header;
    ArchiveBlockTable m_BlockTable;
    ArchiveNodeList m_Nodes;
    StartList m_UncompressedStarts;
    StartList m_CompressedStarts;
    uint32_t m_MaxCompressedBlockSize;
    BlockMemoryBuffer* m_DirectoryBuffer;
    std::atomic<bool> m_DirectoryLoaded;
    Mutex m_DirectoryLock;
    FileSystemEntry m_Entry;
    FileAccessor m_Accessor;
    uint64_t m_DataOffset;
    int m_OpenCount;
    bool m_FileOpen;
    // The open file mapped whole (where its handler can), read without file calls or copies of its
    // stored bytes. A close or a fault stops new reads of it; the last read running unmaps it.
    const uint8_t* m_Mapped;
    uint64_t m_MappedSize;
    int m_MappedReaders;
    bool m_MappingLive;
    Mutex m_FileLock;
    QorvaStr m_Name;
    bool m_LegacyLzma;
    std::vector<CachedBlock*, stl_allocator<CachedBlock*, kMemFile> > m_CachedBlocks;
    int m_Stamp;
    Mutex m_CacheLock;
    // Stored bytes read for whole blocks and not in use by a reader now (cache lock).
    std::vector<StoredWindow*, stl_allocator<StoredWindow*, kMemFile> > m_SpareWindows;
    std::atomic<Decompressor*> m_Decompressors[kCompressionCount];
    Mutex m_DecompressorLock;
};
