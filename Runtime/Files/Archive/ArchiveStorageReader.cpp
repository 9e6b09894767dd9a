#include "Files/Archive/ArchiveStorageReader.h"
#include "Foundation/Threads/Mutex.h"
#include "Files/FileSystem/MemoryFileStream.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MappedReadGuard.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/Thread.h"

#include <algorithm>
#include <cstring>

typedef Mutex::AutoLock MutexGuard;

namespace
{
const uint32_t kNoBlock = 0xFFFFFFFFu;
const uint64_t kWindowSize = 131072;        // streamed blocks decode in windows of this size
const uint64_t kInputChunkSize = 131072;    // and read their stored bytes in chunks of this size
const uint32_t kMinCompressedBlockSize = 131072;
const uint32_t kLegacyLzmaPropertySize = 5;
const uint32_t kLegacyLzmaLengthSize = 8;
const uint64_t kMaxCollectedDirectory = 64u * 1024u * 1024u;
const double kBusyWaitPause = 0.01;
// Whole blocks read in order share file reads: the read for one block takes the stored bytes of
// the blocks after it too, up to this many bytes in all.
const uint64_t kStoredReadAhead = 512 * 1024;
// TakeMappedBlock: the mapping does not serve this block; it is read from the file.
const int kNotMapped = 2;

// LZ4 cannot expand its input by more than about 255 times; a block that claims more is corrupt,
// and is refused before memory is taken for it.
bool PlausibleExpansion(int type, uint64_t compressed, uint64_t uncompressed)
{
    if (type == kCompressionLz4 || type == kCompressionLz4HC)
        return uncompressed <= compressed * 256 + 64;
    return true;
}

typedef std::vector<uint8_t, stl_allocator<uint8_t, kMemFile> > ByteArray;
// A cached block's buffers are sized and then written whole by a read or a decoder, so they are
// never cleared first; the input keeps its memory between fills of the same cached block.
typedef dynamic_array<uint8_t> BlockBytes;
}

struct ArchiveStorageReader::CachedBlock
{
    uint32_t blockIndex = kNoBlock;
    uint64_t windowStart = 0;
    BlockBytes data{kMemFile};
    std::atomic<int> usageCount{0};
    std::atomic<int> busy{0};
    int stamp = 0;
    void* streamState = NULL;
    int streamType = 0;
    BlockBytes input{kMemFile};
    uint64_t inputPosition = 0;
    uint64_t inputConsumed = 0;
};

// Stored bytes of one block or of a run of consecutive blocks, read with one file read. A reader
// owns a window while it decodes a whole block, so the blocks after it that came with the read
// decode later without reading the file again.
struct ArchiveStorageReader::StoredWindow
{
    BlockBytes bytes{kMemFile};
    uint64_t start = 0;            // stored position of bytes[0]
    uint32_t nextBlock = kNoBlock; // the block after the last one decoded through this window

    bool Holds(uint64_t from, uint64_t to) const { return !bytes.empty() && from >= start && to - start <= bytes.size(); }
};

ArchiveStorageReader::ArchiveStorageReader()
    : m_RefCount(1), m_MaxCompressedBlockSize(kMinCompressedBlockSize), m_DirectoryBuffer(NULL), m_DirectoryLoaded(false),
      m_DataOffset(0), m_OpenCount(0), m_FileOpen(false), m_Mapped(NULL), m_MappedSize(0), m_MappedReaders(0),
      m_MappingLive(false), m_LegacyLzma(false), m_Stamp(0)
{
    for (auto& slot : m_Decompressors)
        slot.store(NULL);
}

ArchiveStorageReader::~ArchiveStorageReader()
{
    if (m_DirectoryBuffer)
        m_DirectoryBuffer->Release();
    DestroyCachedBlocks();
    if (m_FileOpen)
        m_Accessor.Close();
    UnmapFile();
    for (auto& slot : m_Decompressors)
        DestroyDecompressor(slot.load(), kMemFile);
}

void ArchiveStorageReader::Release()
{
    if (m_RefCount.fetch_sub(1) == 1)
    {
        ArchiveStorageReader* self = this;
        QORVA_DELETE(self, kMemFile);
    }
}

Decompressor* ArchiveStorageReader::GetDecompressor(int type)
{
    if (type <= 0 || type >= kCompressionCount)
        return NULL;
    Decompressor* decompressor = m_Decompressors[type].load(std::memory_order_acquire);
    if (decompressor)
        return decompressor;
    MutexGuard guard(m_DecompressorLock);
    decompressor = m_Decompressors[type].load(std::memory_order_acquire);
    if (!decompressor)
    {
        decompressor = CreateDecompressor(type, kMemFile);
        m_Decompressors[type].store(decompressor, std::memory_order_release);
    }
    return decompressor;
}

// ---- Opening --------------------------------------------------------------------------------

int ArchiveStorageReader::OpenArchive(const char* path, uint64_t offset)
{
    FileSystemEntry entry(path);
    return Open(entry, offset);
}

int ArchiveStorageReader::Open(const FileSystemEntry& entry, uint64_t offset)
{
    m_Entry = entry;
    if (!OpenFile())
        return kArchiveReadRefused;
    int code = ReadHeader(offset);
    if (code != kArchiveReadOk)
    {
        if (code == kArchiveReadRefused)
            ErrorString(Format("Unable to read header from archive file: %s", m_Entry.path));
        CloseFile();
        m_UncompressedStarts.clear();
        m_CompressedStarts.clear();
        return code;
    }
    return kArchiveReadOk;
}

bool ArchiveStorageReader::OpenFile()
{
    MutexGuard guard(m_FileLock);
    ++m_OpenCount;
    if (m_FileOpen)
        return true;
    // Tried for every user while the file is not open, so one failed open does not leave later
    // users with a closed file that counts as open.
    if (!m_Accessor.Open(m_Entry, kFilePermissionRead))
    {
        m_Accessor.Close();
        ErrorString(Format("Unable to open archive file: %s", m_Entry.path));
        return false;
    }
    m_FileOpen = true;
    if (m_Mapped == NULL)
    {
        const void* data = NULL;
        uint64_t size = 0;
        if (m_Accessor.MapForReading(&data, &size))
        {
            m_Mapped = static_cast<const uint8_t*>(data);
            m_MappedSize = size;
            m_MappingLive = true;
        }
    }
    return true;
}

// With the file lock held.
void ArchiveStorageReader::UnmapFile()
{
    if (m_Mapped == NULL)
        return;
    m_Accessor.UnmapForReading(m_Mapped, m_MappedSize);
    m_Mapped = NULL;
    m_MappedSize = 0;
    m_MappingLive = false;
}

void ArchiveStorageReader::CloseFile()
{
    MutexGuard guard(m_FileLock);
    if (m_OpenCount <= 0)
        return;
    if (--m_OpenCount > 0)
        return;
    if (m_FileOpen)
    {
        m_Accessor.Close();
        m_FileOpen = false;
    }
    m_MappingLive = false;
    if (m_MappedReaders == 0)
        UnmapFile();
    DestroyCachedBlocks();
}

void ArchiveStorageReader::DestroyCachedBlocks()
{
    MutexGuard guard(m_CacheLock);
    for (CachedBlock* cached : m_CachedBlocks)
    {
        if (cached->streamState)
            if (Decompressor* decompressor = GetDecompressor(cached->streamType))
                decompressor->EndStream(cached->streamState);
        QORVA_DELETE(cached, kMemFile);
    }
    m_CachedBlocks.clear();
    // Stored bytes are not kept across a close: the file may change before it is opened again.
    for (StoredWindow* window : m_SpareWindows)
        QORVA_DELETE(window, kMemFile);
    m_SpareWindows.clear();
}

size_t ArchiveStorageReader::GetCachedBlockCount()
{
    MutexGuard guard(m_CacheLock);
    return m_CachedBlocks.size();
}

bool ArchiveStorageReader::IsArchiveSignature(FileAccessor& accessor)
{
    uint64_t position = accessor.Position();
    ArchiveByteReader reader(accessor, position, position + 64);
    QorvaStr signature;
    return reader.ReadString(signature, 16) && IsArchiveSignatureText(signature.c_str());
}

int ArchiveStorageReader::ReadHeader(uint64_t offset)
{
    uint64_t fileSize = m_Accessor.Size();
    ArchiveByteReader reader(m_Accessor, offset, fileSize);
    QorvaStr signature;
    if (!reader.ReadString(signature, 16))
        return reader.IsRefused() ? kArchiveReadRefused : kArchiveReadShort;

    m_LegacyLzma = false;
    m_DirectoryLoaded.store(false);
    int code;
    if (signature == kArchiveSignatureBlock)
    {
        m_Header.signature = signature;
        code = ReadBlockArchive(reader, offset, fileSize, static_cast<uint32_t>(signature.size() + 1));
    }
    else if (signature == kArchiveSignatureWeb)
    {
        uint64_t versionPosition = reader.GetPosition();
        uint32_t version;
        if (!reader.ReadU32(version))
            return kArchiveReadShort;
        reader.SetPosition(versionPosition);
        if (version == 6)
        {
            // A block archive under the web signature.
            m_Header.signature = kArchiveSignatureBlock;
            code = ReadBlockArchive(reader, offset, fileSize, static_cast<uint32_t>(signature.size() + 1));
        }
        else
        {
            m_Header.signature = signature;
            code = ReadLegacyArchive(reader, offset, fileSize, true);
        }
    }
    else if (signature == kArchiveSignatureRaw)
    {
        m_Header.signature = signature;
        code = ReadLegacyArchive(reader, offset, fileSize, false);
    }
    else if (signature == kArchiveSignatureIndexed)
    {
        m_Header.signature = signature;
        code = ReadIndexedArchive(reader, offset);
    }
    else
        return kArchiveReadRefused;
    if (code != kArchiveReadOk)
        return code;

    // Start tables, and the bounds on what a block may make us allocate.
    size_t count = m_BlockTable.blocks.size();
    m_UncompressedStarts.assign(count + 1, 0);
    m_CompressedStarts.assign(count + 1, 0);
    m_MaxCompressedBlockSize = kMinCompressedBlockSize;
    for (size_t i = 0; i < count; ++i)
    {
        const ArchiveBlock& block = m_BlockTable.blocks[i];
        m_UncompressedStarts[i + 1] = m_UncompressedStarts[i] + block.uncompressedSize;
        m_CompressedStarts[i + 1] = m_CompressedStarts[i] + block.compressedSize;
        bool streamed = (block.flags & kBlockStreamed) != 0;
        bool compressed = (block.flags & kBlockCompressionTypeMask) != 0;
        if (!streamed)
            m_MaxCompressedBlockSize = std::max(m_MaxCompressedBlockSize, block.compressedSize);
        if (compressed && !streamed && (block.uncompressedSize > kMaxWholeBlockSize || block.compressedSize > kMaxWholeBlockSize))
            return kArchiveReadRefused;
    }
    if (m_DirectoryLoaded.load() && !NodesInsideData(m_Nodes))
        return kArchiveReadRefused;

    if (m_Header.signature == kArchiveSignatureWeb && count > 0 && m_BlockTable.blocks[0].compressedSize > kLegacyLzmaLengthSize)
    {
        m_LegacyLzma = true;
        m_BlockTable.blocks[0].compressedSize -= kLegacyLzmaLengthSize;
        m_CompressedStarts[1] = m_BlockTable.blocks[0].compressedSize;
        for (size_t i = 1; i < count; ++i)
            m_CompressedStarts[i + 1] = m_CompressedStarts[i] + m_BlockTable.blocks[i].compressedSize;
    }
    return kArchiveReadOk;
}

bool ArchiveStorageReader::NodesInsideData(const ArchiveNodeList& nodes) const
{
    uint64_t total = GetTotalUncompressedSize();
    for (const ArchiveNode& node : nodes)
        if (node.offset > total || node.size > total - node.offset)
            return false;
    return true;
}

int ArchiveStorageReader::ReadBlockArchive(ArchiveByteReader& reader, uint64_t offset, uint64_t fileSize, uint32_t signatureBytes)
{
    int code = ReadBlockArchiveHeader(reader, m_Header);
    if (code != kArchiveReadOk)
        return code;
    // A block archive under the web signature has a 9-byte signature, not the 8 bytes of the
    // signature it is taken as: the header size counts the bytes that are really there.
    uint32_t headerSize = GetArchiveHeaderSize(m_Header);
    if (!(m_Header.flags & kArchiveTenByteSignature))
        headerSize = headerSize - static_cast<uint32_t>(m_Header.signature.size() + 1) + signatureBytes;
    uint64_t tablePosition;
    if (m_Header.flags & kArchiveBlockTableAtEnd)
    {
        if (m_Header.size == 0)
            return kArchiveReadShort;
        if (m_Header.size < m_Header.compressedBlockTableSize)
            return kArchiveReadRefused;
        tablePosition = m_Header.size - m_Header.compressedBlockTableSize;
    }
    else
        tablePosition = headerSize;
    uint64_t tableStart = offset + tablePosition;
    bool withDirectory = (m_Header.flags & kArchiveDirectoryWithBlockTable) != 0;
    int tableType = m_Header.flags & kArchiveCompressionTypeMask;

    if (tableType != kCompressionNone)
    {
        Decompressor* decompressor = GetDecompressor(tableType);
        if (!decompressor)
            return kArchiveReadRefused;
        uint32_t compressedSize = m_Header.compressedBlockTableSize;
        uint32_t uncompressedSize = m_Header.uncompressedBlockTableSize;
        if (tableStart > fileSize || compressedSize > fileSize - tableStart)
            return kArchiveReadShort;
        if (!PlausibleExpansion(tableType, compressedSize, uncompressedSize))
            return kArchiveReadShort;
        ByteArray compressed(compressedSize), decoded(uncompressedSize);
        uint64_t got = 0;
        MutexGuard guard(m_FileLock);
        if (compressedSize > 0 && (!m_Accessor.ReadAt(tableStart, compressedSize, compressed.data(), &got) || got != compressedSize))
            return kArchiveReadShort;
        size_t sourceSize = compressedSize, decodedSize = uncompressedSize;
        if (!decompressor->Decompress(compressed.data(), &sourceSize, decoded.data(), &decodedSize) || decodedSize != uncompressedSize)
            return kArchiveReadShort;
        FileSystemEntry tableEntry;
        CreateMemoryEntry(tableEntry, kMemTempAlloc, kFilePermissionRead, decoded.data(), decoded.size(), false);
        FileAccessor tableAccessor;
        tableAccessor.Open(tableEntry, kFilePermissionRead);
        ArchiveByteReader tableReader(tableAccessor, 0, decoded.size());
        code = ReadArchiveBlockTable(tableReader, withDirectory, m_BlockTable, m_Nodes);
    }
    else
    {
        ArchiveByteReader tableReader(m_Accessor, tableStart, std::min<uint64_t>(fileSize, tableStart + m_Header.compressedBlockTableSize));
        MutexGuard guard(m_FileLock);
        code = ReadArchiveBlockTable(tableReader, withDirectory, m_BlockTable, m_Nodes);
    }
    if (code != kArchiveReadOk)
        return code;
    m_DirectoryLoaded.store(true);
    m_DataOffset = offset + headerSize + ((m_Header.flags & kArchiveBlockTableAtEnd) ? 0 : m_Header.compressedBlockTableSize);
    return kArchiveReadOk;
}

int ArchiveStorageReader::ReadIndexedArchive(ArchiveByteReader& reader, uint64_t offset)
{
    uint64_t trailer;
    if (!reader.ReadU64(trailer))
        return kArchiveReadShort;
    reader.SetPosition(trailer);
    uint32_t version, ignored, tableOffset;
    uint8_t hash[16];
    if (!reader.ReadU32(version))
        return kArchiveReadShort;
    if (version != 5)
        return kArchiveReadRefused;
    m_Header.version = version;
    if (!reader.ReadString(m_Header.playerVersion) || !reader.ReadString(m_Header.engineVersion))
        return reader.FailureCode();
    if (!reader.ReadBytes(hash, sizeof(hash)) || !reader.ReadU32(ignored) || !reader.ReadU32(ignored) || !reader.ReadU32(tableOffset))
        return kArchiveReadShort;
    reader.SetPosition(trailer + tableOffset);

    uint32_t dataOffset, nodeCount, blockCount;
    if (!reader.ReadU32(dataOffset) || !reader.ReadU32(nodeCount))
        return kArchiveReadShort;
    if (nodeCount > reader.Remaining() / 21)
        return kArchiveReadShort;
    m_Nodes.resize(nodeCount);
    for (ArchiveNode& node : m_Nodes)
    {
        if (!reader.ReadU64(node.offset) || !reader.ReadU64(node.size) || !reader.ReadU32(node.flags))
            return kArchiveReadShort;
        if (!reader.ReadString(node.path))
            return reader.FailureCode();
    }
    if (!reader.ReadU32(blockCount))
        return kArchiveReadShort;
    m_BlockTable.blocks.clear();
    if (blockCount > 0)
    {
        uint64_t entries = uint64_t(blockCount) + 1;
        if (entries > reader.Remaining() / 24)
            return kArchiveReadShort;
        m_BlockTable.blocks.resize(blockCount);
        uint64_t previous = 0, boundary = 0;
        for (uint64_t j = 0; j < entries; ++j)
        {
            if (!reader.ReadU64(boundary))
                return kArchiveReadShort;
            // Boundaries that go backwards, or blocks above 32 bits, are not a valid table.
            if (j > 0 && (boundary < previous || boundary - previous > 0xFFFFFFFFu))
                return kArchiveReadRefused;
            if (j > 0)
                m_BlockTable.blocks[j - 1].uncompressedSize = static_cast<uint32_t>(boundary - previous);
            previous = boundary;
        }
        for (uint64_t k = 0; k < entries; ++k)
        {
            uint32_t type, blockFlags;
            if (!reader.ReadU64(boundary) || !reader.ReadU32(type) || !reader.ReadU32(blockFlags))
                return kArchiveReadShort;
            if (k > 0 && (boundary < previous || boundary - previous > 0xFFFFFFFFu))
                return kArchiveReadRefused;
            if (k > 0)
                m_BlockTable.blocks[k - 1].compressedSize = static_cast<uint32_t>(boundary - previous);
            if (k < blockCount)
                m_BlockTable.blocks[k].flags = static_cast<uint16_t>((type & kBlockCompressionTypeMask) | ((blockFlags & 1) ? kBlockStreamed : 0));
            previous = boundary;
        }
    }
    m_Header.flags = kArchiveDirectoryWithBlockTable;
    m_Header.compressedBlockTableSize = dataOffset;
    m_Header.uncompressedBlockTableSize = dataOffset;
    m_DirectoryLoaded.store(true);
    m_DataOffset = offset + dataOffset;
    return kArchiveReadOk;
}

int ArchiveStorageReader::ReadLegacyArchive(ArchiveByteReader& reader, uint64_t offset, uint64_t fileSize, bool web)
{
    LegacyArchiveInfo info;
    int code = ReadLegacyArchiveHeader(reader, m_Header, info);
    if (code != kArchiveReadOk)
        return code;
    ArchiveBlock block;
    block.uncompressedSize = info.uncompressedSize;
    block.compressedSize = info.compressedSize;
    block.flags = static_cast<uint16_t>((web ? int(kCompressionLzma) : int(kCompressionNone)) | int(kBlockStreamed));
    m_BlockTable.blocks.assign(1, block);
    m_Nodes.clear();
    m_DataOffset = offset + info.headerSize;
    if (!web)
    {
        ArchiveByteReader directory(m_Accessor, m_DataOffset, std::min<uint64_t>(fileSize, m_DataOffset + info.compressedSize));
        MutexGuard guard(m_FileLock);
        code = ReadLegacyDirectory(directory, m_Nodes);
        if (code != kArchiveReadOk)
            return code;
        m_DirectoryLoaded.store(true);
    }
    return kArchiveReadOk;
}

bool ArchiveStorageReader::HasStreamedCompressedBlock() const
{
    for (const ArchiveBlock& block : m_BlockTable.blocks)
        if ((block.flags & kBlockCompressionTypeMask) != 0 && (block.flags & kBlockStreamed))
            return true;
    return false;
}

// ---- Reading --------------------------------------------------------------------------------

// The mapped bytes of stored positions [from, to) for one read, ended by EndMappedRead; NULL when
// the mapping does not hold them all, or the file does not now (they are read from the file, which
// answers as it does for a file that ends early; a file cut short after this check faults, and the
// read fails).
const uint8_t* ArchiveStorageReader::BeginMappedRead(uint64_t from, uint64_t to)
{
    if (m_LegacyLzma)
        return NULL;
    MutexGuard guard(m_FileLock);
    const uint64_t begin = m_DataOffset + from, end = m_DataOffset + to;
    if (!m_FileOpen || !m_MappingLive || from > to || end > m_MappedSize || end > m_Accessor.Size())
        return NULL;
    ++m_MappedReaders;
    return m_Mapped + begin;
}

bool ArchiveStorageReader::EndMappedRead(bool faulted, uint64_t to)
{
    MutexGuard guard(m_FileLock);
    // The size once more: a cut inside the read's last page leaves that page mapped, its bytes
    // past the new end zeros, and no fault.
    if (!faulted && m_Accessor.Size() < m_DataOffset + to)
        faulted = true;
    if (faulted && m_MappingLive)
    {
        // The file is shorter than when it was mapped: later reads go to the file and see its end.
        m_MappingLive = false;
        ErrorString(Format("Archive file was cut short while it was read: %s", m_Entry.path));
    }
    if (--m_MappedReaders == 0 && !m_MappingLive)
        UnmapFile();
    return !faulted;
}

bool ArchiveStorageReader::ReadRaw(uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    if (const uint8_t* mapped = count > 0 ? BeginMappedRead(position, position + count) : NULL)
    {
        bool whole = CallGuardingMappedRead(mapped, count, [&] { memcpy(buffer, mapped, count); });
        whole = EndMappedRead(!whole, position + count);
        if (whole)
            *bytesRead = count;
        return whole;
    }
    MutexGuard guard(m_FileLock);
    if (!m_FileOpen)
        return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    if (m_LegacyLzma)
    {
        // The 8 bytes after the 5 property bytes are the stream's length field, which the decoder
        // does not take.
        if (position < kLegacyLzmaPropertySize)
        {
            uint64_t first = std::min<uint64_t>(count, kLegacyLzmaPropertySize - position);
            uint64_t got = 0;
            if (!m_Accessor.ReadAt(m_DataOffset + position, first, out, &got) && m_Accessor.GetEntry().error != kFileSystemErrorNone)
                return false;
            done = got;
            if (got < first)
            {
                *bytesRead = done;
                return true;
            }
        }
        if (done < count)
        {
            uint64_t got = 0;
            if (!m_Accessor.ReadAt(m_DataOffset + position + done + kLegacyLzmaLengthSize, count - done, out + done, &got) && m_Accessor.GetEntry().error != kFileSystemErrorNone)
                return false;
            done += got;
        }
    }
    else
    {
        if (!m_Accessor.ReadAt(m_DataOffset + position, count, out, &done) && m_Accessor.GetEntry().error != kFileSystemErrorNone)
            return false;
    }
    *bytesRead = done;
    return true;
}

// How many stored bytes, counted from the start of the data, the open file holds now; false when
// the file is closed or ends before the data starts.
bool ArchiveStorageReader::StoredBytesInFile(uint64_t& count)
{
    MutexGuard guard(m_FileLock);
    count = 0;
    if (!m_FileOpen)
        return false;
    uint64_t size = m_Accessor.Size();
    uint64_t start = m_DataOffset + (m_LegacyLzma ? kLegacyLzmaLengthSize : 0);
    if (size < start)
        return false;
    count = size - start;
    return true;
}

bool ArchiveStorageReader::Read(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    if (m_UncompressedStarts.empty() || m_BlockTable.blocks.empty())
        return false;
    if (position >= GetTotalUncompressedSize())
        return false;
    size_t blockCount = m_BlockTable.blocks.size();
    uint32_t block = static_cast<uint32_t>(std::upper_bound(m_UncompressedStarts.begin(), m_UncompressedStarts.end(), position) - m_UncompressedStarts.begin() - 1);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    for (; block < blockCount && done < size; ++block)
    {
        uint64_t blockStart = m_UncompressedStarts[block];
        uint64_t blockSize = m_BlockTable.blocks[block].uncompressedSize;
        uint64_t offset = done == 0 ? position - blockStart : 0;
        if (offset >= blockSize)
            continue; // an empty block
        uint64_t count = std::min(size - done, blockSize - offset);
        uint64_t got = 0;
        if (!ReadFromBlock(block, offset, count, out + done, &got))
            return false;
        if (got == 0)
            break;
        done += got;
    }
    if (!m_DirectoryLoaded.load() && done > 0)
        CollectDirectoryBytes(position, out, done);
    *bytesRead = done;
    return true;
}

bool ArchiveStorageReader::ReadFromBlock(uint32_t block, uint64_t offset, uint64_t count, uint8_t* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    if (TypeOf(block) == kCompressionNone)
    {
        // Stored bytes are read straight into the caller's buffer, never past the block.
        uint64_t stored = m_BlockTable.blocks[block].compressedSize;
        if (offset >= stored)
            return true;
        return ReadRaw(m_CompressedStarts[block] + offset, std::min(count, stored - offset), buffer, bytesRead);
    }

    bool streamed = IsStreamed(block);
    if (!streamed && offset == 0 && count >= m_BlockTable.blocks[block].uncompressedSize)
        return ReadWholeBlockDirectly(block, buffer, bytesRead);
    int code = 0;
    CachedBlock* cached = FindCachedBlock(block, offset);
    if (!cached)
    {
        cached = AcquireCachedBlock(block, code);
        if (!cached)
            return code >= 0;
    }
    uint64_t copied = 0;
    while (copied < count)
    {
        uint64_t at = offset + copied;
        uint64_t windowEnd = cached->windowStart + cached->data.size();
        if (at >= cached->windowStart && at < windowEnd)
        {
            uint64_t take = std::min(count - copied, windowEnd - at);
            memcpy(buffer + copied, cached->data.data() + (at - cached->windowStart), take);
            copied += take;
        }
        else if (streamed && at >= windowEnd)
        {
            code = FillNextWindow(cached);
            if (code != 0)
                break;
        }
        else
            break;
    }
    cached->usageCount.fetch_sub(1);
    if (streamed)
        cached->busy.store(0);
    *bytesRead = copied;
    return code >= 0;
}

ArchiveStorageReader::CachedBlock* ArchiveStorageReader::FindCachedBlock(uint32_t block, uint64_t offset)
{
    bool streamed = IsStreamed(block);
    m_CacheLock.Lock();
    for (size_t i = 0; i < m_CachedBlocks.size(); ++i)
    {
        CachedBlock* cached = m_CachedBlocks[i];
        if (cached->blockIndex != block)
            continue;
        if (streamed)
        {
            int expected = 0;
            if (!cached->busy.compare_exchange_strong(expected, 1))
                continue;
            if (cached->windowStart <= offset && offset <= cached->windowStart + cached->data.size())
            {
                cached->usageCount.fetch_add(1);
                cached->stamp = ++m_Stamp;
                m_CacheLock.Unlock();
                return cached;
            }
            cached->busy.store(0);
            continue;
        }
        // A whole block: another thread may still be decoding it; wait until it is done.
        cached->usageCount.fetch_add(1);
        m_CacheLock.Unlock();
        while (cached->busy.load() != 0)
            Thread::Sleep(kBusyWaitPause);
        m_CacheLock.Lock();
        if (cached->blockIndex == block)
        {
            cached->stamp = ++m_Stamp;
            m_CacheLock.Unlock();
            return cached;
        }
        cached->usageCount.fetch_sub(1);
        m_CacheLock.Unlock();
        return NULL;
    }
    m_CacheLock.Unlock();
    return NULL;
}

ArchiveStorageReader::CachedBlock* ArchiveStorageReader::AcquireCachedBlock(uint32_t block, int& code)
{
    bool streamed = IsStreamed(block);
    CachedBlock* chosen = NULL;
    for (;;)
    {
        m_CacheLock.Lock();
        if (!streamed)
        {
            // Another reader may have begun decoding this whole block since FindCachedBlock
            // looked: share its buffer rather than decoding the block a second time. The check
            // and the assignment below happen under one hold of the cache lock.
            bool assigned = false;
            for (CachedBlock* cached : m_CachedBlocks)
                assigned |= cached->blockIndex == block;
            if (assigned)
            {
                m_CacheLock.Unlock();
                if (CachedBlock* shared = FindCachedBlock(block, 0))
                {
                    code = 0;
                    return shared;
                }
                continue; // its fill failed meanwhile; look again
            }
        }
        for (CachedBlock* cached : m_CachedBlocks)
        {
            int expected = 0;
            if (!cached->busy.compare_exchange_strong(expected, 1))
                continue;
            if (cached->usageCount.load() == 0 && (chosen == NULL || cached->stamp < chosen->stamp))
            {
                if (chosen)
                    chosen->busy.store(0);
                chosen = cached;
            }
            else
                cached->busy.store(0);
        }
        if (!chosen)
        {
            chosen = QORVA_NEW(CachedBlock, kMemFile)();
            chosen->busy.store(1);
            m_CachedBlocks.push_back(chosen);
        }
        AssignCachedBlock(chosen, block);
        chosen->usageCount.store(1);
        m_CacheLock.Unlock();
        break;
    }

    code = streamed ? FillNextWindow(chosen) : FillBlock(chosen);
    if (code < 0 || (code == 1 && !streamed))
    {
        MutexGuard guard(m_CacheLock);
        AssignCachedBlock(chosen, kNoBlock);
        chosen->usageCount.fetch_sub(1);
        chosen->busy.store(0);
        return NULL;
    }
    if (!streamed)
        chosen->busy.store(0);
    return chosen;
}

void ArchiveStorageReader::AssignCachedBlock(CachedBlock* cached, uint32_t block)
{
    bool newStreamed = block != kNoBlock && IsStreamed(block) && TypeOf(block) != kCompressionNone;
    int newType = block != kNoBlock ? TypeOf(block) : 0;
    if (cached->streamState && (!newStreamed || newType != cached->streamType))
    {
        if (Decompressor* old = GetDecompressor(cached->streamType))
            old->EndStream(cached->streamState);
        cached->streamState = NULL;
    }
    cached->blockIndex = block;
    cached->windowStart = 0;
    cached->data.clear();
    if (newStreamed)
    {
        if (Decompressor* decompressor = GetDecompressor(newType))
        {
            if (decompressor->BeginStream(&cached->streamState))
                cached->streamType = newType;
            else
                cached->streamState = NULL;
        }
    }
    cached->input.clear();
    cached->inputPosition = 0;
    cached->inputConsumed = 0;
    cached->stamp = ++m_Stamp;
}

// Whether a whole block can be decoded: -1 without a decompressor for its type or when its sizes
// are implausible, 1 when the file does not hold all its stored bytes yet, else 0. A window that
// holds the block's stored bytes shows the file held them; otherwise the file is asked, and
// `storedInFile` is set to the stored bytes it holds (0 when the window answered).
int ArchiveStorageReader::CheckWholeBlock(uint32_t block, const StoredWindow& window, uint64_t& storedInFile)
{
    storedInFile = 0;
    int type = TypeOf(block);
    if (!GetDecompressor(type))
        return -1;
    const ArchiveBlock& info = m_BlockTable.blocks[block];
    if (!PlausibleExpansion(type, info.compressedSize, info.uncompressedSize))
        return -1;
    if (window.Holds(m_CompressedStarts[block], m_CompressedStarts[block + 1]))
        return 0;
    return StoredBytesInFile(storedInFile) && m_CompressedStarts[block + 1] <= storedInFile ? 0 : 1;
}

// Reads a block's stored bytes into the window, after CheckWholeBlock found that the file holds
// `storedInFile` stored bytes, the block's among them. When blocks are read in order, the read
// goes on over the whole blocks after it that fit in the read-ahead and that the file holds.
// 0, -2 for a failed read, 1 for a short one.
int ArchiveStorageReader::FillStoredWindow(StoredWindow& window, uint32_t block, bool inOrder, uint64_t storedInFile)
{
    const uint64_t from = m_CompressedStarts[block];
    const uint64_t blockEnd = m_CompressedStarts[block + 1];
    uint64_t to = blockEnd;
    if (inOrder && blockEnd - from < kStoredReadAhead)
    {
        // blockEnd <= limit, so the last start at or below the limit is at least block + 1.
        uint64_t limit = std::min(from + kStoredReadAhead, storedInFile);
        size_t last = static_cast<size_t>(std::upper_bound(m_CompressedStarts.begin() + block + 1, m_CompressedStarts.end(), limit) - m_CompressedStarts.begin()) - 1;
        to = std::max(blockEnd, m_CompressedStarts[last]);
    }
    window.start = from;
    window.bytes.resize_uninitialized(to - from);
    uint64_t got = 0;
    if (!ReadRaw(from, to - from, window.bytes.data(), &got))
    {
        window.bytes.clear();
        return -2;
    }
    window.bytes.resize_uninitialized(got);
    return got >= blockEnd - from ? 0 : 1;
}

// Decodes a whole block into `destination`, which holds uncompressedSize bytes, from the window's
// stored bytes (read first when the window does not hold them): 0, or -2 for a failed read, 1 for
// a short one, -1 when decoding fails or gives another size.
int ArchiveStorageReader::DecodeWholeBlock(uint32_t block, StoredWindow& window, uint64_t storedInFile, uint8_t* destination)
{
    const ArchiveBlock& info = m_BlockTable.blocks[block];
    const uint64_t from = m_CompressedStarts[block];
    // Equal sizes mean the bytes were stored, whatever the type says.
    const bool stored = info.uncompressedSize == info.compressedSize;
    const bool inOrder = window.nextBlock == block;
    window.nextBlock = kNoBlock; // set again once the block is decoded
    if (!window.Holds(from, m_CompressedStarts[block + 1]))
    {
        if (stored)
        {
            // Read straight into the destination; the window keeps what it holds.
            uint64_t got = 0;
            if (!ReadRaw(from, info.compressedSize, destination, &got))
                return -2;
            if (got != info.compressedSize)
                return 1;
            window.nextBlock = block + 1;
            return 0;
        }
        int code = FillStoredWindow(window, block, inOrder, storedInFile);
        if (code != 0)
            return code;
    }
    const uint8_t* source = window.bytes.data() + (from - window.start);
    if (stored)
        memcpy(destination, source, info.compressedSize);
    else
    {
        size_t sourceSize = info.compressedSize, decodedSize = info.uncompressedSize;
        if (!GetDecompressor(TypeOf(block))->Decompress(source, &sourceSize, destination, &decodedSize) ||
            decodedSize != info.uncompressedSize)
            return -1;
    }
    window.nextBlock = block + 1;
    return 0;
}

// A window for decoding `block`, taken from the spare ones (cache lock held): one that holds the
// block's stored bytes or ended just before it if there is one, else any, else a new one.
ArchiveStorageReader::StoredWindow* ArchiveStorageReader::TakeStoredWindow(uint32_t block)
{
    if (m_SpareWindows.empty())
        return QORVA_NEW(StoredWindow, kMemFile)();
    size_t chosen = m_SpareWindows.size() - 1;
    for (size_t i = 0; i < m_SpareWindows.size(); ++i)
    {
        const StoredWindow* window = m_SpareWindows[i];
        if (window->nextBlock == block || window->Holds(m_CompressedStarts[block], m_CompressedStarts[block + 1]))
        {
            chosen = i;
            break;
        }
    }
    StoredWindow* window = m_SpareWindows[chosen];
    m_SpareWindows[chosen] = m_SpareWindows.back();
    m_SpareWindows.pop_back();
    return window;
}

void ArchiveStorageReader::ReturnStoredWindow(StoredWindow* window)
{
    MutexGuard guard(m_CacheLock);
    m_SpareWindows.push_back(window);
}

// A whole LZ4 block decoded straight from the mapping (the other decoders keep state a fault
// must not cut short: their stored bytes are copied out of the mapping by ReadRaw). -1 without a
// decompressor or when its sizes are implausible, kNotMapped when the mapping does not serve it,
// else 0 with `source` its mapped stored bytes, to be passed to DecodeMappedBlock.
int ArchiveStorageReader::TakeMappedBlock(uint32_t block, const uint8_t*& source)
{
    source = NULL;
    const int type = TypeOf(block);
    const ArchiveBlock& info = m_BlockTable.blocks[block];
    if ((type != kCompressionLz4 && type != kCompressionLz4HC) || info.uncompressedSize == info.compressedSize)
        return kNotMapped;
    if (!GetDecompressor(type) || !PlausibleExpansion(type, info.compressedSize, info.uncompressedSize))
        return -1;
    source = BeginMappedRead(m_CompressedStarts[block], m_CompressedStarts[block + 1]);
    return source ? 0 : kNotMapped;
}

// As DecodeWholeBlock answers: 0, -2 when the file was cut short under the read, -1 when decoding
// fails or gives another size.
int ArchiveStorageReader::DecodeMappedBlock(uint32_t block, const uint8_t* source, uint8_t* destination)
{
    const ArchiveBlock& info = m_BlockTable.blocks[block];
    const Decompressor* decompressor = GetDecompressor(TypeOf(block));
    bool decoded = false;
    bool whole = CallGuardingMappedRead(source, info.compressedSize, [&] {
        size_t sourceSize = info.compressedSize, decodedSize = info.uncompressedSize;
        decoded = decompressor->Decompress(source, &sourceSize, destination, &decodedSize) && decodedSize == info.uncompressedSize;
    });
    whole = EndMappedRead(!whole, m_CompressedStarts[block + 1]);
    return !whole ? -2 : decoded ? 0 : -1;
}

int ArchiveStorageReader::FillBlock(CachedBlock* cached)
{
    uint32_t block = cached->blockIndex;
    const uint8_t* source = NULL;
    int mapped = TakeMappedBlock(block, source);
    if (mapped != kNotMapped)
    {
        if (mapped == 0)
        {
            cached->data.resize_uninitialized(m_BlockTable.blocks[block].uncompressedSize);
            mapped = DecodeMappedBlock(block, source, cached->data.data());
        }
        if (mapped != 0)
            return mapped;
        cached->windowStart = 0;
        return 0;
    }
    StoredWindow* window;
    {
        MutexGuard guard(m_CacheLock);
        window = TakeStoredWindow(block);
    }
    // Memory is taken only for stored bytes that the file really holds.
    uint64_t storedInFile = 0;
    int code = CheckWholeBlock(block, *window, storedInFile);
    if (code == 0)
    {
        cached->data.resize_uninitialized(m_BlockTable.blocks[block].uncompressedSize);
        code = DecodeWholeBlock(block, *window, storedInFile, cached->data.data());
    }
    ReturnStoredWindow(window);
    if (code != 0)
        return code;
    cached->windowStart = 0;
    return 0;
}

// A read that takes a whole block that is not streamed. When a cached buffer holds the block (or
// another reader is decoding it) the read shares it; otherwise the block is decoded straight into
// the caller's buffer, so its bytes are neither copied a second time nor kept in the cache for a
// reader that already has them all. The answer and count follow the cached path: a short file
// gives true with nothing read, a failed read or decode false.
bool ArchiveStorageReader::ReadWholeBlockDirectly(uint32_t block, uint8_t* buffer, uint64_t* bytesRead)
{
    const uint64_t size = m_BlockTable.blocks[block].uncompressedSize;
    bool cached = false;
    StoredWindow* window = NULL;
    {
        MutexGuard guard(m_CacheLock);
        for (CachedBlock* candidate : m_CachedBlocks)
            cached |= candidate->blockIndex == block;
    }
    if (!cached)
    {
        const uint8_t* source = NULL;
        int code = TakeMappedBlock(block, source);
        if (code == 0)
            code = DecodeMappedBlock(block, source, buffer);
        if (code != kNotMapped)
        {
            if (code == 0)
                *bytesRead = size;
            return code >= 0;
        }
        MutexGuard guard(m_CacheLock);
        window = TakeStoredWindow(block);
    }
    if (cached)
    {
        int code = 0;
        CachedBlock* shared = FindCachedBlock(block, 0);
        if (!shared)
            shared = AcquireCachedBlock(block, code);
        if (!shared)
            return code >= 0;
        const uint64_t take = std::min<uint64_t>(size, shared->data.size());
        memcpy(buffer, shared->data.data(), take);
        shared->usageCount.fetch_sub(1);
        *bytesRead = take;
        return true;
    }
    uint64_t storedInFile = 0;
    int code = CheckWholeBlock(block, *window, storedInFile);
    if (code == 0)
        code = DecodeWholeBlock(block, *window, storedInFile, buffer);
    ReturnStoredWindow(window);
    if (code == 0)
        *bytesRead = size;
    return code >= 0;
}

int ArchiveStorageReader::FillNextWindow(CachedBlock* cached)
{
    uint32_t block = cached->blockIndex;
    Decompressor* decompressor = GetDecompressor(TypeOf(block));
    if (!decompressor || !cached->streamState)
        return -1;
    const ArchiveBlock& info = m_BlockTable.blocks[block];
    cached->windowStart += cached->data.size();
    if (cached->windowStart >= info.uncompressedSize)
    {
        cached->data.clear();
        return 1;
    }
    uint64_t window = std::min<uint64_t>(kWindowSize, info.uncompressedSize - cached->windowStart);
    cached->data.resize_uninitialized(window);
    uint64_t produced = 0;
    for (;;)
    {
        uint64_t storedLeft = info.compressedSize - cached->inputConsumed;
        if (cached->inputPosition == cached->input.size() && storedLeft > 0)
        {
            uint64_t chunk = std::min(kInputChunkSize, storedLeft);
            cached->input.resize_uninitialized(chunk);
            uint64_t got = 0;
            if (!ReadRaw(m_CompressedStarts[block] + cached->inputConsumed, chunk, cached->input.data(), &got))
            {
                cached->input.clear();
                cached->inputPosition = 0;
                cached->data.resize_uninitialized(produced);
                return -2;
            }
            cached->input.resize_uninitialized(got);
            cached->inputPosition = 0;
            cached->inputConsumed += got;
        }
        bool allInput = cached->inputConsumed == info.compressedSize;
        bool final = allInput && cached->windowStart + window == info.uncompressedSize;
        if (cached->inputPosition == cached->input.size() && !final)
        {
            cached->data.resize_uninitialized(produced);
            return 1;
        }
        size_t sourceSize = static_cast<size_t>(cached->input.size() - cached->inputPosition);
        size_t destinationSize = static_cast<size_t>(window - produced);
        const uint8_t* source = sourceSize ? cached->input.data() + cached->inputPosition : NULL;
        if (!decompressor->DecompressStream(cached->streamState, source, &sourceSize, cached->data.data() + produced, &destinationSize, final))
        {
            cached->data.resize_uninitialized(produced);
            return -1;
        }
        if (sourceSize == 0 && destinationSize == 0)
        {
            cached->data.resize_uninitialized(produced);
            return 1;
        }
        cached->inputPosition += sourceSize;
        produced += destinationSize;
        if (produced == window)
            return 0;
    }
}

// ---- Directory of a legacy web archive ------------------------------------------------------

bool ArchiveStorageReader::ParseCollectedDirectory(const void* bytes, uint64_t count)
{
    FileSystemEntry entry;
    CreateMemoryEntry(entry, kMemTempAlloc, kFilePermissionRead, const_cast<void*>(bytes), count, false);
    FileAccessor accessor;
    accessor.Open(entry, kFilePermissionRead);
    ArchiveByteReader reader(accessor, 0, count);
    ArchiveNodeList nodes;
    if (ReadLegacyDirectory(reader, nodes) != kArchiveReadOk || !NodesInsideData(nodes))
        return false;
    m_Nodes.swap(nodes);
    m_DirectoryLoaded.store(true);
    return true;
}

void ArchiveStorageReader::CollectDirectoryBytes(uint64_t position, const uint8_t* bytes, uint64_t count)
{
    MutexGuard guard(m_DirectoryLock);
    if (m_DirectoryLoaded.load())
        return;
    if (!m_DirectoryBuffer && position == 0 && ParseCollectedDirectory(bytes, count))
        return;
    if (!m_DirectoryBuffer)
        m_DirectoryBuffer = QORVA_NEW(BlockMemoryBuffer, kMemFile)(kMemFile, 8192);
    uint64_t collected = m_DirectoryBuffer->GetBufferLength();
    // Only bytes that continue what was collected help (a read that overlaps the collected bytes
    // contributes its new tail); a directory that still does not parse after this much data
    // never will.
    if (position > collected || position + count <= collected || position + count > kMaxCollectedDirectory)
        return;
    uint64_t skip = collected - position;
    m_DirectoryBuffer->WriteBytes(collected, count - skip, bytes + skip);
    void* data = NULL;
    m_DirectoryBuffer->LockData(&data);
    bool parsed = ParseCollectedDirectory(data, m_DirectoryBuffer->GetBufferLength());
    m_DirectoryBuffer->UnlockData(data);
    if (parsed)
    {
        m_DirectoryBuffer->Release();
        m_DirectoryBuffer = NULL;
    }
}
