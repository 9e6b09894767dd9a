#pragma once
#include "Files/FileSystem/FileSystemHandler.h"

// The local-disk handler ("Local"). It claims every path and keeps no per-file state: the open
// file lives in the entry's handler data. The platform operations after the shared interface
// (application path and folder, last native error) are reached through the FileSystem.
class LocalFileSystemHandler : public FileSystemHandler
{
public:
    const char* GetName() const override { return "Local"; }
    bool ClaimsPath(const char*) override { return true; }
    bool IsAvailable(FileSystemEntry& entry, bool flag) override { return flag ? false : Exists(entry); }
    void ToAbsolutePath(QorvaStr& out, const char* path) override;

    virtual QorvaStr GetApplicationPath() = 0;
    virtual QorvaStr GetApplicationFolder() = 0;
    virtual QorvaStr GetLastErrorText() = 0;
    virtual int GetLastNativeError() = 0;
    // Stores 0 after a success, else the thread's last native error, and returns it.
    virtual int UpdateLastNativeError(bool succeeded) = 0;
};

// The local handler on POSIX. Where the engine's rules are Windows rules, they are kept in their
// effect: opens for writing are exclusive and opens for reading shared (advisory flock locks that
// every opener of this handler takes), a name that starts with '.' is hidden, and native errors
// map onto the same entry codes.
class PosixLocalFileSystem : public LocalFileSystemHandler
{
public:
    PosixLocalFileSystem();
    ~PosixLocalFileSystem() override;

    bool Open(FileSystemEntry& entry, int permission, int behaviour) override;
    bool Read(FileSystemEntry& entry, uint64_t count, void* buffer, uint64_t* bytesRead) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead) override;
    bool Write(FileSystemEntry& entry, uint64_t count, const void* buffer, uint64_t* bytesWritten) override;
    bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t count, const void* buffer, uint64_t* bytesWritten) override;
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, int origin) override;
    uint64_t Position(FileSystemEntry& entry) override;
    bool SetLength(FileSystemEntry& entry, uint64_t length) override;
    uint64_t Size(FileSystemEntry& entry) override;
    bool MapForReading(FileSystemEntry& entry, const void** data, uint64_t* size) override;
    void UnmapForReading(const void* data, uint64_t size) override;

    bool IsAbsolutePath(const char* path) override;
    bool GetParentPath(const char* path, QorvaStr& out) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsHidden(FileSystemEntry& entry) override;
    bool IsSymbolicLink(FileSystemEntry& entry) override;
    DateTime GetModificationTime(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool SetFlags(FileSystemEntry& entry, uint32_t mask, uint32_t values) override;
    bool CreateFile(FileSystemEntry& entry) override;
    bool CreateDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool MoveToTrash(FileSystemEntry& entry) override;
    bool Canonicalize(FileSystemEntry& entry, FileSystemEntry& out) override;
    bool Lock(FileSystemEntry& entry, int mode) override;
    bool Copy(FileSystemEntry& from, FileSystemEntry& to) override;
    bool Move(FileSystemEntry& from, FileSystemEntry& to) override;
    bool Enumerate(FileSystemEntry& entry, FileEntryInfoList& out, bool recursive, void* context, uint32_t filter) override;
    bool Touch(FileSystemEntry& entry) override;
    bool Exists(FileSystemEntry& entry) override;

    QorvaStr GetApplicationPath() override;
    QorvaStr GetApplicationFolder() override;
    QorvaStr GetLastErrorText() override;
    int GetLastNativeError() override;
    int UpdateLastNativeError(bool succeeded) override;

    // The entry error code for a native (errno) error.
    static uint32_t ErrorCodeFromNative(int nativeError);

private:
    bool OpenDescriptor(FileSystemEntry& entry, int permission, bool truncate);
    bool EnumerateFolder(const char* folder, FileEntryInfoList& out, bool recursive, void* context, uint32_t filter);
    QorvaStr m_ApplicationPath;
};
