/*
 * Implements a file object that pairs a heap copy of an entry with an accessor, and free functions
 * that do one job on a path. Open creates both objects and Close deletes both, so between calls
 * they are either both set or both null. Reads and writes go to the accessor, while File keeps a
 * position of its own from the byte counts that come back.
 */
#include "Files/FileSystem/File.h"
#include "Files/FileSystem/FileSystem.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Threads/Thread.h"

namespace
{
const int kOpenAttempts = 5;
const double kOpenRetryPause = 0.2;
const uint64_t kMaxStringFileSize = 2147483646;
}

File::File() : m_Entry(NULL), m_Accessor(NULL), m_Position(0), m_Reserved(0) {}

File::~File()
{
    Close();
}

bool File::Open(const char* path, int permission, int flags)
{
    FileSystemEntry entry(path);
    return Open(entry, permission, flags);
}

bool File::Open(const FileSystemEntry& entry, int permission, int flags)
{
    // Releases the previous entry and accessor before the pointers are overwritten, so a File can
    // be opened again without an explicit Close.
    Close();
    m_Position = 0;
    m_Entry = QORVA_NEW(FileSystemEntry, kMemResource)(entry);
    m_Accessor = QORVA_NEW(FileAccessor, kMemResource)();
    int attempts = (flags & kFileOpenRetry) ? kOpenAttempts : 1;
    // With kFileOpenRetry there is a pause before each attempt but the first, so a file that stays
    // unavailable blocks the thread for 4 x 0.2 = 0.8 s plus the attempts themselves.
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (attempt > 0)
            Thread::Sleep(kOpenRetryPause);
        if (m_Accessor->Open(*m_Entry, permission, 0))
            return true;
    }
    Close();
    return false;
}

uint64_t File::Read(void* buffer, uint64_t size)
{
    if (!IsOpen())
        return 0;
    uint64_t count = 0;
    // The accessor's result is not passed on: a return of 0 can mean end of file or an error.
    m_Accessor->Read(size, buffer, &count);
    m_Position += count;
    return count;
}

uint64_t File::ReadAt(uint64_t position, void* buffer, uint64_t size)
{
    if (!IsOpen())
        return 0;
    uint64_t count = 0;
    m_Accessor->ReadAt(position, size, buffer, &count);
    // The position moves to the end of what was read: ReadAt(100, buffer, 20) that gets 8 bytes
    // leaves 108.
    m_Position = position + count;
    return count;
}

bool File::Write(const void* buffer, uint64_t size)
{
    if (!IsOpen())
        return false;
    uint64_t count = 0;
    bool ok = m_Accessor->Write(size, buffer, &count);
    m_Position += count;
    // A partial write still advances the position but returns false.
    return ok && count == size;
}

uint64_t File::GetFileLength()
{
    return m_Entry ? m_Accessor->Size() : 0;
}

bool File::Lock(int mode)
{
    return m_Entry && m_Entry->Lock(mode, NULL);
}

bool File::Close()
{
    bool ok = true;
    if (m_Accessor)
    {
        // Closed while m_Entry still exists, since the error message takes its path from there.
        // With nothing open the method returns true, so the destructor and Open can call it in
        // either state.
        ok = m_Accessor->Close();
        if (!ok)
            ErrorString(QorvaStr("Closing file ") + (m_Entry ? m_Entry->path : ""));
    }
    if (m_Entry)
    {
        QORVA_DELETE(m_Entry, kMemResource);
        m_Entry = NULL;
    }
    if (m_Accessor)
    {
        QORVA_DELETE(m_Accessor, kMemResource);
        m_Accessor = NULL;
    }
    m_Reserved = 0;
    return ok;
}

// ---- One-call utilities ---------------------------------------------------------------------

QorvaStr ResolvePath(const char* path)
{
    return GetFileSystem().ResolvePath(path);
}

bool IsAbsoluteFilePath(const char* path)
{
    return GetFileSystem().IsAbsolutePath(path);
}

bool IsFileCreated(const char* path)
{
    FileSystemEntry entry(ResolvePath(path).c_str());
    return entry.Exists() && !entry.IsDirectory();
}

bool IsDirectoryCreated(const char* path)
{
    FileSystemEntry entry(ResolvePath(path).c_str());
    return entry.IsDirectoryAndExists();
}

uint64_t GetFileLength(const char* path)
{
    FileSystemEntry entry(path);
    return entry.Size();
}

bool SetFileFlags(const char* path, uint32_t mask, uint32_t values)
{
    FileSystemEntry entry(path);
    return entry.SetFlags(mask, values);
}

bool IsFileOrDirectoryExisting(const char* path)
{
    FileSystemEntry entry(path);
    return entry.Exists();
}

bool IsFileLocked(const char* path)
{
    FileSystemEntry entry(path);
    return entry.IsLocked();
}

bool DeleteFileOrDirectory(const char* path)
{
    return GetFileSystem().DeletePath(path, true);
}

bool CreateDirectoryAtPath(const char* path)
{
    QorvaStr resolved = ResolvePath(path);
    FileSystemEntry entry(resolved.c_str());
    // A directory that already exists counts as success, while a file at that path gives false
    // without a log line.
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateDirectory())
        return true;
    printf_console("CreateDirectory '%s' failed: %s\n", resolved.c_str(), GetFileSystem().GetLastErrorText().c_str());
    return false;
}

bool ReadFromFile(const char* path, void* buffer, uint64_t position, uint64_t size)
{
    FileAccessor accessor;
    if (!accessor.Open(path, kFilePermissionRead))
        return false;
    uint64_t count = 0;
    accessor.ReadAt(position, size, buffer, &count);
    accessor.Close();
    // True means that at least one byte arrived, not that the buffer was filled.
    return count > 0;
}

bool WriteBytesToFile(const void* buffer, uint64_t size, const char* path)
{
    FileAccessor accessor;
    if (!accessor.Open(path, kFilePermissionWrite))
        return false;
    uint64_t count = 0;
    bool ok = accessor.Write(size, buffer, &count);
    // Closed before the result is judged, since a write error may surface only at this point.
    bool closed = accessor.Close();
    return ok && count == size && closed;
}

bool ReadStringFromFile(QorvaStr* out, const char* path)
{
    FileSystemEntry entry(path);
    uint64_t size = entry.Size();
    FileAccessor accessor;
    if (!accessor.Open(entry, kFilePermissionRead) || size > kMaxStringFileSize)
        return false;
    // The string is sized first and then filled in place. A failed open or a size above the limit
    // leaves *out untouched, whereas a short read clears it.
    out->assign(static_cast<size_t>(size), '\0');
    if (size == 0)
        return true;
    uint64_t count = 0;
    bool ok = accessor.Read(size, &(*out)[0], &count);
    accessor.Close();
    if (ok && count == size)
        return true;
    out->clear();
    return false;
}

bool GetDirectoryContents(const char* path, uint32_t filter, PathSet& out)
{
    FileEntryInfoList items;
    GetFileSystem().EnumeratePath(path, items, false, filter);
    // Paths are added to what out already holds, and the set keeps one copy of a path that is
    // listed twice.
    for (const FileEntryInfo& item : items)
        out.insert(QorvaStr(item.path));
    return true;
}
