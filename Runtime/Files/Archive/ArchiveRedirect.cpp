/*
 * Serves paths under one prefix from a shared archive file system, after a table of redirects has
 * had first say. A single instance, made on demand, sits behind a file-level pointer, with one
 * mutex guarding both its creation and its destruction. MountReader and UnmountReader keep
 * m_Registered in step with the handler's place in the file system. Once mounted, the handler
 * stays there while an archive or a redirect remains.
 */
#include "Files/Archive/ArchiveRedirect.h"
#include "Files/FileSystem/FileSystem.h"
#include "Files/FileSystem/PathHelpers.h"
#include "Foundation/Startup/StartupTable.h"
#include <cstring>
#include <mutex>

namespace
{
ArchiveRedirect* gArchiveRedirect = NULL;
std::mutex gArchiveRedirectCreation;
}

ArchiveRedirect& GetArchiveRedirect()
{
    // The lock covers the pointer, not later use of the object: the returned reference is good
    // only until DestroyArchiveRedirect runs.
    std::lock_guard<std::mutex> guard(gArchiveRedirectCreation);
    if (!gArchiveRedirect)
        gArchiveRedirect = QORVA_NEW(ArchiveRedirect, kMemFile)("archive:/");
    return *gArchiveRedirect;
}

void DestroyArchiveRedirect()
{
    std::lock_guard<std::mutex> guard(gArchiveRedirectCreation);
    if (gArchiveRedirect)
    {
        QORVA_DELETE(gArchiveRedirect, kMemFile);
        // With the pointer cleared, a later GetArchiveRedirect makes a new instance.
        gArchiveRedirect = NULL;
    }
}

void StopArchiveRedirectEntry(void*) { DestroyArchiveRedirect(); }

namespace
{
// The redirect is made on first use; the start-up table's stop destroys it (unmounting it while the
// file system still exists).
StartupTableRegistration gArchiveRedirectEntry(NULL, StopArchiveRedirectEntry);
}  // namespace

ArchiveRedirect::ArchiveRedirect(const char* prefix)
    : m_ArchiveFileSystem(NULL), m_Prefix(prefix), m_Registered(false)
{
}

ArchiveRedirect::~ArchiveRedirect()
{
    // Unmounting comes before the archive file system is deleted, so that no path is routed to it
    // halfway through.
    if (m_Registered && IsFileSystemCreated())
        GetFileSystem().Unmount(this);
    if (m_ArchiveFileSystem)
        QORVA_DELETE(m_ArchiveFileSystem, kMemFile);
}

bool ArchiveRedirect::StartsWithPrefix(const char* path) const
{
    return strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

bool ArchiveRedirect::ClaimsPath(const char* path) { return StartsWithPrefix(path); }
bool ArchiveRedirect::IsAbsolutePath(const char* path) { return StartsWithPrefix(path); }

void ArchiveRedirect::ToAbsolutePath(QorvaStr& out, const char* path)
{
    out = StartsWithPrefix(path) ? QorvaStr(path) : FilePaths::AppendPathName(m_Prefix.c_str(), path);
}

bool ArchiveRedirect::AddRedirect(const char* key, const char* target)
{
    QorvaStr name(key);
    if (name.empty() || name == "<>")
        return false;
    // A second call with the same key replaces the target. Keys must not start with a slash,
    // because BindEntry strips leading slashes before the lookup.
    m_Redirects[name] = QorvaStr(target);
    return true;
}

void ArchiveRedirect::BindEntry(FileSystemEntry& entry)
{
    const char* key = entry.path;
    if (StartsWithPrefix(key))
        key += m_Prefix.size();
    while (*key == '/' || *key == '\\')
        ++key;
    if (!m_Redirects.empty())
    {
        auto it = m_Redirects.find(QorvaStr(key));
        if (it != m_Redirects.end())
        {
            // The new path is not looked up in the table again, so redirects do not chain.
            entry.SetPath(it->second.c_str());
            FileSystemHandler* target = GetFileSystem().FindHandler(entry.path);
            // A target under the prefix again would come straight back here.
            if (target == this)
                target = m_ArchiveFileSystem ? static_cast<FileSystemHandler*>(m_ArchiveFileSystem) : GetFileSystem().GetDefaultHandler();
            if (target)
                target->BindEntry(entry);
            return;
        }
    }
    if (m_ArchiveFileSystem)
        m_ArchiveFileSystem->BindEntry(entry);
    else
        GetFileSystem().GetDefaultHandler()->BindEntry(entry);
}

bool ArchiveRedirect::MountReader(ArchiveStorageReader* reader)
{
    if (!m_Registered)
    {
        GetFileSystem().Mount(this);
        m_Registered = true;
    }
    if (!m_ArchiveFileSystem)
        m_ArchiveFileSystem = QORVA_NEW(ArchiveFileSystem, kMemFile)(m_Prefix.c_str());
    bool added = m_ArchiveFileSystem->AddArchive(reader);
    // A refused first archive undoes the mount made above, unless redirects still need the
    // handler.
    if (!added && m_Redirects.empty() && !m_ArchiveFileSystem->HasArchives())
    {
        GetFileSystem().Unmount(this);
        m_Registered = false;
    }
    return added;
}

void ArchiveRedirect::UnmountReader(ArchiveStorageReader* reader)
{
    if (!m_ArchiveFileSystem)
        return;
    m_ArchiveFileSystem->RemoveArchive(reader);
    // The emptied archive file system is kept for the next MountReader; the destructor deletes it.
    if (m_Registered && m_Redirects.empty() && !m_ArchiveFileSystem->HasArchives())
    {
        GetFileSystem().Unmount(this);
        m_Registered = false;
    }
}
