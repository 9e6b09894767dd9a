/*
 * Declares a path index over mounted archives and the file object that an open produces from it.
 * The index stores plain pointers into the readers, while each open file takes a reference, so a
 * file can outlive the mounting of its archive. Calls on an open entry go to the file in its
 * handlerData; calls that only have a path search the index under the lock. Calls that would
 * change an archive fail.
 */
#pragma once
// The "Archive" handler: serves the nodes of mounted archives as read-only files under a prefix.
// The registry mounts the player data archive by path in front of the local disk; the archive
// redirect adds and removes the readers of asset bundles.

#include "Files/Archive/ArchiveStorageReader.h"
#include "Files/FileSystem/FileStream.h"
#include "Files/FileSystem/FileSystemHandler.h"
#include "Foundation/Threads/Mutex.h"
#include <map>
#include <string_view>
#include <unordered_map>

// Lets std::unordered_map use QorvaStr as a key. It hashes the characters and not the object, so
// equal strings get equal hashes, as the map requires.
struct ArchivePathHash
{
    size_t operator()(const QorvaStr& text) const noexcept { return std::hash<std::string_view>()(std::string_view(text.data(), text.size())); }
};

// One open file of a node, reading through the archive's shared reader.
class ArchiveNodeFile : public FileStream
{
public:
    // The node must belong to the reader's own list, since reads use its offset within that
    // reader.
    ArchiveNodeFile(ArchiveStorageReader* reader, const ArchiveNode* node);
    ~ArchiveNodeFile() override;

    bool IsOpen() override { return m_Reader != NULL; }
    bool Close() override;
    bool Read(uint64_t count, void* buffer, uint64_t* bytesRead) override;
    bool ReadAt(uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead) override;
    bool Write(uint64_t, const void*, uint64_t*) override { return false; }
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Seek(int64_t offset, int origin) override;
    uint64_t Position() override { return m_Position; }
    bool SetLength(uint64_t) override { return false; }
    uint64_t Size() override { return m_Node->size; }

private:
    // Holds one reference and one OpenFile until Close; null marks a closed file.
    ArchiveStorageReader* m_Reader;
    // Not owned; it lives in the reader's node list.
    const ArchiveNode* m_Node;
    // Counts from the start of the node, not of the archive. ReadAt changes it as well as Read and
    // Seek.
    uint64_t m_Position;
};

class ArchiveFileSystem : public FileSystemHandler
{
public:
    explicit ArchiveFileSystem(const char* prefix);
    ~ArchiveFileSystem() override;

    // Opens the archive file at `path` and mounts it; false when it is no archive or already
    // mounted.
    bool MountArchive(const char* path, const char* name);
    // Mounts a reader the caller keeps alive while it is mounted.
    bool AddArchive(ArchiveStorageReader* reader);
    // Also true for a reader that is not mounted. It releases no reference, and files already open
    // go on reading through their own.
    bool RemoveArchive(ArchiveStorageReader* reader);
    bool HasArchives();
    const QorvaStr& GetPrefix() const { return m_Prefix; }

    // Fails for anything but kFilePermissionRead and for paths without a node; behaviour is
    // ignored.
    bool Open(FileSystemEntry& entry, int permission, int behaviour) override;
    bool Read(FileSystemEntry& entry, uint64_t count, void* buffer, uint64_t* bytesRead) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead) override;
    // The count pointer may be null here; when given, it is set to 0 before the failure is
    // returned.
    bool Write(FileSystemEntry&, uint64_t, const void*, uint64_t* w) override { if (w) *w = 0; return false; }
    bool WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t* w) override { if (w) *w = 0; return false; }
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, int origin) override;
    uint64_t Position(FileSystemEntry& entry) override;
    bool SetLength(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t Size(FileSystemEntry& entry) override;
    bool ClaimsPath(const char* path) override;
    void ToAbsolutePath(QorvaStr& out, const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* GetName() const override { return "Archive"; }
    bool GetParentPath(const char* path, QorvaStr& out) override;
    const char* GetFileName(const char* path) override { return path; }
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsHidden(FileSystemEntry&) override { return false; }
    bool IsSymbolicLink(FileSystemEntry&) override { return false; }
    DateTime GetModificationTime(FileSystemEntry&) override { return DateTime(); }
    bool IsLocked(FileSystemEntry&) override { return false; }
    bool MoveToTrash(FileSystemEntry&) override { return false; }
    bool Canonicalize(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Lock(FileSystemEntry&, int) override { return false; }
    bool Copy(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool IsAvailable(FileSystemEntry&, bool) override { return false; }
    bool Enumerate(FileSystemEntry& entry, FileEntryInfoList& out, bool recursive, void* context, uint32_t filter) override;
    bool Touch(FileSystemEntry&) override { return false; }
    bool Exists(FileSystemEntry& entry) override;

private:
    // Both pointers belong to the reader, so the entry has to be erased before the reader is
    // destroyed.
    struct NodeTarget
    {
        ArchiveStorageReader* reader;
        const ArchiveNode* node;
    };
    // Must stay an ordered map: Enumerate walks the contents of a directory as one unbroken run of
    // keys.
    typedef std::map<QorvaStr, NodeTarget, std::less<QorvaStr>, stl_allocator<std::pair<const QorvaStr, NodeTarget>, kMemFile> > NodeMap;
    // Keyed by the path text as passed to MountArchive, so two spellings of one file count as two
    // archives.
    typedef std::unordered_map<QorvaStr, ArchiveStorageReader*, ArchivePathHash, std::equal_to<QorvaStr>, stl_allocator<std::pair<const QorvaStr, ArchiveStorageReader*>, kMemFile> > ArchiveMap;

    // Callers hold the lock.
    const NodeTarget* FindNode(const char* path);
    // Needs no lock, because it reads only m_Prefix, which is fixed after construction.
    QorvaStr NodeKey(const char* path) const;

    QorvaStr m_Prefix;
    // Readers from both MountArchive and AddArchive, with no reference held by this list.
    std::vector<ArchiveStorageReader*, stl_allocator<ArchiveStorageReader*, kMemDynamicArray> > m_Readers;
    // Holds the reference to each reader mounted by path until the destructor releases it.
    ArchiveMap m_ArchivesByPath;
    // Guards the two maps and the reader list. MountArchive holds it while calling AddArchive,
    // which takes it again, so it has to be a recursive mutex.
    Mutex m_Lock;
    // Keys are the reader's name followed directly by the node's path, without m_Prefix.
    NodeMap m_Nodes;
};
