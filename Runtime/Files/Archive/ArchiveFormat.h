#pragma once
// Layouts of the archive kinds the engine recognises: "QorvaFS" block archives (read up to
// version 6, written as 6), "QorvaArchive" indexed archives (version 5, read only) and the legacy
// "QorvaWeb" (LZMA-streamed) and "QorvaRaw" archives (read only). Every integer is big-endian; a
// string is its bytes and a zero byte.

#include "Files/FileSystem/FileSystemHandler.h"
#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Strings/QorvaString.h"
#include <cstdint>
#include <vector>

extern const char* const kArchiveSignatures[4]; // "QorvaFS", "QorvaWeb", "QorvaRaw", "QorvaArchive"
extern const char* const kArchiveSignatureBlock;
extern const char* const kArchiveSignatureWeb;
extern const char* const kArchiveSignatureRaw;
extern const char* const kArchiveSignatureIndexed;
extern const char* const kEngineVersionString;

enum ArchiveFlags
{
    kArchiveCompressionTypeMask = 0x3F,
    kArchiveDirectoryWithBlockTable = 0x40,
    kArchiveBlockTableAtEnd = 0x80,
    kArchiveTenByteSignature = 0x100
};

enum ArchiveBlockFlags
{
    kBlockCompressionTypeMask = 0x3F,
    kBlockStreamed = 0x40
};

enum ArchiveNodeFlags
{
    kNodeDirectory = 1,
    kNodeSerializedFile = 4
};

// Bounds on what a file may make the reader allocate or walk.
const size_t kMaxArchiveStringLength = kFileSystemMaxPathLength;
const uint32_t kMaxArchiveBlockTableSize = 64u * 1024u * 1024u;
const uint32_t kMaxWholeBlockSize = 256u * 1024u * 1024u;

struct ArchiveStorageHeader
{
    QorvaStr signature = "QorvaFS";
    uint32_t version = 6;
    QorvaStr playerVersion = "5.x.x";
    QorvaStr engineVersion = kEngineVersionString;
    uint64_t size = 0;
    uint32_t compressedBlockTableSize = 0;
    uint32_t uncompressedBlockTableSize = 0;
    uint32_t flags = 0;
};

struct ArchiveBlock
{
    uint32_t uncompressedSize;
    uint32_t compressedSize;
    uint16_t flags;
};

typedef std::vector<ArchiveBlock, stl_allocator<ArchiveBlock, kMemFile> > ArchiveBlockList;

struct ArchiveBlockTable
{
    uint8_t hash[16] = { 0 };
    ArchiveBlockList blocks;
};

struct ArchiveNode
{
    uint64_t offset;
    uint64_t size;
    uint32_t flags;
    QorvaStr path;
};

typedef std::vector<ArchiveNode, stl_allocator<ArchiveNode, kMemFile> > ArchiveNodeList;

// Result codes of header and table reads: 0 read, 1 the data ended early or a read failed,
// -1 refused (not an archive, unsupported, inconsistent).
enum ArchiveReadResult
{
    kArchiveReadOk = 0,
    kArchiveReadShort = 1,
    kArchiveReadRefused = -1
};

bool IsArchiveSignatureText(const char* text);
uint32_t GetArchiveHeaderSize(const ArchiveStorageHeader& header);
uint64_t GetArchiveBlockTableSize(size_t blockCount);
uint64_t GetArchiveDirectorySize(const ArchiveNodeList& nodes);
// Flags of a legacy node: kNodeSerializedFile for no extension, "assets" or "sharedAssets".
uint32_t GetLegacyNodeFlags(const char* path);

// Buffered big-endian reads from an accessor at absolute positions, never past `limit`.
class ArchiveByteReader
{
public:
    ArchiveByteReader(FileAccessor& accessor, uint64_t position, uint64_t limit);

    bool ReadU16(uint16_t& value);
    bool ReadU32(uint32_t& value);
    bool ReadU64(uint64_t& value);
    bool ReadBytes(void* destination, size_t count);
    // Up to the zero byte. Fails short at the end of the data, and refuses a string longer than
    // maxLength (IsRefused then answers true).
    bool ReadString(QorvaStr& value, size_t maxLength = kMaxArchiveStringLength);
    void SetPosition(uint64_t position) { m_Position = position; }
    uint64_t GetPosition() const { return m_Position; }
    uint64_t GetLimit() const { return m_Limit; }
    uint64_t Remaining() const { return m_Position < m_Limit ? m_Limit - m_Position : 0; }
    bool IsRefused() const { return m_Refused; }
    // 1 for data that ended early, -1 when refused.
    int FailureCode() const { return m_Refused ? kArchiveReadRefused : kArchiveReadShort; }

private:
    bool Fill();
    FileAccessor& m_Accessor;
    uint64_t m_Position;
    uint64_t m_Limit;
    uint64_t m_BufferStart;
    size_t m_BufferLength;
    bool m_Refused;
    uint8_t m_Buffer[4096];
};

// The block-archive header after its signature (version to flags).
int ReadBlockArchiveHeader(ArchiveByteReader& reader, ArchiveStorageHeader& header);
// The block table and, with `withDirectory`, the directory that follows it.
int ReadArchiveBlockTable(ArchiveByteReader& reader, bool withDirectory, ArchiveBlockTable& table, ArchiveNodeList& nodes);

struct LegacyArchiveInfo
{
    uint32_t headerSize = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
};
// The legacy header after its signature; fills size, version and strings of `header`.
int ReadLegacyArchiveHeader(ArchiveByteReader& reader, ArchiveStorageHeader& header, LegacyArchiveInfo& info);
// The in-stream directory of a legacy archive.
int ReadLegacyDirectory(ArchiveByteReader& reader, ArchiveNodeList& nodes);

// Big-endian serialisation into a byte array.
typedef std::vector<uint8_t, stl_allocator<uint8_t, kMemTempAlloc> > ArchiveBytes;
void AppendU16(ArchiveBytes& out, uint16_t value);
void AppendU32(ArchiveBytes& out, uint32_t value);
void AppendU64(ArchiveBytes& out, uint64_t value);
void AppendString(ArchiveBytes& out, const QorvaStr& value);
void AppendArchiveHeader(ArchiveBytes& out, const ArchiveStorageHeader& header);
void AppendBlockTableAndDirectory(ArchiveBytes& out, const ArchiveBlockTable& table, const ArchiveNodeList& nodes);
