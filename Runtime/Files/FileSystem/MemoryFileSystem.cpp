#include "Files/FileSystem/MemoryFileSystem.h"
#include "Foundation/Threads/Mutex.h"
#include "Files/FileSystem/MemoryFileStream.h"
#include "Files/FileSystem/PathHelpers.h"
#include <cstring>

typedef Mutex::AutoLock MutexGuard;

namespace
{
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool StartsWith(const QorvaStr& text, const QorvaStr& start)
{
    return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

MemoryFileStream* MemoryStreamOf(FileSystemEntry& entry) { return static_cast<MemoryFileStream*>(entry.handlerData); }
}

MemoryFileSystem::MemoryFileSystem(const char* prefix)
    : m_Prefix(prefix)
{
    if (!m_Prefix.empty() && m_Prefix.back() == '/')
        m_Prefix.pop_back();
    MemoryFileNode root = { NULL, DateTime(), kNodeClosed };
    m_Nodes[QorvaStr()] = root;
}

MemoryFileSystem::~MemoryFileSystem()
{
    for (auto& item : m_Nodes)
        if (item.second.buffer)
            item.second.buffer->Release();
}

QorvaStr MemoryFileSystem::KeyOf(const char* path) const
{
    const char* start = strstr(path, m_Prefix.c_str());
    start = start ? start + m_Prefix.size() : path;
    while (IsSeparator(*start))
        ++start;
    QorvaStr key(start);
    if (!key.empty() && IsSeparator(key.back()))
        key.pop_back();
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

MemoryFileSystem::MemoryFileNode* MemoryFileSystem::FindNode(const QorvaStr& key)
{
    auto it = m_Nodes.find(key);
    return it == m_Nodes.end() ? NULL : &it->second;
}

void MemoryFileSystem::RemoveNode(NodeMap::iterator it)
{
    if (it->second.buffer)
        it->second.buffer->Release();
    m_Nodes.erase(it);
}

bool MemoryFileSystem::IsEmpty()
{
    MutexGuard guard(m_Lock);
    return m_Nodes.size() == 1;
}

MemoryFileSystem::MemoryFileNode* MemoryFileSystem::GetOrCreateNode(const char* path, bool directory)
{
    MutexGuard guard(m_Lock);
    QorvaStr key = KeyOf(path);
    if (MemoryFileNode* node = FindNode(key))
        return node;
    MemoryFileNode node = { directory ? NULL : QORVA_NEW(BlockMemoryBuffer, kMemFile)(kMemFile, BlockMemoryBuffer::kDefaultBlockSize), DateTime(), kNodeClosed };
    return &(m_Nodes[key] = node);
}

bool MemoryFileSystem::Open(FileSystemEntry& entry, int permission, int)
{
    MemoryFileStream* stream = NULL;
    {
        MutexGuard guard(m_Lock);
        QorvaStr key = KeyOf(entry.path);
        if (permission == kFilePermissionRead)
        {
            MemoryFileNode* node = FindNode(key);
            if (!node || node->state == kNodeOpenForWrite)
                return false;
            node->state = kNodeOpenForRead;
            stream = QORVA_NEW(MemoryFileStream, kMemFile)(kMemFile, node->buffer, kFilePermissionRead);
        }
        else if (permission >= kFilePermissionWrite && permission <= kFilePermissionAppend)
        {
            MemoryFileNode* node = GetOrCreateNode(entry.path, false);
            if (!node->buffer || node->state == kNodeOpenForWrite)
                return false;
            node->state = kNodeOpenForWrite;
            stream = QORVA_NEW(MemoryFileStream, kMemFile)(kMemFile, node->buffer, permission);
            bool prepared = true;
            if (permission == kFilePermissionWrite)
                prepared = stream->SetLength(0);
            else if (permission == kFilePermissionAppend)
                prepared = stream->Seek(0, kFileSeekEnd);
            if (!prepared)
                stream->Close();
        }
        else
            return false;
    }
    entry.handlerData = stream;
    entry.handler = this;
    entry.accessorHandler = this;
    if (!stream->IsOpen())
    {
        entry.handlerData = NULL;
        QORVA_DELETE(stream, kMemFile);
        entry.error = kFileSystemErrorFailed;
        // The node must not stay marked open by a stream that never started.
        MutexGuard guard(m_Lock);
        if (MemoryFileNode* node = FindNode(KeyOf(entry.path)))
            if (!node->buffer || node->buffer->GetReferenceCount() == 1)
                node->state = kNodeClosed;
        return false;
    }
    return true;
}

bool MemoryFileSystem::Close(FileSystemEntry& entry)
{
    MemoryFileStream* stream = MemoryStreamOf(entry);
    if (!stream)
        return false;
    QORVA_DELETE(stream, kMemFile);
    entry.handlerData = NULL;
    entry.error = kFileSystemErrorNone;
    MutexGuard guard(m_Lock);
    if (MemoryFileNode* node = FindNode(KeyOf(entry.path)))
        if (!node->buffer || node->buffer->GetReferenceCount() == 1)
            node->state = kNodeClosed;
    return true;
}

bool MemoryFileSystem::Read(FileSystemEntry& e, uint64_t c, void* b, uint64_t* r) { return FileStreamForwarding::Read(e, c, b, r); }
bool MemoryFileSystem::ReadAt(FileSystemEntry& e, uint64_t p, uint64_t c, void* b, uint64_t* r) { return FileStreamForwarding::ReadAt(e, p, c, b, r); }
bool MemoryFileSystem::Write(FileSystemEntry& e, uint64_t c, const void* b, uint64_t* w) { return FileStreamForwarding::Write(e, c, b, w); }
bool MemoryFileSystem::WriteAt(FileSystemEntry& e, uint64_t p, uint64_t c, const void* b, uint64_t* w) { return FileStreamForwarding::WriteAt(e, p, c, b, w); }
bool MemoryFileSystem::Seek(FileSystemEntry& e, int64_t o, int origin) { return FileStreamForwarding::Seek(e, o, origin); }
uint64_t MemoryFileSystem::Position(FileSystemEntry& e) { return FileStreamForwarding::Position(e); }
bool MemoryFileSystem::SetLength(FileSystemEntry& e, uint64_t l) { return FileStreamForwarding::SetLength(e, l); }

uint64_t MemoryFileSystem::Size(FileSystemEntry& entry)
{
    if (MemoryFileStream* stream = MemoryStreamOf(entry))
        return stream->Size();
    MutexGuard guard(m_Lock);
    MemoryFileNode* node = FindNode(KeyOf(entry.path));
    return node && node->buffer ? node->buffer->GetBufferLength() : 0;
}

bool MemoryFileSystem::ClaimsPath(const char* path)
{
    return strstr(path, m_Prefix.c_str()) != NULL;
}

bool MemoryFileSystem::IsAbsolutePath(const char* path)
{
    return strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

void MemoryFileSystem::ToAbsolutePath(QorvaStr& out, const char* path)
{
    out = FilePaths::AppendPathName(m_Prefix.c_str(), path);
}

bool MemoryFileSystem::GetParentPath(const char* path, QorvaStr& out)
{
    out = FilePaths::DeleteLastPathNameComponent(path);
    MutexGuard guard(m_Lock);
    return FindNode(KeyOf(out.c_str())) != NULL;
}

bool MemoryFileSystem::IsDirectory(FileSystemEntry& entry)
{
    MutexGuard guard(m_Lock);
    MemoryFileNode* node = FindNode(KeyOf(entry.path));
    return node && node->buffer == NULL;
}

DateTime MemoryFileSystem::GetModificationTime(FileSystemEntry& entry)
{
    MutexGuard guard(m_Lock);
    MemoryFileNode* node = FindNode(KeyOf(entry.path));
    return node ? node->modificationTime : DateTime();
}

bool MemoryFileSystem::IsLocked(FileSystemEntry& entry)
{
    MutexGuard guard(m_Lock);
    MemoryFileNode* node = FindNode(KeyOf(entry.path));
    return node && node->buffer && node->state == kNodeOpenForWrite;
}

bool MemoryFileSystem::CreateFile(FileSystemEntry& entry)
{
    MutexGuard guard(m_Lock);
    if (FindNode(KeyOf(entry.path)))
        return false;
    GetOrCreateNode(entry.path, false);
    return true;
}

bool MemoryFileSystem::CreateDirectory(FileSystemEntry& entry)
{
    MutexGuard guard(m_Lock);
    if (FindNode(KeyOf(entry.path)))
        return false;
    GetOrCreateNode(entry.path, true);
    return true;
}

bool MemoryFileSystem::Exists(FileSystemEntry& entry)
{
    MutexGuard guard(m_Lock);
    return FindNode(KeyOf(entry.path)) != NULL;
}

bool MemoryFileSystem::Delete(FileSystemEntry& entry, bool recursive)
{
    QorvaStr key = KeyOf(entry.path);
    if (key.empty())
        return false;
    MutexGuard guard(m_Lock);
    auto it = m_Nodes.find(key);
    if (it == m_Nodes.end())
        return false;
    if (it->second.buffer)
    {
        RemoveNode(it);
        return true;
    }
    // A directory: the keys below it follow it in map order among keys that merely begin with
    // the same letters; only those with a separator right after its key are below it.
    std::vector<QorvaStr, stl_allocator<QorvaStr, kMemTempAlloc> > below;
    for (auto next = std::next(it); next != m_Nodes.end() && StartsWith(next->first, key); ++next)
        if (next->first.size() > key.size() && IsSeparator(next->first[key.size()]))
            below.push_back(next->first);
    if (!below.empty() && !recursive)
        return false;
    for (const QorvaStr& child : below)
        RemoveNode(m_Nodes.find(child));
    RemoveNode(m_Nodes.find(key));
    return true;
}

bool MemoryFileSystem::Move(FileSystemEntry& from, FileSystemEntry& to)
{
    QorvaStr sourceKey = KeyOf(from.path);
    if (sourceKey.empty())
        return false;
    QorvaStr targetKey = KeyOf(to.path);
    MutexGuard guard(m_Lock);
    MemoryFileNode* source = FindNode(sourceKey);
    if (!source || !source->buffer)
        return false;
    MemoryFileNode* target = FindNode(targetKey);
    if (target)
    {
        if (!target->buffer || target->state == kNodeOpenForWrite || target == source)
            return false;
        target->buffer->Release();
        target->buffer = NULL;
    }
    else
    {
        MemoryFileNode node = { NULL, DateTime(), kNodeClosed };
        target = &(m_Nodes[targetKey] = node);
        source = FindNode(sourceKey);
    }
    target->buffer = source->buffer;
    source->buffer = NULL;
    m_Nodes.erase(sourceKey);
    return true;
}

bool MemoryFileSystem::Enumerate(FileSystemEntry& entry, FileEntryInfoList& out, bool recursive, void*, uint32_t filter)
{
    bool withPrefix = IsAbsolutePath(entry.path);
    QorvaStr key = KeyOf(entry.path);
    if (!key.empty() && IsSeparator(key.back()))
        key.pop_back();

    MutexGuard guard(m_Lock);
    if (!key.empty() && !FindNode(key))
        return false;

    // The children of "d" are the ranges "d/..." and "d\\...". Names such as "d-x" sort between
    // "d" and "d/", so each range is found by its own lower bound rather than by walking on from
    // the directory's key.
    const char separators[2] = { '/', '\\' };
    for (int s = 0; s < (key.empty() ? 1 : 2); ++s)
    {
        QorvaStr start = key.empty() ? QorvaStr() : key + separators[s];
        for (auto it = m_Nodes.lower_bound(start); it != m_Nodes.end() && StartsWith(it->first, start); ++it)
        {
            if (it->first.empty())
                continue; // the root
            const char* rest = it->first.c_str() + start.size();
            if (!recursive && strpbrk(rest, "/\\") != NULL)
                continue;
            QorvaStr itemPath = withPrefix ? m_Prefix + "/" + it->first : it->first;
            bool isDirectory = it->second.buffer == NULL;
            const char* name = GetFileNameAfterSeparator(itemPath.c_str());
            if (IsFilteredOut(name, isDirectory, false, filter))
                continue;
            FileEntryInfo& info = AppendFileEntryInfo(out, itemPath.c_str());
            info.isDirectory = isDirectory;
        }
    }
    return true;
}
