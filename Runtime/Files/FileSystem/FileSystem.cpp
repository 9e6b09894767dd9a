/*
 * Creates and tears down one process-wide registry and routes path requests to file handlers.
 * Creation and destruction share a mutex, while users fetch the pointer from an atomic. Creation
 * also gives the asynchronous reader callbacks built on File objects; destruction withdraws them
 * and waits for open files to close before the registry goes. Lookups scan the mounted list under
 * a shared lock and fall back to the default handler, which MountDataArchive replaces with a
 * chain.
 */
#include "Files/FileSystem/FileSystem.h"
#include "Files/Archive/ArchiveFileSystem.h"
#include "Files/FileSystem/ChainFileSystemHandler.h"
#include "Files/FileSystem/LocalFileSystemHandler.h"
#include "Files/FileSystem/MemoryFileSystem.h"
#include "Foundation/AsyncIO/AsyncReadManager.h"
#include "Files/FileSystem/File.h"
#include "Foundation/Log/Log.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace
{
// The release store after construction pairs with the acquire loads, so a thread that sees the
// pointer also sees a fully built registry.
std::atomic<FileSystem*> gFileSystem(NULL);
std::mutex gFileSystemCreation;

// Process-wide current directory, written at start-up and shutdown only.
char gCurrentDirectory[kFileSystemPathBuffer] = { 0 };
}

FileSystem& GetFileSystem()
{
    FileSystem* fileSystem = gFileSystem.load(std::memory_order_acquire);
    // Several threads may find null here at once; CreateFileSystem tests again under its mutex, so
    // the late ones pick up the first one's registry. A call after DestroyFileSystem builds a new
    // one, which IsFileSystemCreated does not.
    if (fileSystem == NULL)
    {
        CreateFileSystem();
        fileSystem = gFileSystem.load(std::memory_order_acquire);
    }
    return *fileSystem;
}

bool IsFileSystemCreated()
{
    return gFileSystem.load(std::memory_order_acquire) != NULL;
}

namespace
{
// The asynchronous read thread reaches files through the engine's file system, so that resource
// files inside mounted archives are read like loose ones.
void* FileSystemAsyncOpen(const char* path)
{
    // The heap object's pointer is the handle that the reader passes back, so it must live until
    // FileSystemAsyncClose deletes it.
    File* file = QORVA_NEW(File, kMemFile)();
    if (!file->Open(path, kFilePermissionRead))
    {
        QORVA_DELETE(file, kMemFile);
        return NULL;
    }
    return file;
}

uint64_t FileSystemAsyncRead(void* file, uint64_t offset, void* buffer, uint64_t size)
{
    uint64_t done = 0;
    // A short read is continued, not returned: for 100 bytes of which 60 arrive first, the next
    // call asks for 40 at offset + 60. Zero bytes ends the loop, so an answer below size means the
    // end or a failure.
    while (done < size)
    {
        const uint64_t n = static_cast<File*>(file)->ReadAt(offset + done, static_cast<char*>(buffer) + done, size - done);
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

void FileSystemAsyncClose(void* file)
{
    File* open = static_cast<File*>(file);
    open->Close();
    QORVA_DELETE(open, kMemFile);
}

const AsyncReadFileAccess kFileSystemAsyncAccess = {FileSystemAsyncOpen, FileSystemAsyncRead, FileSystemAsyncClose};
}  // namespace

void CreateFileSystem()
{
    // The mutex is not recursive and the pointer stays null during construction, so nothing run by
    // the FileSystem constructor may call GetFileSystem: it would come back here and lock again.
    std::lock_guard<std::mutex> guard(gFileSystemCreation);
    if (gFileSystem.load(std::memory_order_acquire) == NULL)
    {
        gFileSystem.store(QORVA_NEW(FileSystem, kMemFile)(), std::memory_order_release);
        SetAsyncReadFileAccess(&kFileSystemAsyncAccess);
    }
}

void DestroyFileSystem()
{
    std::lock_guard<std::mutex> guard(gFileSystemCreation);
    if (gFileSystem.load(std::memory_order_acquire) != NULL)
    {
        // The read thread closes what it opened through the file system while that still exists.
        SetAsyncReadFileAccess(NULL);
        if (AsyncReadManagerExists())
        {
            // The command lives on this stack frame and the registry is deleted below, so the
            // request must have completed before this block is left.
            AsyncReadCommand closeAll;
            closeAll.kind = AsyncReadCommand::kCloseAllFiles;
            AsyncReadManager::Request(closeAll);
            closeAll.WaitForCompletion();
        }
    }
    FileSystem* fileSystem = gFileSystem.exchange(NULL);
    if (fileSystem)
        QORVA_DELETE(fileSystem, kMemFile);
}

FileSystem::FileSystem()
    : m_DataArchive(NULL), m_DataChain(NULL)
{
    m_LocalHandler = QORVA_NEW(PosixLocalFileSystem, kMemFile)();
    m_DefaultHandler = m_LocalHandler;
    m_MemoryFileSystem = QORVA_NEW(MemoryFileSystem, kMemFile)("mem:/");
}

// The archive and the local handler are deleted here although the chain was given both, so the
// chain must not own what is added to it. Handlers still in m_Mounted are left to their owners.
FileSystem::~FileSystem()
{
    QORVA_DELETE(m_MemoryFileSystem, kMemFile);
    if (m_DataArchive)
        QORVA_DELETE(m_DataArchive, kMemFile);
    if (m_DataChain)
        QORVA_DELETE(m_DataChain, kMemFile);
    QORVA_DELETE(m_LocalHandler, kMemFile);
}

FileSystemHandler* FileSystem::FindHandler(const char* path)
{
    {
        std::shared_lock<std::shared_mutex> lock(m_Lock);
        // Testing before decrementing lets the unsigned index stop cleanly: two handlers are
        // visited as 1, then 0, and an empty list is not indexed at all.
        for (size_t i = m_Mounted.size(); i-- > 0;)
            if (m_Mounted[i]->ClaimsPath(path))
                return m_Mounted[i];
    }
    return m_DefaultHandler;
}

bool FileSystem::IsAbsolutePath(const char* path)
{
    {
        std::shared_lock<std::shared_mutex> lock(m_Lock);
        for (FileSystemHandler* handler : m_Mounted)
            if (handler->IsAbsolutePath(path))
                return true;
    }
    return m_LocalHandler->IsAbsolutePath(path);
}

QorvaStr FileSystem::ResolvePath(const char* path)
{
    {
        std::shared_lock<std::shared_mutex> lock(m_Lock);
        // A path that a mounted handler recognises is returned unchanged, otherwise a prefix such
        // as mem:/ would be joined to the current directory like a relative local path.
        for (FileSystemHandler* handler : m_Mounted)
            if (handler->IsAbsolutePath(path))
                return QorvaStr(path);
    }
    QorvaStr result;
    m_LocalHandler->ToAbsolutePath(result, path);
    return result;
}

bool FileSystem::Mount(FileSystemHandler* handler)
{
    if (handler == NULL)
        return false;
    std::unique_lock<std::shared_mutex> lock(m_Lock);
    if (std::find(m_Mounted.begin(), m_Mounted.end(), handler) != m_Mounted.end())
        return false;
    m_Mounted.push_back(handler);
    return true;
}

bool FileSystem::Unmount(FileSystemHandler* handler)
{
    std::unique_lock<std::shared_mutex> lock(m_Lock);
    auto it = std::find(m_Mounted.begin(), m_Mounted.end(), handler);
    if (it == m_Mounted.end())
        return false;
    // Erasing keeps the order of the remaining handlers, and with it their precedence in
    // FindHandler. The handler itself is not deleted.
    m_Mounted.erase(it);
    return true;
}

bool FileSystem::IsMounted(FileSystemHandler* handler)
{
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    return std::find(m_Mounted.begin(), m_Mounted.end(), handler) != m_Mounted.end();
}

MemoryFileSystem* FileSystem::GetMemoryFileSystem()
{
    Mount(m_MemoryFileSystem); // a repeated mount is refused harmlessly
    return m_MemoryFileSystem;
}

void FileSystem::UnmountMemoryFileSystemIfEmpty(FileSystemHandler* handler)
{
    if (handler == m_MemoryFileSystem && m_MemoryFileSystem->IsEmpty())
        Unmount(m_MemoryFileSystem);
}

bool FileSystem::DeletePath(const char* path, bool recursive)
{
    FileSystemEntry entry(path);
    return entry.Delete(recursive);
}

bool FileSystem::EnumeratePath(const char* path, FileEntryInfoList& out, bool recursive, uint32_t filter)
{
    FileSystemHandler* handler = FindHandler(path);
    FileSystemEntry entry;
    entry.SetPath(path);
    handler->BindEntry(entry);
    uint64_t context = 0;
    // The call goes through entry.handler and not the handler found above, because the virtual
    // BindEntry decides what the entry finally points to.
    bool ok = entry.handler && entry.handler->Enumerate(entry, out, recursive, &context, filter);
    return ok;
}

QorvaStr FileSystem::GetCurrentDirectory()
{
    return QorvaStr(gCurrentDirectory);
}

QorvaStr FileSystem::SetCurrentDirectory(const char* path)
{
    QorvaStr previous(gCurrentDirectory);
    size_t length = strlen(path);
    if (length > kFileSystemMaxPathLength)
        length = kFileSystemMaxPathLength;
    memcpy(gCurrentDirectory, path, length);
    gCurrentDirectory[length] = 0;
    return previous;
}

QorvaStr FileSystem::GetApplicationPath() { return m_LocalHandler->GetApplicationPath(); }
QorvaStr FileSystem::GetApplicationFolder() { return m_LocalHandler->GetApplicationFolder(); }
QorvaStr FileSystem::GetLastErrorText() { return m_LocalHandler->GetLastErrorText(); }

void FileSystem::MountDataArchive(const char* prefix, const char* archivePath)
{
    FileSystemEntry entry(archivePath);
    if (!entry.Exists())
        return; // the data archive is optional
    if (m_DataArchive)
    {
        printf_console("Player data archive is already mounted!\n");
        return;
    }
    ArchiveFileSystem* archive = QORVA_NEW(ArchiveFileSystem, kMemFile)(prefix);
    if (!archive->MountArchive(archivePath, ""))
    {
        printf_console("Failed to install Player data archive: %s!\n", archivePath);
        QORVA_DELETE(archive, kMemFile);
        return;
    }
    ChainFileSystemHandler* chain = QORVA_NEW(ChainFileSystemHandler, kMemFile)();
    // Members change only after the archive has mounted, so a failure above leaves the local disk
    // as default. The local handler is added first and the archive second.
    chain->AddHandler(m_LocalHandler);
    chain->AddHandler(archive);
    m_DataArchive = archive;
    m_DataChain = chain;
    m_DefaultHandler = chain;
}
