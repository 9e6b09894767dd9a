/*
 * Converts an archive while its bytes are still arriving. Feed appends to a memory buffer, and
 * Step takes the work as far as those bytes allow: first the header, then the listener's calls,
 * then copying or rewriting. Step runs inside Feed or on the conversion thread, and can be
 * repeated because m_Position and m_PrefixSize remember how far it got. Begin must succeed before
 * Step can move any data, and it needs the reader that ReadIncomingHeader opens, so OnHeaderReady
 * is the place to call it. Finish ends the input, runs one last Step on the caller's thread and
 * closes the output.
 */
#include "Files/Archive/ArchiveStorageConverter.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include <algorithm>

namespace
{
const uint64_t kCopyChunk = 65536;
const uint64_t kMinimumHeaderBytes = 12;
const double kConverterRetryPause = 0.001;
}

ArchiveStorageConverter::ArchiveStorageConverter(ArchiveConverterListener* listener, bool threaded)
    : m_Listener(listener), m_Received(0), m_ReleasedPosition(0), m_Reader(NULL), m_PrefixSize(0), m_Position(0), m_Total(0),
      m_HeaderReady(false), m_DirectoryReported(false), m_CopyWriter(NULL), m_Creator(NULL), m_ChunkSize(0),
      m_Threaded(threaded), m_Failed(false), m_Copying(false)
{
    m_Incoming = QORVA_NEW(StreamingMemoryBuffer, kMemFile)(kMemFile);
    m_Incoming->SetUnlimitedBlocks(true);
    if (threaded)
        m_Incoming->Reset();
    else
        m_Incoming->Abort(); // reads never wait: they answer what has arrived
    m_IncomingFile = QORVA_NEW(MemoryFileStream, kMemFile)(kMemFile, m_Incoming, kFilePermissionRead);
    // An entry over the incoming file, for the reader; the handler goes with the last entry.
    SingleStreamFileSystemHandler* handler = QORVA_NEW(SingleStreamFileSystemHandler, kMemFile)(m_IncomingFile, false, kMemFile);
    handler->BindEntry(m_IncomingEntry);
}

ArchiveStorageConverter::~ArchiveStorageConverter()
{
    // The abort comes first so that a read waiting for data cannot hold up the thread's exit. The
    // thread must be gone before anything it uses is deleted; then the reader, the entry, the file
    // and the buffer go in that order, each before what it reads from.
    m_Incoming->Abort();
    m_Thread.WaitForExit(true);
    if (m_CopyWriter)
        QORVA_DELETE(m_CopyWriter, kMemFile);
    if (m_Creator)
        QORVA_DELETE(m_Creator, kMemFile);
    if (m_Reader)
    {
        m_Reader->CloseFile();
        m_Reader->Release();
    }
    m_IncomingEntry = FileSystemEntry(); // lets the single-stream handler go
    QORVA_DELETE(m_IncomingFile, kMemFile);
    m_Incoming->Release();
}

// Decides between copying and rewriting; one unsuitable block is enough for a rewrite. For an LZ4
// target, blocks that are stored, LZ4 or LZ4HC can be copied as they are. For another target each
// block must have exactly that type, so even a stored block forces a rewrite. A compressed block
// that is streamed is rewritten whatever the target.
bool ArchiveStorageConverter::NeedsRewrite(int targetType) const
{
    for (const ArchiveBlock& block : m_Reader->GetBlockTable().blocks)
    {
        int type = block.flags & kBlockCompressionTypeMask;
        if (type != kCompressionNone && (block.flags & kBlockStreamed))
            return true;
        if (targetType != kCompressionLz4 && type != targetType)
            return true;
        if (targetType == kCompressionLz4 && type != kCompressionNone && type != kCompressionLz4 && type != kCompressionLz4HC)
            return true;
    }
    return false;
}

int ArchiveStorageConverter::ReadIncomingHeader()
{
    // The prefix size is kept between calls, so once the header has been parsed later passes just
    // compare it with the bytes received.
    if (m_PrefixSize == 0)
    {
        if (m_Received <= kMinimumHeaderBytes)
            return kStepWait;
        FileAccessor accessor;
        accessor.Open(m_IncomingEntry, kFilePermissionRead);
        ArchiveByteReader reader(accessor, 0, m_Incoming->GetBufferLength());
        QorvaStr signature;
        // A read that fails for lack of bytes means waiting for more; a refused one ends the
        // conversion.
        if (!reader.ReadString(signature, 16))
            return reader.IsRefused() ? kStepFailed : kStepWait;
        if (!IsArchiveSignatureText(signature.c_str()) || signature == kArchiveSignatureIndexed)
            return kStepFailed;
        bool legacy = signature == kArchiveSignatureRaw;
        if (signature == kArchiveSignatureWeb)
        {
            uint64_t at = reader.GetPosition();
            uint32_t version;
            if (!reader.ReadU32(version))
                return kStepWait;
            // The version was only peeked at: the position goes back so that the header reader
            // sees the field again.
            reader.SetPosition(at);
            legacy = version != 6;
        }
        ArchiveStorageHeader header;
        if (legacy)
        {
            LegacyArchiveInfo info;
            int code = ReadLegacyArchiveHeader(reader, header, info);
            if (code != kArchiveReadOk)
                return code;
            m_PrefixSize = info.headerSize;
        }
        else
        {
            int code = ReadBlockArchiveHeader(reader, header);
            if (code != kArchiveReadOk)
                return code;
            if (header.flags & kArchiveBlockTableAtEnd)
                m_PrefixSize = header.size; // the block table is the last thing to arrive
            else
                m_PrefixSize = reader.GetPosition() + header.compressedBlockTableSize;
        }
    }
    // The reader is opened only once the whole prefix is here. With a prefix of 500 bytes and 300
    // received, the step waits.
    if (m_PrefixSize == 0 || m_Received < m_PrefixSize)
        return kStepWait;

    ArchiveStorageReader* reader = QORVA_NEW(ArchiveStorageReader, kMemFile)();
    int code = reader->Open(m_IncomingEntry, 0);
    if (code != kArchiveReadOk)
    {
        reader->Release();
        return code;
    }
    m_Reader = reader;
    m_ReleasedPosition = reader->GetDataOffset();
    m_Position = 0;
    m_Total = reader->GetTotalUncompressedSize();
    // Set after the reader, position and total, because other methods take this flag as the sign
    // that those are filled in.
    m_HeaderReady = true;
    if (m_Threaded)
    {
        // From here the feeder waits rather than buffering far ahead of the conversion.
        m_Incoming->SetUnlimitedBlocks(false);
        // The limit is twice the largest compressed block, and at least two buffer blocks. If that
        // block is as long as four buffer blocks, the limit is 8. Before this point the limit must
        // stay off, since a block table at the end needs the whole archive buffered.
        m_Incoming->SetBlockLimit(std::max<uint32_t>(2, static_cast<uint32_t>(2ull * reader->GetMaxCompressedBlockSize() / StreamingMemoryBuffer::kBlockSize)));
    }
    return kStepDone;
}

int ArchiveStorageConverter::Step()
{
    if (!m_HeaderReady)
    {
        int code = ReadIncomingHeader();
        if (code != kStepDone)
            return code;
        // The listener has to call Begin by now: with neither a copy writer nor a creator, this
        // same pass ends in kStepFailed.
        if (m_Listener && !m_Listener->OnHeaderReady(this, m_Reader))
            return kStepFailed;
    }
    if (!m_DirectoryReported && m_Reader->IsDirectoryLoaded())
    {
        m_DirectoryReported = true;
        if (m_Listener && !m_Listener->OnDirectoryReady(this, m_Reader))
            return kStepFailed;
    }
    if (m_CopyWriter)
    {
        m_Transfer.resize(kCopyChunk);
        while (m_Position < m_Total)
        {
            uint64_t want = std::min<uint64_t>(kCopyChunk, m_Total - m_Position);
            uint64_t got = 0;
            if (!m_IncomingFile->ReadAt(m_Position, want, m_Transfer.data(), &got))
                return kStepFailed;
            // No bytes yet is not an error while data arrives. In Finish, however, any result but
            // kStepDone is a failure, which is how a truncated archive is caught.
            if (got == 0)
                return kStepWait;
            uint64_t written = 0;
            if (!m_CopyWriter->Write(got, m_Transfer.data(), &written) || written != got)
                return kStepFailed;
            m_Position += got;
            // Only bytes already copied may go.
            m_ReleasedPosition = m_Position;
            m_Incoming->ReleaseBefore(m_ReleasedPosition);
        }
        return kStepDone;
    }
    if (m_Creator)
    {
        m_Transfer.resize(m_ChunkSize);
        while (m_Position < m_Total)
        {
            uint64_t want = std::min<uint64_t>(m_ChunkSize, m_Total - m_Position);
            uint64_t got = 0;
            if (!m_Reader->Read(m_Position, want, m_Transfer.data(), &got))
                return kStepFailed;
            if (got == 0)
                return kStepWait;
            if (!m_Creator->AddData(m_Transfer.data(), got))
                return kStepFailed;
            m_Position += got;
            // The reader reads the incoming file front to back: what lies before its last read
            // has been decoded.
            m_ReleasedPosition = m_IncomingFile->Position();
            m_Incoming->ReleaseBefore(m_ReleasedPosition);
            // Checked again after each chunk because the directory may become readable only
            // through the decoding done in this loop.
            if (!m_DirectoryReported && m_Reader->IsDirectoryLoaded())
            {
                m_DirectoryReported = true;
                if (m_Listener && !m_Listener->OnDirectoryReady(this, m_Reader))
                    return kStepFailed;
            }
        }
        return kStepDone;
    }
    return kStepFailed;
}

int ArchiveStorageConverter::Feed(const void* bytes, uint64_t count)
{
    if (m_Incoming->WriteBytes(0, count, bytes) < count)
        return kStepFailed;
    // Counted after the bytes are stored, so the conversion thread never sees a count that is
    // ahead of the data.
    m_Received += count;
    if (!m_Threaded)
        return Step();
    if (m_Failed)
        return kStepFailed;
    if (!m_Thread.IsRunning())
        m_Thread.Run(&ArchiveStorageConverter::ConversionThread, this, 0, -1);
    // In threaded mode this means only that the bytes were accepted; a failed conversion shows up
    // in a later Feed or in Finish.
    return kStepDone;
}

void* ArchiveStorageConverter::ConversionThread(void* data)
{
    ArchiveStorageConverter* converter = static_cast<ArchiveStorageConverter*>(data);
    // A finished step does not end the loop: it runs until a failure or the quit signal.
    while (!converter->m_Thread.IsQuitSignaled())
    {
        int code = converter->Step();
        if (code == kStepFailed)
        {
            converter->m_Failed = true;
            break;
        }
        Thread::Sleep(kConverterRetryPause); // rests between passes that found nothing new
    }
    return NULL;
}

bool ArchiveStorageConverter::Begin(const char* path, int compressionType, uint32_t chunkSize)
{
    if (m_CopyWriter || m_Creator || !m_Reader)
        return false;
    if (NeedsRewrite(compressionType))
    {
        m_ChunkSize = chunkSize;
        m_Creator = QORVA_NEW(ArchiveStorageCreator, kMemFile)();
        bool begun = m_Creator->Begin(path, false) &&
                     (compressionType != kCompressionNone ? m_Creator->BeginChunkedBlocks(compressionType, 1, chunkSize)
                                                          : m_Creator->BeginStreamedBlock(kCompressionNone, 1));
        // Step also uses the chunk size as its read size, so zero is refused even for an
        // uncompressed target, where it would read nothing for ever.
        if (!begun || m_ChunkSize == 0)
        {
            QORVA_DELETE(m_Creator, kMemFile);
            m_Creator = NULL;
            return false;
        }
        return true;
    }
    m_CopyWriter = QORVA_NEW(FileAccessor, kMemFile)();
    if (!m_CopyWriter->Open(path, kFilePermissionWrite))
    {
        QORVA_DELETE(m_CopyWriter, kMemFile);
        m_CopyWriter = NULL;
        ErrorString(Format("Unable to open archive file for writing: '%s'", path));
        return false;
    }
    // A copy takes the file from its first byte, header included, so the total changes from
    // decoded bytes to the size of the archive file.
    m_Total = m_Reader->GetHeader().size;
    m_Copying = true;
    return true;
}

bool ArchiveStorageConverter::Finish(uint32_t* crc)
{
    m_Incoming->Finish();
    m_Incoming->Abort();
    m_Thread.WaitForExit(true);
    // The thread has stopped, so this last step can handle what it left over without sharing any
    // state.
    if (m_Failed || Step() != kStepDone)
        return false;
    if (m_CopyWriter)
    {
        bool closed = m_CopyWriter->Close();
        QORVA_DELETE(m_CopyWriter, kMemFile);
        m_CopyWriter = NULL;
        if (!closed)
        {
            ErrorString("Failed to close archive file after conversion");
            return false;
        }
        if (crc)
            *crc = 0;
        return true;
    }
    if (!m_Creator || !m_Reader->IsDirectoryLoaded())
        return false;
    // Nodes keep their offsets because the rewrite preserves the order and length of the decoded
    // data.
    for (const ArchiveNode& node : m_Reader->GetNodes())
        m_Creator->AddNode(node.path.c_str(), node.flags, node.offset, node.size);
    return m_Creator->Finish(crc);
}

float ArchiveStorageConverter::GetProgress() const
{
    // Read once, so that the zero check and the division use the same value.
    uint64_t total = m_Total;
    if (!m_HeaderReady || total == 0)
        return 0.0f;
    return static_cast<float>(static_cast<double>(m_Position) / static_cast<double>(total));
}

const ArchiveNodeList* ArchiveStorageConverter::GetNodes() const
{
    return m_Reader && m_Reader->IsDirectoryLoaded() ? &m_Reader->GetNodes() : NULL;
}

uint64_t ArchiveStorageConverter::GetEstimatedArchiveSize() const
{
    if (!m_HeaderReady)
        return 0;
    return m_Total + GetArchiveHeaderSize(m_Reader->GetHeader()) + GetArchiveBlockTableSize(m_Reader->GetBlockTable().blocks.size()) +
           GetArchiveDirectorySize(m_Reader->GetNodes());
}
