/*
 * Declares a file handler whose files live in one map from key to node, each node holding a block
 * buffer, a modification time and an open state. The map and one mutex are shared by all entries
 * served by the same handler. Canonicalizing, locking, copying and touching always fail here, so a
 * caller that needs a copy has to read and write the bytes itself.
 */
#pragma once
#include "Files/FileSystem/FileSystemHandler.h"
#include "Files/FileSystem/MemoryBuffer.h"
#include "Foundation/Threads/Mutex.h"
#include <map>

// Whole files kept in memory under a prefix ("mem:/"), named "Memory". Keys are the part after
// the prefix without leading separators and one trailing separator, in lower case; they are
// independent of one another (a file needs no directory node above it).
class MemoryFileSystem : public FileSystemHandler
{
public:
    // The values are separate bits, so the int in a node can hold both open modes at once: 1 | 2 =
    // 3.
    enum NodeState
    {
        kNodeOpenForRead = 1,
        kNodeOpenForWrite = 2,
        kNodeClosed = 8
    };
    struct MemoryFileNode
    {
        // The node has no destructor, so erasing its map element does not free this buffer.
        BlockMemoryBuffer* buffer; // null for a directory
        DateTime modificationTime;
        int state;
    };

    explicit MemoryFileSystem(const char* prefix);
    ~MemoryFileSystem() override;

    bool IsEmpty();
    MemoryFileNode* GetOrCreateNode(const char* path, bool directory);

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
    bool ClaimsPath(const char* path) override;
    void ToAbsolutePath(QorvaStr& out, const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* GetName() const override { return "Memory"; }
    bool GetParentPath(const char* path, QorvaStr& out) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsHidden(FileSystemEntry&) override { return false; }
    bool IsSymbolicLink(FileSystemEntry&) override { return false; }
    DateTime GetModificationTime(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool CreateFile(FileSystemEntry& entry) override;
    bool CreateDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool Canonicalize(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Lock(FileSystemEntry&, int) override { return false; }
    bool Copy(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Move(FileSystemEntry& from, FileSystemEntry& to) override;
    // False for every entry, even one whose file is present; Exists is the query that looks at the
    // entry.
    bool IsAvailable(FileSystemEntry&, bool) override { return false; }
    bool Enumerate(FileSystemEntry& entry, FileEntryInfoList& out, bool recursive, void* context, uint32_t filter) override;
    bool Touch(FileSystemEntry&) override { return false; }
    bool Exists(FileSystemEntry& entry) override;

    QorvaStr KeyOf(const char* path) const;

private:
    typedef std::map<QorvaStr, MemoryFileNode, std::less<QorvaStr>, stl_allocator<std::pair<const QorvaStr, MemoryFileNode>, kMemFile> > NodeMap;
    MemoryFileNode* FindNode(const QorvaStr& key);
    void RemoveNode(NodeMap::iterator it);

    QorvaStr m_Prefix;
    // A std::map does not move its elements: a pointer to a node stays valid while others are
    // added or removed, and dangles once its own element is erased.
    NodeMap m_Nodes;
    Mutex m_Lock;
};
