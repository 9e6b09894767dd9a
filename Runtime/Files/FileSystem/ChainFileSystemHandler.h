/*
 * Declares a file system handler that combines several others behind the one interface. Handlers
 * are registered with AddHandler, and the order of those calls sets the precedence, so a fallback
 * goes in first and an override last. The handler list is the only state the class adds.
 */
#pragma once
#include "Files/FileSystem/FileSystemHandler.h"

// A handler that serves no files itself and asks the handlers it holds (not owned), always from
// the last to the first. The handler that opens an entry binds it, so reads go there afterwards.
class ChainFileSystemHandler : public FileSystemHandler
{
public:
    void AddHandler(FileSystemHandler* handler) { m_Handlers.push_back(handler); }
    size_t GetHandlerCount() const { return m_Handlers.size(); }

    bool Open(FileSystemEntry& entry, int permission, int behaviour) override;
    // The chain holds nothing open for itself, so there is nothing to release here.
    bool Close(FileSystemEntry&) override { return true; }
    uint64_t Size(FileSystemEntry& entry) override;
    bool ClaimsPath(const char* path) override;
    void ToAbsolutePath(QorvaStr& out, const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* GetName() const override { return "Chain"; }
    bool GetParentPath(const char* path, QorvaStr& out) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsHidden(FileSystemEntry& entry) override;
    bool IsSymbolicLink(FileSystemEntry& entry) override;
    DateTime GetModificationTime(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool QueryEntryOption(FileSystemEntry& entry, int value) override;
    bool SetFlags(FileSystemEntry& entry, uint32_t mask, uint32_t values) override;
    bool CreateFile(FileSystemEntry& entry) override;
    bool CreateDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool MoveToTrash(FileSystemEntry& entry) override;
    bool Canonicalize(FileSystemEntry& entry, FileSystemEntry& out) override;
    bool Lock(FileSystemEntry& entry, int mode) override;
    bool Copy(FileSystemEntry& from, FileSystemEntry& to) override;
    bool Move(FileSystemEntry& from, FileSystemEntry& to) override;
    FileEntryValue QueryEntryValue(FileSystemEntry& entry) override;
    bool IsAvailable(FileSystemEntry& entry, bool flag) override;
    bool Enumerate(FileSystemEntry& entry, FileEntryInfoList& out, bool recursive, void* context, uint32_t filter) override;
    bool Touch(FileSystemEntry&) override { return false; }
    bool Exists(FileSystemEntry& entry) override;

private:
    // Returns the last added handler whose Exists is true for the entry, or null, which callers
    // must check before use.
    FileSystemHandler* FirstExisting(FileSystemEntry& entry);
    // The chain does not delete these, so a handler must live for as long as the chain may call
    // it. The pointers must not be null, because the walks call through them directly.
    std::vector<FileSystemHandler*, stl_allocator<FileSystemHandler*, kMemFile> > m_Handlers;
};
