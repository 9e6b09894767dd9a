#pragma once
// The one registry that picks the handler for a path: mounted handlers (last mounted first), then
// the default handler, which is the local disk or, once the player data archive is mounted, a
// Chain of [local disk, data archive].

#include "Files/FileSystem/FileSystemHandler.h"
#include <shared_mutex>

class LocalFileSystemHandler;
class MemoryFileSystem;
class ArchiveFileSystem;
class ChainFileSystemHandler;

class FileSystem
{
public:
    FileSystem();
    ~FileSystem();

    FileSystemHandler* FindHandler(const char* path);
    bool IsAbsolutePath(const char* path);
    QorvaStr ResolvePath(const char* path);
    bool Mount(FileSystemHandler* handler);
    bool Unmount(FileSystemHandler* handler);
    bool IsMounted(FileSystemHandler* handler);

    // Mounts the memory file system ("mem:/") when it is not mounted, and returns it.
    MemoryFileSystem* GetMemoryFileSystem();
    // Unmounts the memory file system when the handler is it and it holds nothing but its root.
    void UnmountMemoryFileSystemIfEmpty(FileSystemHandler* handler);

    bool DeletePath(const char* path, bool recursive);
    bool EnumeratePath(const char* path, FileEntryInfoList& out, bool recursive, uint32_t filter);

    QorvaStr GetCurrentDirectory();
    QorvaStr SetCurrentDirectory(const char* path);

    // Mounts the optional player data archive in front of the local disk under the given prefix.
    void MountDataArchive(const char* prefix, const char* archivePath);

    LocalFileSystemHandler* GetLocalHandler() { return m_LocalHandler; }
    FileSystemHandler* GetDefaultHandler() { return m_DefaultHandler; }
    ArchiveFileSystem* GetDataArchiveHandler() { return m_DataArchive; }

    QorvaStr GetApplicationPath();
    QorvaStr GetApplicationFolder();
    QorvaStr GetLastErrorText();

private:
    std::shared_mutex m_Lock; // shared for lookups, exclusive for mount and unmount
    LocalFileSystemHandler* m_LocalHandler;
    FileSystemHandler* m_DefaultHandler;
    ArchiveFileSystem* m_DataArchive;
    ChainFileSystemHandler* m_DataChain;
    MemoryFileSystem* m_MemoryFileSystem;
    std::vector<FileSystemHandler*, stl_allocator<FileSystemHandler*, kMemFile> > m_Mounted;

    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;
};

// The registry; created on first use (or by CreateFileSystem at core start-up).
FileSystem& GetFileSystem();
bool IsFileSystemCreated();
void CreateFileSystem();
void DestroyFileSystem();
