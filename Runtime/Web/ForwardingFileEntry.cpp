/*
 * Lets code that works with file-system entries use a plain file object. MakeForwardingFileEntry
 * puts a handler over the file object and binds the entry to it; Open then places the file pointer
 * in the entry's handlerData, and reads, writes and seeks find it there. The handler counts its
 * bound entries and deletes itself with the last release.
 */
#include "Web/ForwardingFileEntry.h"

#include "Files/FileSystem/FileStream.h"
#include "Files/FileSystem/MemoryFileStream.h"

#include <atomic>

namespace
{
class ForwardingFileSystemHandler : public FileSystemHandler
{
public:
    ForwardingFileSystemHandler(FileStream* file, MemLabelIdentifier label, bool owns)
        : m_File(file), m_Label(label), m_Owns(owns), m_BoundEntries(0)
    {
    }
    // The file is still here only if no Close destroyed it, since Close clears m_File after
    // deleting. That keeps an entry that was bound but not closed from leaking an owned file.
    ~ForwardingFileSystemHandler() override
    {
        if (m_Owns && m_File != nullptr)
            QORVA_DELETE(m_File, m_Label);
    }

    const char* GetName() const override { return "Forwarding"; }
    bool Open(FileSystemEntry& entry, int, int) override
    {
        entry.handlerData = m_File;
        entry.error = kFileSystemErrorNone;
        return m_File != nullptr;
    }
    bool Read(FileSystemEntry& e, uint64_t c, void* b, uint64_t* r) override { return FileStreamForwarding::Read(e, c, b, r); }
    bool ReadAt(FileSystemEntry& e, uint64_t p, uint64_t c, void* b, uint64_t* r) override { return FileStreamForwarding::ReadAt(e, p, c, b, r); }
    bool Write(FileSystemEntry& e, uint64_t c, const void* b, uint64_t* w) override { return FileStreamForwarding::Write(e, c, b, w); }
    bool WriteAt(FileSystemEntry& e, uint64_t p, uint64_t c, const void* b, uint64_t* w) override { return FileStreamForwarding::WriteAt(e, p, c, b, w); }
    bool Seek(FileSystemEntry& e, int64_t o, int origin) override { return FileStreamForwarding::Seek(e, o, origin); }
    uint64_t Position(FileSystemEntry& e) override { return FileStreamForwarding::Position(e); }
    bool SetLength(FileSystemEntry& e, uint64_t l) override { return FileStreamForwarding::SetLength(e, l); }
    uint64_t Size(FileSystemEntry& entry) override
    {
        // handlerData is null before Open and after Close, so the size is 0 then.
        FileStream* file = static_cast<FileStream*>(entry.handlerData);
        return file != nullptr ? file->Size() : 0;
    }
    bool Exists(FileSystemEntry&) override { return m_File != nullptr; }

    // An owned file object is closed and destroyed with the first close; one that is not owned
    // stays open and alive for its owner.
    bool Close(FileSystemEntry& entry) override
    {
        FileStream* file = static_cast<FileStream*>(entry.handlerData);
        entry.handlerData = nullptr;
        entry.error = kFileSystemErrorNone;
        // The comparison with m_File stops a second delete: once one entry has closed the owned
        // file, m_File is null, and another entry still holding the old pointer just returns true.
        if (!m_Owns || file == nullptr || file != m_File)
            return true;
        const bool closed = file->Close();
        QORVA_DELETE(file, m_Label);
        m_File = nullptr;
        return closed;
    }

    void BindEntry(FileSystemEntry& entry) override
    {
        m_BoundEntries.fetch_add(1);
        FileSystemHandler::BindEntry(entry);
    }
    void ReleaseEntry(FileSystemEntry&) override
    {
        if (m_BoundEntries.fetch_sub(1) == 1)
        {
            // The label is copied out first because m_Label is part of the object being deleted.
            MemLabelIdentifier label = m_Label;
            ForwardingFileSystemHandler* self = this;
            QORVA_DELETE(self, label);
        }
    }

private:
    FileStream* m_File;
    MemLabelIdentifier m_Label;
    bool m_Owns;
    std::atomic<int> m_BoundEntries;
};
} // namespace

void MakeForwardingFileEntry(FileSystemEntry& entry, MemLabelIdentifier label, FileStream* file, bool owns)
{
    ForwardingFileSystemHandler* handler = QORVA_NEW(ForwardingFileSystemHandler, label)(file, label, owns);
    // The old handler is remembered before binding and released last, as its release may delete
    // it.
    FileSystemHandler* previous = entry.handler;
    entry.SetPath("");
    entry.handlerData = nullptr;
    entry.error = kFileSystemErrorNone;
    handler->BindEntry(entry);
    if (previous != nullptr)
        previous->ReleaseEntry(entry);
}
