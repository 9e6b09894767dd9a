#pragma once
// The file-system handler layer: a path becomes a FileSystemEntry bound to the handler that serves
// it; every operation on the entry is a virtual call on that handler. An open file is a
// FileAccessor. Nothing here throws or logs: failures answer false or 0 and leave a code in the
// entry's error field.

#include "Foundation/Utilities/DateTime.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Strings/QorvaString.h"
#include <cstddef>
#include <cstdint>
#include <vector>

const size_t kFileSystemPathBuffer = 1040;
const size_t kFileSystemMaxPathLength = kFileSystemPathBuffer - 1;

enum FileSystemError
{
    kFileSystemErrorNone = 0,
    kFileSystemErrorNotFound = 2,
    kFileSystemErrorAccessDenied = 9,
    kFileSystemErrorDifferentDevice = 10,
    kFileSystemErrorFailed = 14,
    kFileSystemErrorNotSupported = 15
};

enum FilePermission
{
    kFilePermissionRead = 0,
    kFilePermissionWrite = 1,
    kFilePermissionReadWrite = 2,
    kFilePermissionAppend = 3
};

enum FileSeekOrigin
{
    kFileSeekBegin = 1,
    kFileSeekCurrent = 2,
    kFileSeekEnd = 3
};

enum FileLockMode
{
    kFileLockExclusive = 2,
    kFileUnlock = 8
};

enum FileFlags
{
    kFileFlagTemporary = 1,
    kFileFlagDontIndex = 2,
    kFileFlagHidden = 4,
    kFileFlagNoEffect = 8
};

enum FileEnumerateFilter
{
    kSkipHiddenFiles = 0x02,
    kSkipHiddenDirectories = 0x04,
    kSkipVisibleFiles = 0x08,
    kSkipVisibleDirectories = 0x10,
    kSkipDotCvsAndBackupNames = 0x20,
    kSkipTmpFiles = 0x40
};

class FileSystemHandler;
class FileAccessor;

struct FileSystemEntry
{
    char path[kFileSystemPathBuffer];
    FileSystemHandler* handler;
    FileSystemHandler* accessorHandler;
    void* handlerData;
    uint32_t error;

    FileSystemEntry();
    // Copies the path (cut to 1,039 characters, '\\' turned into '/'), lets the FileSystem pick the
    // handler from the path as given, and binds the entry to it.
    explicit FileSystemEntry(const char* path);
    FileSystemEntry(const FileSystemEntry& other);
    FileSystemEntry& operator=(const FileSystemEntry& other);
    ~FileSystemEntry();

    // Copies a path into the buffer, cut to fit and terminated. No separator conversion.
    void SetPath(const char* newPath);

    bool Exists();
    bool IsDirectory();
    bool IsDirectoryAndExists();
    bool IsLocked();
    bool CreateFile();
    bool CreateDirectory();
    bool SetFlags(uint32_t mask, uint32_t values);
    uint64_t Size();
    // Deletes through the handler; an emptied memory file system is unmounted afterwards.
    bool Delete(bool recursive);
    // Locks or unlocks (mode 8). With an accessor, the locked entry and its handle move into it.
    bool Lock(int mode, FileAccessor* accessor = NULL);
};

struct FileEntryInfo
{
    char path[kFileSystemPathBuffer];
    DateTime modificationTime;
    bool isDirectory;
    bool isSymbolicLink;
    bool isHidden;
};

typedef std::vector<FileEntryInfo, stl_allocator<FileEntryInfo, kMemDynamicArray> > FileEntryInfoList;

// Appends a record for a listed item, cutting the path to the buffer. Returns the record.
FileEntryInfo& AppendFileEntryInfo(FileEntryInfoList& list, const char* path);
// Whether the enumerate filter flags drop an item of this name and kind.
bool IsFilteredOut(const char* name, bool isDirectory, bool isHidden, uint32_t filter, bool tmpAnyCase = false);

struct FileEntryValue
{
    uint32_t words[4];
};

class FileSystemHandler
{
public:
    virtual ~FileSystemHandler();

    // Accessor operations.
    virtual bool Open(FileSystemEntry& entry, int permission, int behaviour);
    virtual bool Read(FileSystemEntry& entry, uint64_t count, void* buffer, uint64_t* bytesRead);
    virtual bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead);
    virtual bool Write(FileSystemEntry& entry, uint64_t count, const void* buffer, uint64_t* bytesWritten);
    virtual bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t count, const void* buffer, uint64_t* bytesWritten);
    virtual bool Close(FileSystemEntry& entry);
    virtual bool Seek(FileSystemEntry& entry, int64_t offset, int origin);
    virtual uint64_t Position(FileSystemEntry& entry);
    virtual bool SetLength(FileSystemEntry& entry, uint64_t length);
    virtual uint64_t Size(FileSystemEntry& entry);
    // Maps the open file's bytes as it is now for reading (false where the handler cannot); the
    // mapping is released by UnmapForReading and outlives a close. Reads of it go through
    // CallGuardingMappedRead: the file may be cut short while it is mapped.
    virtual bool MapForReading(FileSystemEntry& entry, const void** data, uint64_t* size);
    virtual void UnmapForReading(const void* data, uint64_t size);

    // Path operations.
    virtual bool ClaimsPath(const char* path);
    virtual void ToAbsolutePath(QorvaStr& out, const char* path);
    virtual bool IsAbsolutePath(const char* path);
    virtual void BindEntry(FileSystemEntry& entry);
    virtual void ReleaseEntry(FileSystemEntry& entry);
    virtual const char* GetName() const = 0;
    virtual bool GetParentPath(const char* path, QorvaStr& out);
    virtual const char* GetFileName(const char* path);
    virtual bool IsDirectory(FileSystemEntry& entry);
    virtual bool IsHidden(FileSystemEntry& entry);
    virtual bool IsSymbolicLink(FileSystemEntry& entry);
    virtual DateTime GetModificationTime(FileSystemEntry& entry);
    virtual bool IsLocked(FileSystemEntry& entry);
    virtual bool QueryEntryOption(FileSystemEntry& entry, int value);
    virtual bool SetFlags(FileSystemEntry& entry, uint32_t mask, uint32_t values);
    virtual bool CreateFile(FileSystemEntry& entry);
    virtual bool CreateDirectory(FileSystemEntry& entry);
    virtual bool Delete(FileSystemEntry& entry, bool recursive);
    virtual bool MoveToTrash(FileSystemEntry& entry);
    virtual bool Canonicalize(FileSystemEntry& entry, FileSystemEntry& out);
    virtual bool Lock(FileSystemEntry& entry, int mode);
    virtual bool Copy(FileSystemEntry& from, FileSystemEntry& to);
    virtual bool Move(FileSystemEntry& from, FileSystemEntry& to);
    virtual FileEntryValue QueryEntryValue(FileSystemEntry& entry);
    virtual bool IsAvailable(FileSystemEntry& entry, bool flag);
    virtual bool Enumerate(FileSystemEntry& entry, FileEntryInfoList& out, bool recursive, void* context, uint32_t filter);
    virtual bool Touch(FileSystemEntry& entry);
    virtual bool Exists(FileSystemEntry& entry);
};

// The part after the last '/' or '\\' of a path, or the whole path.
const char* GetFileNameAfterSeparator(const char* path);

// An open file: an entry of its own plus an open flag; reads and writes go to the entry's
// accessor handler.
class FileAccessor
{
public:
    FileAccessor();
    virtual ~FileAccessor();

    bool Open(const FileSystemEntry& entry, int permission, int behaviour = 0);
    bool Open(const char* path, int permission, int behaviour = 0);
    bool Read(uint64_t count, void* buffer, uint64_t* bytesRead);
    bool ReadAt(uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead);
    bool Write(uint64_t count, const void* buffer, uint64_t* bytesWritten = NULL);
    bool WriteAt(uint64_t position, uint64_t count, const void* buffer, uint64_t* bytesWritten = NULL);
    bool Seek(int64_t offset, int origin);
    uint64_t Position();
    bool SetLength(uint64_t length);
    uint64_t Size();
    bool MapForReading(const void** data, uint64_t* size);
    void UnmapForReading(const void* data, uint64_t size);
    bool Close();

    FileSystemEntry& GetEntry() { return m_Entry; }
    bool IsOpenFlagSet() const { return m_Open; }

private:
    friend struct FileSystemEntry;
    FileSystemEntry m_Entry;
    bool m_Open;

    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;
};
