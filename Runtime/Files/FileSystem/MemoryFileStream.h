#pragma once
#include "Files/FileSystem/FileStream.h"
#include "Files/FileSystem/FileSystemHandler.h"
#include "Files/FileSystem/MemoryBuffer.h"

// A FileStream over a MemoryBuffer, holding one reference on it.
class MemoryFileStream : public FileStream
{
public:
    // Takes a reference on the buffer, or creates a BlockMemoryBuffer of 8 KiB blocks.
    MemoryFileStream(MemLabelIdentifier label, MemoryBuffer* buffer, int permission);
    ~MemoryFileStream() override;

    bool IsOpen() override { return m_Buffer != NULL; }
    bool Close() override;
    bool Read(uint64_t count, void* buffer, uint64_t* bytesRead) override;
    bool ReadAt(uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead) override;
    bool Write(uint64_t count, const void* buffer, uint64_t* bytesWritten) override;
    bool WriteAt(uint64_t position, uint64_t count, const void* buffer, uint64_t* bytesWritten) override;
    bool Seek(int64_t offset, int origin) override;
    uint64_t Position() override { return m_Position; }
    bool SetLength(uint64_t length) override;
    uint64_t Size() override { return m_Buffer ? m_Buffer->GetBufferLength() : 0; }

    MemoryBuffer* GetBuffer() { return m_Buffer; }

private:
    MemoryBuffer* m_Buffer;
    int m_Permission;
    MemLabelIdentifier m_Label;
    uint64_t m_Position;
};

// Forwards the accessor operations of an entry to the FileStream in its handler data.
namespace FileStreamForwarding
{
bool Read(FileSystemEntry& entry, uint64_t count, void* buffer, uint64_t* bytesRead);
bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead);
bool Write(FileSystemEntry& entry, uint64_t count, const void* buffer, uint64_t* bytesWritten);
bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t count, const void* buffer, uint64_t* bytesWritten);
bool Seek(FileSystemEntry& entry, int64_t offset, int origin);
uint64_t Position(FileSystemEntry& entry);
bool SetLength(FileSystemEntry& entry, uint64_t length);
}

// A handler that serves exactly one stream (optionally owning it): Open puts the stream into the
// entry, and the accessor operations go to it. Closing does not destroy the stream, so the entry
// can be opened again; the handler itself is destroyed with the last entry bound to it.
class SingleStreamFileSystemHandler : public FileSystemHandler
{
public:
    SingleStreamFileSystemHandler(FileStream* stream, bool owns, MemLabelIdentifier label);
    ~SingleStreamFileSystemHandler() override;

    const char* GetName() const override { return "SingleStream"; }
    bool Open(FileSystemEntry& entry, int permission, int behaviour) override;
    bool Read(FileSystemEntry& e, uint64_t c, void* b, uint64_t* r) override { return FileStreamForwarding::Read(e, c, b, r); }
    bool ReadAt(FileSystemEntry& e, uint64_t p, uint64_t c, void* b, uint64_t* r) override { return FileStreamForwarding::ReadAt(e, p, c, b, r); }
    bool Write(FileSystemEntry& e, uint64_t c, const void* b, uint64_t* w) override { return FileStreamForwarding::Write(e, c, b, w); }
    bool WriteAt(FileSystemEntry& e, uint64_t p, uint64_t c, const void* b, uint64_t* w) override { return FileStreamForwarding::WriteAt(e, p, c, b, w); }
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& e, int64_t o, int origin) override { return FileStreamForwarding::Seek(e, o, origin); }
    uint64_t Position(FileSystemEntry& e) override { return FileStreamForwarding::Position(e); }
    bool SetLength(FileSystemEntry& e, uint64_t l) override { return FileStreamForwarding::SetLength(e, l); }
    uint64_t Size(FileSystemEntry& entry) override;
    bool Exists(FileSystemEntry&) override { return true; }
    void BindEntry(FileSystemEntry& entry) override;
    void ReleaseEntry(FileSystemEntry& entry) override;

private:
    FileStream* m_Stream;
    bool m_Owns;
    MemLabelIdentifier m_Label;
    std::atomic<int> m_BoundEntries;
};

// Binds `entry` to a new single-stream handler over a MemoryFileStream over a FlatMemoryBuffer of
// the given bytes; the entry can then be opened and read like a file.
void CreateMemoryEntry(FileSystemEntry& entry, MemLabelIdentifier label, int permission, void* data, uint64_t size, bool own);
