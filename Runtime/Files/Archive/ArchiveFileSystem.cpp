/*
 * Turns paths into nodes of mounted archives and serves those nodes as read-only files. Mounting
 * puts each node of a reader into one ordered map under the reader's name plus the node's path,
 * and path queries look there under the lock. Open turns such a lookup into an ArchiveNodeFile
 * kept in the entry's handlerData; reads and seeks then go through that file without the map. An
 * open file holds its own reference on the reader and keeps the archive file open until it is
 * closed.
 */
#include "Files/Archive/ArchiveFileSystem.h"
#include "Files/FileSystem/MemoryFileStream.h"
#include "Files/FileSystem/PathHelpers.h"
#include <algorithm>
#include <cstring>

typedef Mutex::AutoLock MutexGuard;

// ---- ArchiveNodeFile ------------------------------------------------------------------------

ArchiveNodeFile::ArchiveNodeFile(ArchiveStorageReader* reader, const ArchiveNode* node)
    : m_Reader(reader), m_Node(node), m_Position(0)
{
    // The reference keeps the reader alive, and with it the node list m_Node points into, even if
    // the archive is unmounted meanwhile.
    m_Reader->AddReference();
    // Starts even when the archive file cannot be opened again; its reads then fail.
    m_Reader->OpenFile();
}

ArchiveNodeFile::~ArchiveNodeFile()
{
    Close();
}

bool ArchiveNodeFile::Close()
{
    if (m_Reader)
    {
        // CloseFile pairs with the OpenFile of the constructor and has to come before Release,
        // which may destroy the reader. Clearing m_Reader makes a second Close, such as the
        // destructor's after an explicit one, do nothing.
        m_Reader->CloseFile();
        m_Reader->Release();
        m_Reader = NULL;
    }
    return true;
}

bool ArchiveNodeFile::ReadAt(uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    // A position equal to the size is accepted and asks for 0 bytes. Refusing larger ones also
    // keeps the subtraction below from wrapping.
    if (!m_Reader || position > m_Node->size)
        return false;
    // The count is cut at the node's end so that a read never runs into the bytes behind it: size
    // 100, position 90 and count 50 ask for 10 bytes.
    uint64_t want = std::min(count, m_Node->size - position);
    uint64_t got = 0;
    bool ok = m_Reader->Read(m_Node->offset + position, want, buffer, &got);
    // ReadAt moves the shared position too, so a following Read goes on from here. After a failed
    // read it stays at the requested position.
    m_Position = position + (ok ? got : 0);
    *bytesRead = ok ? got : 0;
    return ok;
}

bool ArchiveNodeFile::Read(uint64_t count, void* buffer, uint64_t* bytesRead)
{
    return ReadAt(m_Position, count, buffer, bytesRead);
}

bool ArchiveNodeFile::Seek(int64_t offset, int origin)
{
    int64_t target;
    if (origin == kFileSeekCurrent)
        target = static_cast<int64_t>(m_Position) + offset;
    else if (origin == kFileSeekEnd)
        target = static_cast<int64_t>(m_Node->size) - offset;
    else
        target = offset;
    // A refused target leaves the position as it was.
    if (target < 0 || static_cast<uint64_t>(target) >= m_Node->size)
        return false;
    m_Position = static_cast<uint64_t>(target);
    return true;
}

// ---- ArchiveFileSystem ----------------------------------------------------------------------

ArchiveFileSystem::ArchiveFileSystem(const char* prefix)
    : m_Prefix(prefix)
{
    // Enumerate adds its own slash after the prefix, so one given with the prefix is dropped here.
    if (!m_Prefix.empty() && m_Prefix.back() == '/')
        m_Prefix.pop_back();
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    // Only readers mounted by path are released; those passed to AddArchive belong to their
    // callers.
    MutexGuard guard(m_Lock);
    for (auto& item : m_ArchivesByPath)
        item.second->Release();
    m_ArchivesByPath.clear();
    m_Nodes.clear();
}

QorvaStr ArchiveFileSystem::NodeKey(const char* path) const
{
    // The prefix and one slash are optional: with prefix "p", both "p/a/b" and "a/b" give the key
    // "a/b".
    if (!m_Prefix.empty() && strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0)
        path += m_Prefix.size();
    if (*path == '/')
        ++path;
    return QorvaStr(path);
}

const ArchiveFileSystem::NodeTarget* ArchiveFileSystem::FindNode(const char* path)
{
    // The returned pointer leads into m_Nodes and may dangle once the lock is released and an
    // archive is removed.
    auto it = m_Nodes.find(NodeKey(path));
    return it == m_Nodes.end() ? NULL : &it->second;
}

bool ArchiveFileSystem::MountArchive(const char* path, const char* name)
{
    ArchiveStorageReader* reader = QORVA_NEW(ArchiveStorageReader, kMemFile)();
    // Every failure below drops this new reader; on success m_ArchivesByPath takes over its
    // reference.
    if (reader->OpenArchive(path, 0) != kArchiveReadOk)
    {
        reader->Release();
        return false;
    }
    reader->SetName(QorvaStr(name ? name : ""));
    MutexGuard guard(m_Lock);
    // The insertion fails when the same path text is already mounted, and the reader opened for it
    // is then discarded.
    if (!m_ArchivesByPath.emplace(QorvaStr(path), reader).second)
    {
        reader->CloseFile();
        reader->Release();
        return false;
    }
    AddArchive(reader);
    reader->CloseFile(); // the file stays closed until a node is opened
    return true;
}

bool ArchiveFileSystem::AddArchive(ArchiveStorageReader* reader)
{
    MutexGuard guard(m_Lock);
    m_Readers.push_back(reader);
    for (const ArchiveNode& node : reader->GetNodes())
    {
        // The address of the node is kept, so the reader's node list must not change while it is
        // mounted.
        NodeTarget target = { reader, &node };
        m_Nodes[reader->GetName() + node.path] = target; // the archive mounted last wins
    }
    return true;
}

bool ArchiveFileSystem::RemoveArchive(ArchiveStorageReader* reader)
{
    MutexGuard guard(m_Lock);
    auto it = std::find(m_Readers.begin(), m_Readers.end(), reader);
    if (it == m_Readers.end())
        return true;
    // The keys are built again as in AddArchive, so the reader's name must still be the one it was
    // mounted with.
    for (const ArchiveNode& node : reader->GetNodes())
        m_Nodes.erase(reader->GetName() + node.path);
    m_Readers.erase(it);
    return true;
}

bool ArchiveFileSystem::HasArchives()
{
    MutexGuard guard(m_Lock);
    return !m_Readers.empty();
}

bool ArchiveFileSystem::Open(FileSystemEntry& entry, int permission, int)
{
    if (permission != kFilePermissionRead)
        return false;
    ArchiveNodeFile* file;
    {
        // The file is created under the lock, so the reader cannot be unmounted between the lookup
        // and the file taking its reference.
        MutexGuard guard(m_Lock);
        const NodeTarget* target = FindNode(entry.path);
        if (!target)
            return false;
        file = QORVA_NEW(ArchiveNodeFile, kMemFile)(target->reader, target->node);
    }
    entry.handlerData = file;
    entry.handler = this;
    entry.accessorHandler = this;
    if (!file->IsOpen())
        entry.error = kFileSystemErrorFailed;
    return true;
}

bool ArchiveFileSystem::Close(FileSystemEntry& entry)
{
    ArchiveNodeFile* file = static_cast<ArchiveNodeFile*>(entry.handlerData);
    if (!file)
        return false;
    // Deleting the file also closes it, which gives up its hold on the reader.
    QORVA_DELETE(file, kMemFile);
    entry.handlerData = NULL;
    entry.error = kFileSystemErrorNone;
    return true;
}

bool ArchiveFileSystem::Read(FileSystemEntry& e, uint64_t c, void* b, uint64_t* r) { return FileStreamForwarding::Read(e, c, b, r); }
bool ArchiveFileSystem::ReadAt(FileSystemEntry& e, uint64_t p, uint64_t c, void* b, uint64_t* r) { return FileStreamForwarding::ReadAt(e, p, c, b, r); }
bool ArchiveFileSystem::Seek(FileSystemEntry& e, int64_t o, int origin) { return FileStreamForwarding::Seek(e, o, origin); }
uint64_t ArchiveFileSystem::Position(FileSystemEntry& e) { return FileStreamForwarding::Position(e); }

uint64_t ArchiveFileSystem::Size(FileSystemEntry& entry)
{
    // An open entry answers from its own node; otherwise the path is looked up, and an unknown
    // path gives 0.
    if (ArchiveNodeFile* file = static_cast<ArchiveNodeFile*>(entry.handlerData))
        return file->Size();
    MutexGuard guard(m_Lock);
    const NodeTarget* target = FindNode(entry.path);
    return target ? target->node->size : 0;
}

bool ArchiveFileSystem::ClaimsPath(const char* path)
{
    return strstr(path, m_Prefix.c_str()) != NULL;
}

void ArchiveFileSystem::ToAbsolutePath(QorvaStr& out, const char* path)
{
    out = FilePaths::AppendPathName(m_Prefix.c_str(), path);
}

bool ArchiveFileSystem::IsAbsolutePath(const char* path)
{
    return strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

bool ArchiveFileSystem::GetParentPath(const char* path, QorvaStr& out)
{
    // The parent path is written even when the result is false, which means that no node has that
    // path.
    out = FilePaths::DeleteLastPathNameComponent(path);
    MutexGuard guard(m_Lock);
    return FindNode(out.c_str()) != NULL;
}

bool ArchiveFileSystem::IsDirectory(FileSystemEntry& entry)
{
    MutexGuard guard(m_Lock);
    const NodeTarget* target = FindNode(entry.path);
    return target && (target->node->flags & kNodeDirectory);
}

bool ArchiveFileSystem::Exists(FileSystemEntry& entry)
{
    MutexGuard guard(m_Lock);
    return FindNode(entry.path) != NULL;
}

bool ArchiveFileSystem::Enumerate(FileSystemEntry& entry, FileEntryInfoList& out, bool recursive, void*, uint32_t filter)
{
    // Results come back in the form the caller used, with the prefix or without it.
    bool withPrefix = IsAbsolutePath(entry.path);
    QorvaStr key = NodeKey(entry.path);
    if (!key.empty() && (key.back() == '/' || key.back() == '\\'))
        key.pop_back();

    MutexGuard guard(m_Lock);
    // An empty key means the root, which needs no node of its own; any other directory must be a
    // node.
    if (key.empty() ? m_Nodes.empty() : m_Nodes.find(key) == m_Nodes.end())
        return false;
    // The keys below "d" are exactly the range that starts with "d/"; keys such as "d-x" sort
    // between "d" and "d/", so the range is found by its lower bound.
    QorvaStr start = key.empty() ? QorvaStr() : key + "/";
    for (auto it = m_Nodes.lower_bound(start); it != m_Nodes.end() && it->first.compare(0, start.size(), start) == 0; ++it)
    {
        // Without recursion a further slash marks a deeper item: listing "d" keeps "d/a" and skips
        // "d/e/f".
        if (!recursive && strchr(it->first.c_str() + start.size(), '/') != NULL)
            continue;
        QorvaStr itemPath = withPrefix ? m_Prefix + "/" + it->first : it->first;
        bool isDirectory = (it->second.node->flags & kNodeDirectory) != 0;
        // Each key is filtered on its own, so leaving out a directory does not leave out the items
        // below it.
        if (IsFilteredOut(FilePaths::GetLastPathNameComponent(itemPath.c_str()), isDirectory, false, filter))
            continue;
        FileEntryInfo& info = AppendFileEntryInfo(out, itemPath.c_str());
        info.isDirectory = isDirectory;
    }
    return true;
}
