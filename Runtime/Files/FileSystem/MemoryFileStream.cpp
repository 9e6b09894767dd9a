#include "Files/FileSystem/MemoryFileStream.h"
#include <new>

MemoryFileStream::MemoryFileStream(MemLabelIdentifier label, MemoryBuffer* buffer, int permission)
    : m_Buffer(buffer), m_Permission(permission), m_Label(label), m_Position(0)
{
    if (m_Buffer)
        m_Buffer->AddReference();
    else
        m_Buffer = QORVA_NEW(BlockMemoryBuffer, label)(label, BlockMemoryBuffer::kDefaultBlockSize);
}

MemoryFileStream::~MemoryFileStream()
{
    Close();
}

bool MemoryFileStream::Close()
{
    if (m_Buffer)
    {
        m_Buffer->Release();
        m_Buffer = NULL;
    }
    return true;
}

bool MemoryFileStream::ReadAt(uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead)
{
    if (bytesRead) *bytesRead = 0;
    if (!m_Buffer || m_Permission == kFilePermissionWrite || m_Permission == kFilePermissionAppend)
        return false;
    if (position >= m_Buffer->GetBufferLength())
        return true;
    uint64_t count64 = m_Buffer->ReadBytes(position, count, buffer);
    m_Position = position + count64;
    if (bytesRead) *bytesRead = count64;
    return true;
}

bool MemoryFileStream::Read(uint64_t count, void* buffer, uint64_t* bytesRead)
{
    return ReadAt(m_Position, count, buffer, bytesRead);
}

bool MemoryFileStream::WriteAt(uint64_t position, uint64_t count, const void* buffer, uint64_t* bytesWritten)
{
    if (bytesWritten) *bytesWritten = 0;
    if (!m_Buffer || m_Permission == kFilePermissionRead)
        return false;
    uint64_t written = m_Buffer->WriteBytes(position, count, buffer);
    m_Position = position + written;
    if (bytesWritten) *bytesWritten = written;
    return true;
}

bool MemoryFileStream::Write(uint64_t count, const void* buffer, uint64_t* bytesWritten)
{
    return WriteAt(m_Position, count, buffer, bytesWritten);
}

bool MemoryFileStream::Seek(int64_t offset, int origin)
{
    if (!m_Buffer)
        return false;
    uint64_t length = m_Buffer->GetBufferLength();
    int64_t target;
    if (origin == kFileSeekCurrent)
        target = static_cast<int64_t>(m_Position) + offset;
    else if (origin == kFileSeekEnd)
        target = static_cast<int64_t>(length) - offset;
    else
        target = offset;
    if (target < 0 || static_cast<uint64_t>(target) > length)
        return false;
    m_Position = static_cast<uint64_t>(target);
    return true;
}

bool MemoryFileStream::SetLength(uint64_t length)
{
    if (!m_Buffer || m_Permission == kFilePermissionRead)
        return false;
    m_Buffer->SetBufferLength(length);
    return true;
}

// ---- Forwarding -----------------------------------------------------------------------------

namespace FileStreamForwarding
{
static FileStream* FileStreamOf(FileSystemEntry& entry) { return static_cast<FileStream*>(entry.handlerData); }

bool Read(FileSystemEntry& entry, uint64_t count, void* buffer, uint64_t* bytesRead)
{
    FileStream* stream = FileStreamOf(entry);
    if (!stream) { if (bytesRead) *bytesRead = 0; return false; }
    uint64_t n = 0;
    bool ok = stream->Read(count, buffer, &n);
    if (bytesRead) *bytesRead = n;
    return ok;
}

bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead)
{
    FileStream* stream = FileStreamOf(entry);
    if (!stream) { if (bytesRead) *bytesRead = 0; return false; }
    uint64_t n = 0;
    bool ok = stream->ReadAt(position, count, buffer, &n);
    if (bytesRead) *bytesRead = n;
    return ok;
}

bool Write(FileSystemEntry& entry, uint64_t count, const void* buffer, uint64_t* bytesWritten)
{
    FileStream* stream = FileStreamOf(entry);
    if (!stream) { if (bytesWritten) *bytesWritten = 0; return false; }
    uint64_t n = 0;
    bool ok = stream->Write(count, buffer, &n);
    if (bytesWritten) *bytesWritten = n;
    return ok && n == count;
}

bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t count, const void* buffer, uint64_t* bytesWritten)
{
    FileStream* stream = FileStreamOf(entry);
    if (!stream) { if (bytesWritten) *bytesWritten = 0; return false; }
    uint64_t n = 0;
    bool ok = stream->WriteAt(position, count, buffer, &n);
    if (bytesWritten) *bytesWritten = n;
    return ok && n == count;
}

bool Seek(FileSystemEntry& entry, int64_t offset, int origin)
{
    FileStream* stream = FileStreamOf(entry);
    return stream && stream->Seek(offset, origin);
}

uint64_t Position(FileSystemEntry& entry)
{
    FileStream* stream = FileStreamOf(entry);
    return stream ? stream->Position() : 0;
}

bool SetLength(FileSystemEntry& entry, uint64_t length)
{
    FileStream* stream = FileStreamOf(entry);
    return stream && stream->SetLength(length);
}
}

// ---- SingleStreamFileSystemHandler ----------------------------------------------------------

SingleStreamFileSystemHandler::SingleStreamFileSystemHandler(FileStream* stream, bool owns, MemLabelIdentifier label)
    : m_Stream(stream), m_Owns(owns), m_Label(label), m_BoundEntries(0)
{
}

SingleStreamFileSystemHandler::~SingleStreamFileSystemHandler()
{
    if (m_Owns && m_Stream)
        QORVA_DELETE(m_Stream, m_Label);
}

bool SingleStreamFileSystemHandler::Open(FileSystemEntry& entry, int, int)
{
    entry.handlerData = m_Stream;
    entry.handler = this;
    entry.accessorHandler = this;
    entry.error = kFileSystemErrorNone;
    return true;
}

bool SingleStreamFileSystemHandler::Close(FileSystemEntry& entry)
{
    if (entry.handlerData == NULL)
        return false;
    entry.handlerData = NULL;
    entry.error = kFileSystemErrorNone;
    return true;
}

uint64_t SingleStreamFileSystemHandler::Size(FileSystemEntry&)
{
    return m_Stream ? m_Stream->Size() : 0;
}

void SingleStreamFileSystemHandler::BindEntry(FileSystemEntry& entry)
{
    m_BoundEntries.fetch_add(1);
    FileSystemHandler::BindEntry(entry);
}

void SingleStreamFileSystemHandler::ReleaseEntry(FileSystemEntry&)
{
    if (m_BoundEntries.fetch_sub(1) == 1)
    {
        MemLabelIdentifier label = m_Label;
        SingleStreamFileSystemHandler* self = this;
        QORVA_DELETE(self, label);
    }
}

void CreateMemoryEntry(FileSystemEntry& entry, MemLabelIdentifier label, int permission, void* data, uint64_t size, bool own)
{
    FlatMemoryBuffer* buffer = QORVA_NEW(FlatMemoryBuffer, label)(label, data, size, own);
    MemoryFileStream* stream = QORVA_NEW(MemoryFileStream, label)(label, buffer, permission);
    buffer->Release(); // the stream holds the only reference now
    SingleStreamFileSystemHandler* handler = QORVA_NEW(SingleStreamFileSystemHandler, label)(stream, true, label);
    FileSystemHandler* previous = entry.handler;
    entry.SetPath("");
    entry.handlerData = NULL;
    entry.error = kFileSystemErrorNone;
    handler->BindEntry(entry);
    if (previous)
        previous->ReleaseEntry(entry);
}
