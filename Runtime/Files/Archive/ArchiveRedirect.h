#pragma once
// The "ArchiveRedirect" handler: every path under "archive:/" reaches the files of the loaded
// asset-bundle archives, mounted into one archive file system; single paths can be redirected to
// other paths through a table. It mounts itself in the FileSystem with the first archive and
// leaves with the last one.

#include "Files/Archive/ArchiveFileSystem.h"
#include "Files/FileSystem/FileSystemHandler.h"
#include <unordered_map>

class ArchiveRedirect : public FileSystemHandler
{
public:
    explicit ArchiveRedirect(const char* prefix);
    ~ArchiveRedirect() override;

    bool MountReader(ArchiveStorageReader* reader);
    void UnmountReader(ArchiveStorageReader* reader);
    // Makes the key (a path under the prefix, without it) open `target` instead. The empty key
    // and "<>" are reserved and refused.
    bool AddRedirect(const char* key, const char* target);
    bool IsRegistered() const { return m_Registered; }
    ArchiveFileSystem* GetArchiveFileSystem() { return m_ArchiveFileSystem; }

    bool ClaimsPath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void ToAbsolutePath(QorvaStr& out, const char* path) override;
    void BindEntry(FileSystemEntry& entry) override;
    const char* GetName() const override { return "ArchiveRedirect"; }
    bool Close(FileSystemEntry&) override { return false; }
    const char* GetFileName(const char*) override { return NULL; }

private:
    bool StartsWithPrefix(const char* path) const;

    std::unordered_map<QorvaStr, QorvaStr, ArchivePathHash, std::equal_to<QorvaStr>, stl_allocator<std::pair<const QorvaStr, QorvaStr>, kMemFile> > m_Redirects;
    ArchiveFileSystem* m_ArchiveFileSystem;
    QorvaStr m_Prefix;
    bool m_Registered;
};

// The one redirect, created with the prefix "archive:/" on first use.
ArchiveRedirect& GetArchiveRedirect();
void DestroyArchiveRedirect();
// The start-up table's stop entry for the redirect (it has no start: the redirect is made on demand).
void StopArchiveRedirectEntry(void*);
