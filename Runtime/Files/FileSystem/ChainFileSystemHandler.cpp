/*
 * Answers file system calls by putting them to a list of handlers, where later ones take
 * precedence. Yes-or-no requests stop at the first handler that returns true. Facts about an
 * entry, such as its size or whether it is hidden, go through FirstExisting, which picks one
 * handler and lets its answer stand, even when that is false or zero. Enumerate asks every handler
 * and gathers what they add.
 */
#include "Files/FileSystem/ChainFileSystemHandler.h"
#include <cstring>

// Walks the handlers from the last to the first; the first true answer ends the walk.
#define CHAIN_ANY(call) \
    for (size_t i = m_Handlers.size(); i-- > 0;) \
        if (m_Handlers[i]->call) \
            return true; \
    return false

// False means that every handler declined or that there are none. The index is tested before it is
// lowered, so with two handlers the walk visits 1 and then 0, and an empty list is not indexed at
// all.
bool ChainFileSystemHandler::Open(FileSystemEntry& entry, int permission, int behaviour) { CHAIN_ANY(Open(entry, permission, behaviour)); }
bool ChainFileSystemHandler::ClaimsPath(const char* path) { CHAIN_ANY(ClaimsPath(path)); }
bool ChainFileSystemHandler::IsAbsolutePath(const char* path) { CHAIN_ANY(IsAbsolutePath(path)); }
bool ChainFileSystemHandler::GetParentPath(const char* path, QorvaStr& out) { CHAIN_ANY(GetParentPath(path, out)); }
bool ChainFileSystemHandler::IsLocked(FileSystemEntry& entry) { CHAIN_ANY(IsLocked(entry)); }
bool ChainFileSystemHandler::QueryEntryOption(FileSystemEntry& entry, int value) { CHAIN_ANY(QueryEntryOption(entry, value)); }
bool ChainFileSystemHandler::SetFlags(FileSystemEntry& entry, uint32_t mask, uint32_t values) { CHAIN_ANY(SetFlags(entry, mask, values)); }
bool ChainFileSystemHandler::CreateFile(FileSystemEntry& entry) { CHAIN_ANY(CreateFile(entry)); }
bool ChainFileSystemHandler::CreateDirectory(FileSystemEntry& entry) { CHAIN_ANY(CreateDirectory(entry)); }
bool ChainFileSystemHandler::Delete(FileSystemEntry& entry, bool recursive) { CHAIN_ANY(Delete(entry, recursive)); }
bool ChainFileSystemHandler::Canonicalize(FileSystemEntry& entry, FileSystemEntry& out) { CHAIN_ANY(Canonicalize(entry, out)); }
bool ChainFileSystemHandler::Lock(FileSystemEntry& entry, int mode) { CHAIN_ANY(Lock(entry, mode)); }
bool ChainFileSystemHandler::Copy(FileSystemEntry& from, FileSystemEntry& to) { CHAIN_ANY(Copy(from, to)); }
bool ChainFileSystemHandler::Move(FileSystemEntry& from, FileSystemEntry& to) { CHAIN_ANY(Move(from, to)); }
bool ChainFileSystemHandler::IsAvailable(FileSystemEntry& entry, bool flag) { CHAIN_ANY(IsAvailable(entry, flag)); }
bool ChainFileSystemHandler::Exists(FileSystemEntry& entry) { CHAIN_ANY(Exists(entry)); }

#undef CHAIN_ANY

const char* ChainFileSystemHandler::GetFileName(const char* path)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
        if (const char* name = m_Handlers[i]->GetFileName(path))
            return name;
    return NULL;
}

FileEntryValue ChainFileSystemHandler::QueryEntryValue(FileSystemEntry& entry)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        FileEntryValue value = m_Handlers[i]->QueryEntryValue(entry);
        // Four zero words count as no answer and the walk goes on; one set bit in any word ends
        // it.
        if (value.words[0] | value.words[1] | value.words[2] | value.words[3])
            return value;
    }
    FileEntryValue zero = {{0, 0, 0, 0}};
    return zero;
}

void ChainFileSystemHandler::ToAbsolutePath(QorvaStr& out, const char* path)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        m_Handlers[i]->ToAbsolutePath(out, path);
        // A handler that leaves the text equal to path is taken as having no answer, so a path
        // that is already absolute can pass through the whole chain and come back as it was.
        if (strcmp(out.c_str(), path) != 0)
            return;
    }
    out = path;
}

FileSystemHandler* ChainFileSystemHandler::FirstExisting(FileSystemEntry& entry)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
        if (m_Handlers[i]->Exists(entry))
            return m_Handlers[i];
    return NULL;
}

uint64_t ChainFileSystemHandler::Size(FileSystemEntry& entry)
{
    // A missing entry gives size 0, just as an empty file does; Exists tells the two apart.
    FileSystemHandler* h = FirstExisting(entry);
    return h ? h->Size(entry) : 0;
}

bool ChainFileSystemHandler::IsDirectory(FileSystemEntry& entry)
{
    FileSystemHandler* h = FirstExisting(entry);
    return h && h->IsDirectory(entry);
}

bool ChainFileSystemHandler::IsHidden(FileSystemEntry& entry)
{
    FileSystemHandler* h = FirstExisting(entry);
    return h && h->IsHidden(entry);
}

bool ChainFileSystemHandler::IsSymbolicLink(FileSystemEntry& entry)
{
    FileSystemHandler* h = FirstExisting(entry);
    return h && h->IsSymbolicLink(entry);
}

DateTime ChainFileSystemHandler::GetModificationTime(FileSystemEntry& entry)
{
    FileSystemHandler* h = FirstExisting(entry);
    return h ? h->GetModificationTime(entry) : DateTime();
}

bool ChainFileSystemHandler::MoveToTrash(FileSystemEntry& entry)
{
    return Delete(entry, true);
}

bool ChainFileSystemHandler::Enumerate(FileSystemEntry& entry, FileEntryInfoList& out, bool recursive, void* context, uint32_t filter)
{
    bool any = false;
    // The |= operator evaluates its right side even when any is already true, so no handler is
    // skipped. A path that two handlers report is not merged here.
    for (size_t i = m_Handlers.size(); i-- > 0;)
        any |= m_Handlers[i]->Enumerate(entry, out, recursive, context, filter);
    return any;
}
