#pragma once
// Writes a "QorvaFS" block archive (version 6). The caller begins, feeds the uncompressed data of
// every member file as one stream in runs of chunked or streamed blocks, adds the nodes that place
// each member in that stream, and finishes. Through a temporary file the block table precedes the
// data; written directly, it follows the data.

#include "Files/Archive/ArchiveFormat.h"
#include "Files/Compression/Compressor.h"
#include <map>

class ArchiveStorageCreator
{
public:
    ArchiveStorageCreator();
    ~ArchiveStorageCreator();

    bool Begin(const char* path, bool throughTemporaryFile);
    bool BeginChunkedBlocks(int compressionType, int level, uint64_t chunkSize);
    bool BeginStreamedBlock(int compressionType, int level);
    bool BeginBlock(bool streamed, int compressionType, int level, uint64_t chunkSize);
    bool AddData(const void* bytes, uint64_t count);
    bool EndBlock(bool final);
    bool AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size);
    // crc: CRC-32 of all uncompressed data through a temporary file, 0 when written directly.
    bool Finish(uint32_t* crc);

    const ArchiveStorageHeader& GetHeader() const { return m_Header; }
    const ArchiveBlockTable& GetBlockTable() const { return m_BlockTable; }
    const ArchiveNodeList& GetNodes() const { return m_Nodes; }
    uint64_t GetPendingSize() const { return m_Pending.size(); }
    uint64_t GetDataPosition() const { return m_DataPosition; }

private:
    typedef std::vector<uint8_t, stl_allocator<uint8_t, kMemDynamicArray> > ByteArray;

    bool FlushChunk(const uint8_t* data, uint64_t size);
    bool CompressStream(const uint8_t* data, uint64_t size, bool final);
    bool WriteTables();
    bool WriteHeader();
    bool ReserveHeader();
    bool WriteAll(const void* data, uint64_t size);
    bool IsDirectMode() const { return (m_Header.flags & kArchiveBlockTableAtEnd) != 0; }
    void DestroyCompressor();

    QorvaStr m_Path;
    FileAccessor m_Accessor;
    std::map<QorvaStr, size_t, std::less<QorvaStr>, stl_allocator<std::pair<const QorvaStr, size_t>, kMemFile> > m_NodeNames;
    ArchiveStorageHeader m_Header;
    ArchiveBlockTable m_BlockTable;
    ArchiveNodeList m_Nodes;
    uint64_t m_UncompressedTotal;
    uint64_t m_CompressedTotal;
    uint64_t m_DataPosition;
    uint32_t m_Crc;
    int m_Level;
    uint64_t m_ChunkSize;
    Compressor* m_Compressor;
    void* m_StreamState;
    ByteArray m_Pending;
    ByteArray m_Output;
    ArchiveBlock m_CurrentBlock;
    bool m_Begun;
};
