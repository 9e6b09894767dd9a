/*
 * Writes a block archive: data goes in through AddData, is cut into blocks or compressed as one
 * stream, and is recorded in a block table that Finish writes with the nodes and the header. The
 * order is Begin, one of the two block starters, AddData, AddNode, Finish. In direct mode the data
 * goes straight to the final file with the tables behind it. Otherwise it goes to a temporary file
 * first, and Finish copies it in behind the tables. The header comes last in both modes, into
 * space reserved at the start, because it holds sizes known only then.
 */
#include "Files/Archive/ArchiveStorageCreator.h"
#include "Files/Archive/ArchiveChecksum.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include <algorithm>

namespace
{
const uint64_t kStreamOutputSize = 131072;
const uint64_t kTemporaryCopyChunk = 32768;
const uint64_t kMaxBlockSize = 0xFFFFFFFFu;
const char* const kNoBlockMessage = "BeginBlock must be called before adding any data to the archive '%s'!";
}

ArchiveStorageCreator::ArchiveStorageCreator()
    : m_UncompressedTotal(0), m_CompressedTotal(0), m_DataPosition(0), m_Crc(0), m_Level(5), m_ChunkSize(0),
      m_Compressor(NULL), m_StreamState(NULL), m_Begun(false)
{
    m_CurrentBlock = ArchiveBlock{ 0, 0, 0 };
}

// Does not finish the archive: without a successful Finish the file has no valid header.
ArchiveStorageCreator::~ArchiveStorageCreator()
{
    DestroyCompressor();
    m_Accessor.Close();
}

void ArchiveStorageCreator::DestroyCompressor()
{
    // The stream state belongs to the compressor that made it, so it is ended before that
    // compressor is destroyed.
    if (m_Compressor && m_StreamState)
        m_Compressor->EndCompressStream(m_StreamState);
    m_StreamState = NULL;
    ::DestroyCompressor(m_Compressor, kMemFile);
    m_Compressor = NULL;
}

bool ArchiveStorageCreator::WriteAll(const void* data, uint64_t size)
{
    if (size == 0)
        return true;
    uint64_t written = 0;
    // A short write counts as a failure, since the block table records sizes on the assumption
    // that all bytes landed.
    return m_Accessor.Write(size, data, &written) && written == size;
}

bool ArchiveStorageCreator::ReserveHeader()
{
    // Extends the file to the header's length and moves to its end, so that the next write lands
    // right behind the reserved space.
    return m_Accessor.SetLength(GetArchiveHeaderSize(m_Header)) && m_Accessor.Seek(0, kFileSeekEnd);
}

bool ArchiveStorageCreator::Begin(const char* path, bool throughTemporaryFile)
{
    m_Path = path;
    m_NodeNames.clear();
    m_BlockTable.blocks.clear();
    m_Nodes.clear();
    m_Header = ArchiveStorageHeader();
    if (!throughTemporaryFile)
        m_Header.flags |= kArchiveBlockTableAtEnd;
    m_UncompressedTotal = 0;
    m_CompressedTotal = 0;
    // The running checksum is kept only with a temporary file; direct mode reports 0.
    m_Crc = throughTemporaryFile ? 0xFFFFFFFFu : 0;
    m_Pending.clear();
    m_Begun = false;

    // Finish builds the same ".tmp" name again to read the data back, so the two must stay alike.
    QorvaStr openPath = throughTemporaryFile ? m_Path + ".tmp" : m_Path;
    if (!m_Accessor.Open(openPath.c_str(), kFilePermissionWrite))
    {
        ErrorString(Format("Unable to open archive file for writing: '%s'", openPath.c_str()));
        return false;
    }
    if (!throughTemporaryFile && !ReserveHeader())
    {
        ErrorString(Format("Unable to reserve header in the archive file: '%s'", m_Path.c_str()));
        return false;
    }
    return true;
}

bool ArchiveStorageCreator::BeginChunkedBlocks(int compressionType, int level, uint64_t chunkSize)
{
    return BeginBlock(false, compressionType, level, chunkSize);
}

bool ArchiveStorageCreator::BeginStreamedBlock(int compressionType, int level)
{
    return BeginBlock(true, compressionType, level, ~uint64_t(0));
}

// Starts a block and first closes an open one, so blocks of different kinds can follow each other
// in one archive. A compressor of the same type is reused, and one of another type is destroyed.
// With kCompressionNone there is no compressor at all, which FlushChunk and CompressStream take as
// the sign to store the data.
bool ArchiveStorageCreator::BeginBlock(bool streamed, int compressionType, int level, uint64_t chunkSize)
{
    if (m_Begun && !EndBlock(true))
        return false;
    // Cleared until the end, so that after a failed start AddData refuses data instead of using a
    // half-prepared block.
    m_Begun = false;
    // A chunk must fit a block's 32-bit sizes and hold at least one byte, or feeding never ends.
    if (!streamed && (chunkSize == 0 || chunkSize > kMaxBlockSize))
        return false;

    if (m_Compressor)
    {
        bool keep = m_Compressor->GetCompressionType() == compressionType &&
                    (!streamed || m_Compressor->BeginCompressStream(&m_StreamState, level));
        if (!keep)
        {
            if (m_StreamState)
                m_Compressor->EndCompressStream(m_StreamState);
            m_StreamState = NULL;
            if (m_Compressor->GetCompressionType() != compressionType)
                DestroyCompressor();
        }
    }
    m_Level = level;
    m_ChunkSize = chunkSize;
    if (!m_Compressor && compressionType != kCompressionNone)
    {
        m_Compressor = CreateCompressor(compressionType, kMemFile);
        if (!m_Compressor)
            return false;
    }
    // Reached without a stream state when the compressor is new or the reused one could not start
    // a stream.
    if (streamed && m_Compressor && !m_StreamState && !m_Compressor->BeginCompressStream(&m_StreamState, level))
        return false;

    m_CurrentBlock.uncompressedSize = 0;
    m_CurrentBlock.compressedSize = 0;
    m_CurrentBlock.flags = static_cast<uint16_t>((compressionType & kBlockCompressionTypeMask) | (streamed ? kBlockStreamed : 0));
    m_Begun = true;
    return true;
}

bool ArchiveStorageCreator::AddData(const void* bytes, uint64_t count)
{
    if (!m_Begun)
    {
        ErrorString(Format(kNoBlockMessage, m_Path.c_str()));
        return false;
    }
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    if (m_CurrentBlock.flags & kBlockStreamed)
    {
        if (!m_Pending.empty())
        {
            ErrorString("Compression buffer must not be used for the streamed block!");
            return false;
        }
        return CompressStream(in, count, false);
    }
    // With a chunk size of 100, a call with 250 bytes compresses two chunks in place and keeps 50
    // pending. A next call with 70 bytes fills the pending chunk with 50, flushes it and keeps 20.
    uint64_t taken = 0;
    while (taken < count)
    {
        // Pending data is shorter than a chunk here, because it is flushed as soon as it reaches
        // the chunk size.
        uint64_t take = std::min(count - taken, m_ChunkSize - m_Pending.size());
        if (m_Pending.empty() && take == m_ChunkSize)
        {
            // A whole chunk is compressed straight from the caller's memory.
            if (!FlushChunk(in + taken, take))
                return false;
        }
        else
        {
            m_Pending.insert(m_Pending.end(), in + taken, in + taken + take);
            if (m_Pending.size() == m_ChunkSize)
            {
                if (!FlushChunk(m_Pending.data(), m_Pending.size()))
                    return false;
                m_Pending.clear();
            }
        }
        taken += take;
    }
    return true;
}

bool ArchiveStorageCreator::FlushChunk(const uint8_t* data, uint64_t size)
{
    if (size == 0)
        return true;
    // The checksum runs over the data before compression, so it does not depend on the compression
    // type or level.
    if (!IsDirectMode())
        m_Crc = ArchiveCrc32Update(m_Crc, data, size);
    int type = m_CurrentBlock.flags & kBlockCompressionTypeMask;
    const uint8_t* chosen = data;
    uint64_t chosenSize = size;
    if (m_Compressor)
    {
        m_Output.resize(size);
        size_t compressedSize = size;
        // The output buffer is only as large as the input, and a result of equal size is not
        // accepted either. A 1000-byte chunk that compresses to 1000 bytes is stored as it is.
        if (m_Compressor->Compress(data, size, m_Output.data(), &compressedSize, m_Level) && compressedSize < size)
        {
            chosen = m_Output.data();
            chosenSize = compressedSize;
        }
        else
            type = kCompressionNone; // LZ4 cannot shrink this chunk: it is stored
    }
    else
        type = kCompressionNone;
    if (!WriteAll(chosen, chosenSize))
    {
        ErrorString(Format("Failed to write compressed chunk to the archive '%s'!", m_Path.c_str()));
        return false;
    }
    m_UncompressedTotal += size;
    m_CompressedTotal += chosenSize;
    ArchiveBlock block;
    block.uncompressedSize = static_cast<uint32_t>(size);
    block.compressedSize = static_cast<uint32_t>(chosenSize);
    // The type is set for each block by what was really written, so one archive can mix compressed
    // and stored chunks. The other flags come from BeginBlock.
    block.flags = static_cast<uint16_t>((m_CurrentBlock.flags & ~kBlockCompressionTypeMask) | type);
    m_BlockTable.blocks.push_back(block);
    m_CurrentBlock.uncompressedSize = 0;
    m_CurrentBlock.compressedSize = 0;
    return true;
}

bool ArchiveStorageCreator::CompressStream(const uint8_t* data, uint64_t size, bool final)
{
    // A stream is a single block however many calls feed it, so the sum over all calls must fit
    // the block's 32-bit size. With 0xFFFFFFF0 bytes taken, 15 more fit and 16 do not.
    if (m_CurrentBlock.uncompressedSize + size > kMaxBlockSize)
    {
        ErrorString(Format("Streamed block exceeds the 4 GiB block limit in the archive '%s'!", m_Path.c_str()));
        return false;
    }
    if (!IsDirectMode())
        m_Crc = ArchiveCrc32Update(m_Crc, data, size);
    uint64_t consumedTotal = 0, writtenTotal = 0;
    // With final set the loop goes on after the input is used up, to drain what the compressor
    // still holds.
    while (consumedTotal < size || final)
    {
        const uint8_t* produced;
        uint64_t producedSize, consumed;
        if (m_Compressor)
        {
            m_Output.resize(kStreamOutputSize);
            // Both sizes go in as the room available and come back as the bytes consumed and
            // produced.
            size_t sourceSize = size - consumedTotal, destinationSize = kStreamOutputSize;
            if (!m_Compressor->CompressStream(m_StreamState, sourceSize ? data + consumedTotal : NULL, &sourceSize,
                                              m_Output.data(), &destinationSize, final))
            {
                ErrorString(Format("Failed to compress stream when creating archive '%s'!", m_Path.c_str()));
                return false;
            }
            produced = m_Output.data();
            producedSize = destinationSize;
            consumed = sourceSize;
        }
        else
        {
            // Stored data has nothing to drain, so a final call without input ends here.
            if (consumedTotal == size)
                break;
            produced = data + consumedTotal;
            producedSize = size - consumedTotal;
            consumed = producedSize;
        }
        if (producedSize == 0)
        {
            // Nothing consumed and nothing produced means the compressor is done. Input taken
            // without output is normal, as it may be held back for a later pass.
            if (consumed == 0)
                break;
            consumedTotal += consumed;
            continue;
        }
        if (!WriteAll(produced, producedSize))
        {
            ErrorString(Format("Failed to write compressed stream to the archive '%s'!", m_Path.c_str()));
            return false;
        }
        consumedTotal += consumed;
        writtenTotal += producedSize;
    }
    m_UncompressedTotal += consumedTotal;
    m_CompressedTotal += writtenTotal;
    m_CurrentBlock.uncompressedSize += static_cast<uint32_t>(consumedTotal);
    m_CurrentBlock.compressedSize += static_cast<uint32_t>(writtenTotal);
    // The block enters the table only when the stream ends; a stream that got no data adds no
    // block.
    if (final && m_CurrentBlock.uncompressedSize > 0)
    {
        m_BlockTable.blocks.push_back(m_CurrentBlock);
        m_CurrentBlock.uncompressedSize = 0;
        m_CurrentBlock.compressedSize = 0;
    }
    return true;
}

bool ArchiveStorageCreator::EndBlock(bool final)
{
    if (!m_Begun)
    {
        ErrorString(Format(kNoBlockMessage, m_Path.c_str()));
        return false;
    }
    if (m_CurrentBlock.flags & kBlockStreamed)
        return CompressStream(NULL, 0, final);
    // Writes the last, shorter chunk. Without pending bytes this does nothing, so data that ends
    // exactly on a chunk boundary gets no empty block.
    bool ok = FlushChunk(m_Pending.data(), m_Pending.size());
    m_Pending.clear();
    return ok;
}

bool ArchiveStorageCreator::AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size)
{
    QorvaStr name(path);
    if (!m_NodeNames.emplace(name, m_Nodes.size()).second)
    {
        ErrorString(Format("Node '%s' already exists in the archive", path));
        return false;
    }
    for (const ArchiveNode& node : m_Nodes)
    {
        // Ranges are half open. Next to a node at 0 with size 100, a node at 100 is accepted and
        // one at 99 with size 10 is refused. Each new node is checked against all earlier ones, so
        // the cost grows with the square of their number.
        if (node.offset < offset + size && offset < node.offset + node.size)
        {
            ErrorString(Format("Node '%s' overlaps with existing node '%s' in the archive", path, node.path.c_str()));
            return false;
        }
    }
    ArchiveNode node;
    node.offset = offset;
    node.size = size;
    node.flags = flags;
    node.path = name;
    m_Nodes.push_back(node);
    return true;
}

// Writes the block table and directory as one piece at the current file position, then fills in
// the header fields that describe it. All data must have been flushed before, because the block
// list and the compressed total go into the result.
bool ArchiveStorageCreator::WriteTables()
{
    ArchiveBytes piece;
    piece.reserve(static_cast<size_t>(GetArchiveBlockTableSize(m_BlockTable.blocks.size()) + GetArchiveDirectorySize(m_Nodes)));
    AppendBlockTableAndDirectory(piece, m_BlockTable, m_Nodes);

    // The table is kept compressed only with an LZ4HC compressor, which this build does not have.
    const void* chosen = piece.data();
    uint64_t chosenSize = piece.size();
    int tableType = kCompressionNone;
    ArchiveBytes compressed;
    if (Compressor* tableCompressor = CreateCompressor(kCompressionLz4HC, kMemTempAlloc))
    {
        compressed.resize(piece.size());
        size_t compressedSize = compressed.size();
        // The compressed table is used only when it is really smaller; otherwise the plain bytes
        // are written and the type stays kCompressionNone.
        if (tableCompressor->Compress(piece.data(), piece.size(), compressed.data(), &compressedSize, 5) && compressedSize < piece.size())
        {
            chosen = compressed.data();
            chosenSize = compressedSize;
            tableType = kCompressionLz4HC;
        }
        ::DestroyCompressor(tableCompressor, kMemTempAlloc);
    }
    if (!WriteAll(chosen, chosenSize))
        return false;
    m_Header.flags = (m_Header.flags & ~uint32_t(kArchiveCompressionTypeMask)) | kArchiveDirectoryWithBlockTable | uint32_t(tableType);
    m_Header.compressedBlockTableSize = static_cast<uint32_t>(chosenSize);
    m_Header.uncompressedBlockTableSize = static_cast<uint32_t>(piece.size());
    // The sum is the same wherever the table stands: a 50-byte header, 1000 bytes of data and an
    // 80-byte table give 1130.
    m_Header.size = GetArchiveHeaderSize(m_Header) + m_CompressedTotal + m_Header.compressedBlockTableSize;
    return true;
}

bool ArchiveStorageCreator::WriteHeader()
{
    ArchiveBytes bytes;
    AppendArchiveHeader(bytes, m_Header);
    return WriteAll(bytes.data(), bytes.size());
}

bool ArchiveStorageCreator::Finish(uint32_t* crc)
{
    // Flushes pending data or ends the stream, and fails if no block was ever begun.
    if (!EndBlock(true))
    {
        ErrorString(Format("Unable to process final block of to archive file: '%s'", m_Path.c_str()));
        return false;
    }
    bool direct = IsDirectMode();
    QorvaStr temporaryPath = m_Path + ".tmp";
    if (!direct)
    {
        // The temporary file is closed before it is read back, and the same accessor then opens
        // the final file.
        if (!m_Accessor.Close())
        {
            ErrorString(Format("Failed to close temporary archive file: '%s'", temporaryPath.c_str()));
            return false;
        }
        if (!m_Accessor.Open(m_Path.c_str(), kFilePermissionWrite))
        {
            ErrorString(Format("Unable to open final archive file for writing: %s", m_Path.c_str()));
            return false;
        }
        if (!ReserveHeader())
        {
            ErrorString(Format("Unable to reserve header in the archive file: '%s'", m_Path.c_str()));
            return false;
        }
        m_Crc = ArchiveCrc32Finish(m_Crc);
    }
    // The position decides the layout: in direct mode this is behind the data, otherwise right
    // behind the reserved header, with the data still to be copied.
    if (!WriteTables())
    {
        ErrorString(Format("Unable to write directory to archive file: '%s'", m_Path.c_str()));
        return false;
    }
    if (!direct)
    {
        FileSystemEntry temporaryEntry(temporaryPath.c_str());
        FileAccessor temporary;
        if (!temporary.Open(temporaryEntry, kFilePermissionRead))
        {
            ErrorString(Format("Unable to open temporary archive file for reading: '%s'", temporaryPath.c_str()));
            return false;
        }
        void* buffer = QORVA_MALLOC(kMemTempAlloc, kTemporaryCopyChunk);
        uint64_t copied = 0;
        for (;;)
        {
            uint64_t got = 0;
            temporary.Read(kTemporaryCopyChunk, buffer, &got);
            if (got == 0)
                break;
            uint64_t put = 0;
            m_Accessor.Write(got, buffer, &put);
            copied += put;
            if (put != got)
                break;
        }
        QORVA_FREE(kMemTempAlloc, buffer);
        // Failed reads and short writes both just end the loop; this comparison with the bytes
        // written earlier is what detects them.
        if (copied != m_CompressedTotal)
        {
            ErrorString(Format("Copying data failed when creating archive file: '%s'", m_Path.c_str()));
            return false;
        }
        temporary.Close();
        temporaryEntry.Delete(true);
    }
    // Back to the start, to put the header into the space reserved for it.
    if (!m_Accessor.Seek(0, kFileSeekBegin))
    {
        ErrorString(Format("Unable to seek archive file: '%s'", m_Path.c_str()));
        return false;
    }
    if (!WriteHeader())
    {
        ErrorString(Format("Unable to write header to archive file: '%s'", m_Path.c_str()));
        return false;
    }
    // Checks the parts against the real file length, so a gap or a lost write is caught before
    // success is reported.
    uint64_t expected = m_CompressedTotal + m_Header.compressedBlockTableSize + GetArchiveHeaderSize(m_Header);
    uint64_t actual = m_Accessor.Size();
    if (actual != expected)
    {
        ErrorString(Format("Mismatching archive size: '%s'. Expected %llu, got %llu", m_Path.c_str(), (unsigned long long)expected, (unsigned long long)actual));
        return false;
    }
    if (!m_Accessor.Close())
    {
        ErrorString(Format("Failed to close archive file: '%s'", m_Path.c_str()));
        return false;
    }
    m_DataPosition = GetArchiveHeaderSize(m_Header) + m_Header.compressedBlockTableSize;
    if (crc)
        *crc = direct ? 0 : m_Crc;
    m_Begun = false;
    return true;
}
