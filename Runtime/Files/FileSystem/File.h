#pragma once
// The small file object most engine code uses, and one-call utilities on paths. Everything goes
// through entries and accessors, so local files, archives, memory files and redirected paths all
// behave alike.

#include "Files/FileSystem/FileSystemHandler.h"
#include <set>

enum FileOpenFlags
{
    kFileOpenRetry = 0x02 // up to 5 attempts, 0.2 s apart
};

class File
{
public:
    File();
    ~File();

    bool Open(const char* path, int permission, int flags = 0);
    bool Open(const FileSystemEntry& entry, int permission, int flags = 0);
    uint64_t Read(void* buffer, uint64_t size);
    uint64_t ReadAt(uint64_t position, void* buffer, uint64_t size);
    bool Write(const void* buffer, uint64_t size);
    uint64_t GetFileLength();
    bool IsOpen() const { return m_Entry != NULL && m_Accessor != NULL; }
    bool Lock(int mode);
    bool Close();
    uint64_t GetPosition() const { return m_Position; }

private:
    FileSystemEntry* m_Entry;
    FileAccessor* m_Accessor;
    uint64_t m_Position;
    QorvaStr m_Name;
    uint64_t m_Reserved;

    File(const File&) = delete;
    File& operator=(const File&) = delete;
};

typedef std::set<QorvaStr, std::less<QorvaStr>, stl_allocator<QorvaStr, kMemFile> > PathSet;

bool IsFileCreated(const char* path);
bool IsDirectoryCreated(const char* path);
bool IsAbsoluteFilePath(const char* path);
QorvaStr ResolvePath(const char* path);
uint64_t GetFileLength(const char* path);
bool SetFileFlags(const char* path, uint32_t mask, uint32_t values);
bool IsFileOrDirectoryExisting(const char* path);
bool IsFileLocked(const char* path);
bool DeleteFileOrDirectory(const char* path);
bool CreateDirectoryAtPath(const char* path);
bool ReadFromFile(const char* path, void* buffer, uint64_t position, uint64_t size);
bool WriteBytesToFile(const void* buffer, uint64_t size, const char* path);
bool ReadStringFromFile(QorvaStr* out, const char* path);
bool GetDirectoryContents(const char* path, uint32_t filter, PathSet& out);
