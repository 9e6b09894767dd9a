/*
 * Binds paths to handlers and forwards file operations to them. An entry built from a path asks
 * the registry for a handler, and that handler's BindEntry fills in two pointers: one for path
 * operations, one for operations on open files. Copies bind again and start without an open
 * handle, and the destructor releases the binding. FileAccessor keeps its own entry and sends
 * reads, writes and closes to the accessor handler, while the base handler answers whatever a
 * derived one does not override.
 */
#include "Files/FileSystem/FileSystemHandler.h"
#include "Files/FileSystem/FileSystem.h"
#include <cctype>
#include <cstring>

// ---- FileSystemEntry ------------------------------------------------------------------------

FileSystemEntry::FileSystemEntry()
    : handler(NULL), accessorHandler(NULL), handlerData(NULL), error(kFileSystemErrorNone)
{
    // With an empty path and no handler, the entry's operations answer false or zero until another
    // entry is assigned to it.
    path[0] = 0;
}

FileSystemEntry::FileSystemEntry(const char* newPath)
    : handler(NULL), accessorHandler(NULL), handlerData(NULL), error(kFileSystemErrorNone)
{
    SetPath(newPath ? newPath : "");
    for (char* c = path; *c; ++c)
        if (*c == '\\')
            *c = '/';
    // The path is already in place when BindEntry runs, so a handler can inspect it while binding.
    // A null path is looked up as an empty one.
    FileSystemHandler* chosen = GetFileSystem().FindHandler(newPath ? newPath : "");
    if (chosen)
        chosen->BindEntry(*this);
}

// The copy gets the same handlers but no handlerData: an open handle has one owner, and two
// entries closing the same one would hit a descriptor that may have been reused.
FileSystemEntry::FileSystemEntry(const FileSystemEntry& other)
    : handler(other.handler), accessorHandler(other.accessorHandler), handlerData(NULL), error(kFileSystemErrorNone)
{
    memcpy(path, other.path, sizeof(path));
    if (handler)
        handler->BindEntry(*this);
}

FileSystemEntry& FileSystemEntry::operator=(const FileSystemEntry& other)
{
    if (this == &other)
        return *this;
    // Bind to the new handler before releasing the old one: a handler that lives as long as its
    // entries must not go away while it is both.
    FileSystemHandler* oldHandler = handler;
    memcpy(path, other.path, sizeof(path));
    handler = other.handler;
    accessorHandler = other.accessorHandler;
    handlerData = NULL;
    error = kFileSystemErrorNone;
    if (handler)
        handler->BindEntry(*this);
    // By now the entry holds the new path and handler, so the old handler is told only that a
    // binding ended, not which path it was for.
    if (oldHandler)
        oldHandler->ReleaseEntry(*this);
    return *this;
}

FileSystemEntry::~FileSystemEntry()
{
    if (handler)
        handler->ReleaseEntry(*this);
}

// The source must not be null. memmove permits a source inside this same buffer, such as a tail of
// the entry's own path. A 2,000-character path keeps its first 1,039 characters, with the
// terminator in the last byte.
void FileSystemEntry::SetPath(const char* newPath)
{
    size_t length = strlen(newPath);
    if (length > kFileSystemMaxPathLength)
        length = kFileSystemMaxPathLength;
    memmove(path, newPath, length);
    path[length] = 0;
    path[kFileSystemMaxPathLength] = 0;
}

bool FileSystemEntry::Exists() { return handler && handler->Exists(*this); }
bool FileSystemEntry::IsDirectory() { return handler && handler->IsDirectory(*this); }
bool FileSystemEntry::IsDirectoryAndExists() { return handler && handler->IsDirectory(*this) && handler->Exists(*this); }
bool FileSystemEntry::IsLocked() { return handler && handler->IsLocked(*this); }
bool FileSystemEntry::CreateFile() { return handler && handler->CreateFile(*this); }
bool FileSystemEntry::CreateDirectory() { return handler && handler->CreateDirectory(*this); }
bool FileSystemEntry::SetFlags(uint32_t mask, uint32_t values) { return handler && handler->SetFlags(*this, mask, values); }
// The accessor handler is asked because it is the one that understands handlerData, so it can
// measure a file that is open.
uint64_t FileSystemEntry::Size() { return accessorHandler ? accessorHandler->Size(*this) : 0; }

bool FileSystemEntry::Delete(bool recursive)
{
    if (!handler)
        return false;
    bool deleted = handler->Delete(*this, recursive);
    // Deleting may have removed the last item of the memory file system. The check runs whatever
    // the handler or the result, and does nothing for other handlers.
    GetFileSystem().UnmountMemoryFileSystemIfEmpty(handler);
    return deleted;
}

bool FileSystemEntry::Lock(int mode, FileAccessor* accessor)
{
    if (!handler)
        return false;
    if (!handler->Lock(*this, mode))
        return false;
    if (accessor && mode != kFileUnlock)
    {
        // Assignment copies the path and binding but clears handlerData, so the handle has to be
        // copied after it. Setting the open flag makes the accessor's destructor close the handle,
        // which ends the lock. An unlock leaves the accessor untouched.
        accessor->m_Entry = *this;
        accessor->m_Entry.handlerData = handlerData;
        accessor->m_Open = true;
    }
    return true;
}

// ---- Listing records ------------------------------------------------------------------------

FileEntryInfo& AppendFileEntryInfo(FileEntryInfoList& list, const char* itemPath)
{
    list.push_back(FileEntryInfo()); // value-initialised: zero path, flags clear, no date
    // The reference points into the vector and becomes invalid with the next append, so callers
    // must finish with it or copy from it before adding more.
    FileEntryInfo& info = list.back();
    size_t length = strlen(itemPath);
    if (length > kFileSystemMaxPathLength)
        length = kFileSystemMaxPathLength;
    memcpy(info.path, itemPath, length);
    info.path[length] = 0;
    return info;
}

static bool EqualsIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b)))
            return false;
    // The loop stops at the end of the shorter text, so the texts are equal only if both ended
    // here: "cvs" against "cvs2" compares 0 with '2' and fails.
    return *a == *b;
}

static bool EndsWith(const char* text, const char* suffix, bool anyCase)
{
    size_t textLength = strlen(text), suffixLength = strlen(suffix);
    if (suffixLength > textLength)
        return false;
    // For "a.tmp" and ".tmp" the lengths are 5 and 4, so the tail starts at index 1. The length
    // test above keeps this pointer inside the text.
    const char* tail = text + textLength - suffixLength;
    return anyCase ? EqualsIgnoringCase(tail, suffix) : strcmp(tail, suffix) == 0;
}

// Each flag can only drop an item, so flags combine freely: 0x42 drops hidden files and files
// ending in .tmp, but keeps a directory named x.tmp. The name must be the bare item name, because
// the dot test looks at its first character.
bool IsFilteredOut(const char* name, bool isDirectory, bool isHidden, uint32_t filter, bool tmpAnyCase)
{
    if (filter == 0)
        return false;
    if (!isDirectory && isHidden && (filter & kSkipHiddenFiles))
        return true;
    if (isDirectory && isHidden && (filter & kSkipHiddenDirectories))
        return true;
    if (!isDirectory && !isHidden && (filter & kSkipVisibleFiles))
        return true;
    if (isDirectory && !isHidden && (filter & kSkipVisibleDirectories))
        return true;
    if (filter & kSkipDotCvsAndBackupNames)
    {
        size_t length = strlen(name);
        if (name[0] == '.' || EqualsIgnoringCase(name, "cvs") || (length > 0 && name[length - 1] == '~'))
            return true;
    }
    if ((filter & kSkipTmpFiles) && !isDirectory && EndsWith(name, ".tmp", tmpAnyCase))
        return true;
    return false;
}

// The result points into the argument and lives as long as it does. A path that ends in a
// separator gives an empty name.
const char* GetFileNameAfterSeparator(const char* path)
{
    const char* name = path;
    for (const char* c = path; *c; ++c)
        if (*c == '/' || *c == '\\')
            name = c + 1;
    return name;
}

// ---- FileSystemHandler defaults -------------------------------------------------------------
// Operations a handler does not offer: the ones that callers may probe for support leave error
// 15 (not supported); the rest answer a plain false or zero.

FileSystemHandler::~FileSystemHandler() {}

bool FileSystemHandler::Open(FileSystemEntry&, int, int) { return false; }
// The count is cleared even though nothing is read, so a caller that looks at the count alone does
// not use an uninitialised value.
bool FileSystemHandler::Read(FileSystemEntry&, uint64_t, void*, uint64_t* bytesRead) { if (bytesRead) *bytesRead = 0; return false; }
bool FileSystemHandler::ReadAt(FileSystemEntry&, uint64_t, uint64_t, void*, uint64_t* bytesRead) { if (bytesRead) *bytesRead = 0; return false; }
bool FileSystemHandler::Write(FileSystemEntry&, uint64_t, const void*, uint64_t* bytesWritten) { if (bytesWritten) *bytesWritten = 0; return false; }
bool FileSystemHandler::WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t* bytesWritten) { if (bytesWritten) *bytesWritten = 0; return false; }
// Closing succeeds by default, since a handler that opens nothing has nothing to release.
bool FileSystemHandler::Close(FileSystemEntry&) { return true; }
bool FileSystemHandler::Seek(FileSystemEntry&, int64_t, int) { return false; }
uint64_t FileSystemHandler::Position(FileSystemEntry&) { return 0; }
bool FileSystemHandler::SetLength(FileSystemEntry&, uint64_t) { return false; }
uint64_t FileSystemHandler::Size(FileSystemEntry&) { return 0; }
bool FileSystemHandler::MapForReading(FileSystemEntry&, const void**, uint64_t*) { return false; }
void FileSystemHandler::UnmapForReading(const void*, uint64_t) {}
bool FileSystemHandler::ClaimsPath(const char*) { return false; }
void FileSystemHandler::ToAbsolutePath(QorvaStr& out, const char* path) { out = path; }
bool FileSystemHandler::IsAbsolutePath(const char*) { return false; }

// Both roles go to this handler by default. An override may set them apart, so that one handler
// answers for the path and another does the reading and writing.
void FileSystemHandler::BindEntry(FileSystemEntry& entry)
{
    entry.handler = this;
    entry.accessorHandler = this;
}

// The counterpart of BindEntry, called when an entry is destroyed or assigned over; a handler that
// counts its entries would undo the count here.
void FileSystemHandler::ReleaseEntry(FileSystemEntry&) {}
bool FileSystemHandler::GetParentPath(const char*, QorvaStr&) { return false; }
const char* FileSystemHandler::GetFileName(const char* path) { return GetFileNameAfterSeparator(path); }
bool FileSystemHandler::IsDirectory(FileSystemEntry&) { return false; }
bool FileSystemHandler::IsHidden(FileSystemEntry& entry) { entry.error = kFileSystemErrorNotSupported; return false; }
bool FileSystemHandler::IsSymbolicLink(FileSystemEntry& entry) { entry.error = kFileSystemErrorNotSupported; return false; }
DateTime FileSystemHandler::GetModificationTime(FileSystemEntry& entry) { entry.error = kFileSystemErrorNotSupported; return DateTime(); }
bool FileSystemHandler::IsLocked(FileSystemEntry& entry) { entry.error = kFileSystemErrorNotSupported; return false; }
bool FileSystemHandler::QueryEntryOption(FileSystemEntry&, int) { return false; }
bool FileSystemHandler::SetFlags(FileSystemEntry&, uint32_t, uint32_t) { return false; }
bool FileSystemHandler::CreateFile(FileSystemEntry&) { return false; }
bool FileSystemHandler::CreateDirectory(FileSystemEntry&) { return false; }
bool FileSystemHandler::Delete(FileSystemEntry&, bool) { return false; }

bool FileSystemHandler::MoveToTrash(FileSystemEntry& entry)
{
    Delete(entry, true);
    return true;
}

bool FileSystemHandler::Canonicalize(FileSystemEntry& entry, FileSystemEntry&) { entry.error = kFileSystemErrorNotSupported; return false; }
bool FileSystemHandler::Lock(FileSystemEntry& entry, int) { entry.error = kFileSystemErrorNotSupported; return false; }
bool FileSystemHandler::Copy(FileSystemEntry& from, FileSystemEntry&) { from.error = kFileSystemErrorNotSupported; return false; }
bool FileSystemHandler::Move(FileSystemEntry& from, FileSystemEntry&) { from.error = kFileSystemErrorNotSupported; return false; }

FileEntryValue FileSystemHandler::QueryEntryValue(FileSystemEntry&)
{
    FileEntryValue value = {{0, 0, 0, 0}};
    return value;
}

bool FileSystemHandler::IsAvailable(FileSystemEntry& entry, bool) { entry.error = kFileSystemErrorNotSupported; return false; }
bool FileSystemHandler::Enumerate(FileSystemEntry&, FileEntryInfoList&, bool, void*, uint32_t) { return false; }
bool FileSystemHandler::Touch(FileSystemEntry& entry) { entry.error = kFileSystemErrorNotSupported; return false; }
bool FileSystemHandler::Exists(FileSystemEntry&) { return false; }

// ---- FileAccessor ---------------------------------------------------------------------------

FileAccessor::FileAccessor() : m_Open(false) {}

FileAccessor::~FileAccessor()
{
    if (m_Open && m_Entry.accessorHandler)
        m_Entry.accessorHandler->Close(m_Entry);
}

bool FileAccessor::Open(const FileSystemEntry& entry, int permission, int behaviour)
{
    // Reopening an accessor first closes what it held, so no handle is leaked.
    if (m_Open && m_Entry.accessorHandler)
        m_Entry.accessorHandler->Close(m_Entry);
    m_Entry = entry;
    // Assignment already clears this, except when the argument is the accessor's own entry:
    // self-assignment returns early and would keep a stale handle, which the handler could take
    // for an open file.
    m_Entry.handlerData = NULL;
    // The flag is set before the outcome is known, so it says that an open was tried, not that it
    // worked. The return value tells that.
    m_Open = true;
    if (!m_Entry.accessorHandler)
        return false;
    return m_Entry.accessorHandler->Open(m_Entry, permission, behaviour);
}

bool FileAccessor::Open(const char* path, int permission, int behaviour)
{
    FileSystemEntry entry(path);
    return Open(entry, permission, behaviour);
}

bool FileAccessor::Read(uint64_t count, void* buffer, uint64_t* bytesRead)
{
    if (!m_Entry.accessorHandler) { if (bytesRead) *bytesRead = 0; return false; }
    return m_Entry.accessorHandler->Read(m_Entry, count, buffer, bytesRead);
}

bool FileAccessor::ReadAt(uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead)
{
    // With no handler the count is still set to zero, as the base handler does.
    if (!m_Entry.accessorHandler) { if (bytesRead) *bytesRead = 0; return false; }
    return m_Entry.accessorHandler->ReadAt(m_Entry, position, count, buffer, bytesRead);
}

bool FileAccessor::Write(uint64_t count, const void* buffer, uint64_t* bytesWritten)
{
    if (!m_Entry.accessorHandler) return false;
    return m_Entry.accessorHandler->Write(m_Entry, count, buffer, bytesWritten);
}

bool FileAccessor::WriteAt(uint64_t position, uint64_t count, const void* buffer, uint64_t* bytesWritten)
{
    if (!m_Entry.accessorHandler) return false;
    // A local count is passed down, so the handler has a valid place to write even when the caller
    // gave none.
    uint64_t written = 0;
    bool ok = m_Entry.accessorHandler->WriteAt(m_Entry, position, count, buffer, &written);
    if (bytesWritten) *bytesWritten = written;
    return ok;
}

bool FileAccessor::Seek(int64_t offset, int origin) { return m_Entry.accessorHandler && m_Entry.accessorHandler->Seek(m_Entry, offset, origin); }
uint64_t FileAccessor::Position() { return m_Entry.accessorHandler ? m_Entry.accessorHandler->Position(m_Entry) : 0; }
bool FileAccessor::SetLength(uint64_t length) { return m_Entry.accessorHandler && m_Entry.accessorHandler->SetLength(m_Entry, length); }
uint64_t FileAccessor::Size() { return m_Entry.accessorHandler ? m_Entry.accessorHandler->Size(m_Entry) : 0; }

bool FileAccessor::MapForReading(const void** data, uint64_t* size)
{
    *data = NULL;
    *size = 0;
    // The outputs were cleared first, so a refusal leaves null and 0. Both pointers are required.
    return m_Open && m_Entry.accessorHandler && m_Entry.accessorHandler->MapForReading(m_Entry, data, size);
}

void FileAccessor::UnmapForReading(const void* data, uint64_t size)
{
    // The open flag is not tested, because a mapping may be released after its file was closed.
    if (m_Entry.accessorHandler)
        m_Entry.accessorHandler->UnmapForReading(data, size);
}

bool FileAccessor::Close()
{
    if (!m_Open)
        return true;
    if (!m_Entry.accessorHandler)
        return true;
    // The open flag stays set, so a second Close or the destructor calls the handler again. A
    // handler's Close must therefore accept an entry whose handle is already gone, as the local
    // one does by returning true.
    return m_Entry.accessorHandler->Close(m_Entry);
}
