/*
 * Implements the local disk on POSIX calls, with an entry's descriptor kept in its handlerData and
 * advisory flock locks standing in for sharing rules. Operations that open a file go through
 * OpenDescriptor, which locks before it truncates; reads and writes then loop until the full
 * count, the end or an error. Failures are taken from errno by UpdateLastNativeError, kept per
 * thread, and mapped to the engine's codes. Path operations work with stat, and recursive ones
 * build on directory listings. Errno must be captured before any further call can replace it.
 */
#include "Files/FileSystem/LocalFileSystemHandler.h"
#include "Files/FileSystem/FileSystem.h"
#include "Files/FileSystem/PathHelpers.h"
#include "Foundation/Memory/MappedReadGuard.h"
#include "Foundation/Threads/Thread.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Kept per thread, like errno itself, so GetLastErrorText describes the calling thread's last
// recorded operation and not another thread's.
thread_local int tLastNativeError = 0;

// Shared by Delete and Move, which repeat only after an access-denied result.
const int kDeleteAttempts = 5;
const double kRetryPause = 0.01;

// The entry's handler data holds the descriptor + 1: null means never opened, all bits set means
// the last open failed.
void* const kFailedHandle = reinterpret_cast<void*>(~uintptr_t(0));

// Descriptor 0 is valid, hence the offset of one: 0 is stored as 1 and 7 as 8, so null stays free
// for "not open". Never opened and failed both answer -1 here.
int DescriptorOf(const FileSystemEntry& entry)
{
    if (entry.handlerData == NULL || entry.handlerData == kFailedHandle)
        return -1;
    return static_cast<int>(reinterpret_cast<intptr_t>(entry.handlerData) - 1);
}

void* HandleOf(int fd)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1);
}

// An empty path fails without a system call and so leaves errno as it was; callers that report the
// error may have to set it themselves.
bool StatPath(const char* path, struct stat& info)
{
    return path[0] != 0 && stat(path, &info) == 0;
}

// Reads until count bytes or the end; a negative answer is an error.
int64_t ReadFully(int fd, void* buffer, uint64_t count, int64_t position)
{
    uint64_t done = 0;
    char* out = static_cast<char*>(buffer);
    while (done < count)
    {
        // One call transfers at most 1 GiB: a request for 2.5 GiB runs as 1, 1 and 0.5. This keeps
        // the size within what a single call and its signed result can express.
        size_t chunk = static_cast<size_t>(count - done > 0x40000000 ? 0x40000000 : count - done);
        ssize_t n = position >= 0 ? pread(fd, out + done, chunk, position + static_cast<int64_t>(done))
                                  : read(fd, out + done, chunk);
        if (n < 0)
        {
            // A signal interrupted the call before any data moved, so the same chunk is tried
            // again.
            if (errno == EINTR) continue;
            // Data already read is worth more than the error: the caller gets the shorter count,
            // and -1 is returned only if nothing arrived.
            return done > 0 ? static_cast<int64_t>(done) : -1;
        }
        if (n == 0)
            break;
        done += static_cast<uint64_t>(n);
    }
    return static_cast<int64_t>(done);
}

// A position of -1 writes at the descriptor's own position. Unlike ReadFully, an error after some
// progress still answers -1, so the bytes already written are not counted.
int64_t WriteFully(int fd, const void* buffer, uint64_t count, int64_t position)
{
    uint64_t done = 0;
    const char* in = static_cast<const char*>(buffer);
    while (done < count)
    {
        size_t chunk = static_cast<size_t>(count - done > 0x40000000 ? 0x40000000 : count - done);
        ssize_t n = position >= 0 ? pwrite(fd, in + done, chunk, position + static_cast<int64_t>(done))
                                  : write(fd, in + done, chunk);
        if (n < 0)
        {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<uint64_t>(n);
    }
    return static_cast<int64_t>(done);
}

// Adds the owner's write bit and keeps the other permissions, so 0444 becomes 0644. A failure is
// ignored, because the caller's next attempt shows whether it helped.
void ClearReadOnly(const char* path)
{
    struct stat info;
    if (stat(path, &info) == 0)
        chmod(path, info.st_mode | S_IWUSR);
}
}

// ---- LocalFileSystemHandler -----------------------------------------------------------------

void LocalFileSystemHandler::ToAbsolutePath(QorvaStr& out, const char* path)
{
    // Relative paths are joined to the engine's own current directory, the string held by
    // FileSystem, and not to the one the process has.
    if (IsAbsolutePath(path))
        out = path;
    else
        out = FilePaths::AppendPathName(GetFileSystem().GetCurrentDirectory().c_str(), path);
}

// ---- PosixLocalFileSystem -------------------------------------------------------------------

PosixLocalFileSystem::PosixLocalFileSystem() {}
PosixLocalFileSystem::~PosixLocalFileSystem() {}

uint32_t PosixLocalFileSystem::ErrorCodeFromNative(int nativeError)
{
    switch (nativeError)
    {
        case 0: return kFileSystemErrorNone;
        case ENOENT:
        case ENOTDIR: return kFileSystemErrorNotFound;
        case EACCES:
        case EPERM:
        case EBUSY:
        case ETXTBSY:
        // This is what a non-blocking flock reports when someone else holds the file, so a sharing
        // conflict reads as access denied.
        case EWOULDBLOCK: return kFileSystemErrorAccessDenied;
        case EXDEV: return kFileSystemErrorDifferentDevice;
        case ENOTSUP: return kFileSystemErrorNotSupported;
        default: return kFileSystemErrorFailed;
    }
}

int PosixLocalFileSystem::GetLastNativeError() { return tLastNativeError; }

// Must directly follow the call it reports on, since any later call may change errno. On success
// errno is ignored, as it can hold an older failure.
int PosixLocalFileSystem::UpdateLastNativeError(bool succeeded)
{
    tLastNativeError = succeeded ? 0 : errno;
    return tLastNativeError;
}

QorvaStr PosixLocalFileSystem::GetLastErrorText()
{
    char buffer[256];
    // This relies on the GNU form of strerror_r, which returns the text and may not use the buffer
    // at all, so the returned pointer is the one to read.
    const char* text = strerror_r(tLastNativeError, buffer, sizeof(buffer));
    return QorvaStr(text);
}

// Opens, locks and optionally empties the file, and records the outcome in the entry. Readers take
// a shared lock, the other permissions an exclusive one. flock is advisory: it holds off other
// flock users, not programs that simply open the file.
bool PosixLocalFileSystem::OpenDescriptor(FileSystemEntry& entry, int permission, bool truncate)
{
    int flags = 0;
    int lockKind = LOCK_EX;
    switch (permission)
    {
        case kFilePermissionRead: flags = O_RDONLY; lockKind = LOCK_SH; break;
        case kFilePermissionWrite: flags = O_WRONLY | O_CREAT; break;
        case kFilePermissionReadWrite: flags = O_RDWR | O_CREAT; break;
        case kFilePermissionAppend: flags = O_WRONLY | O_CREAT; break;
        default: return true; // any other permission opens nothing and succeeds
    }
    int fd = open(entry.path, flags | O_CLOEXEC, 0666);
    bool ok = fd >= 0;
    // Windows sharing rules: readers share with each other, writers exclude everyone.
    if (ok && flock(fd, lockKind | LOCK_NB) != 0)
    {
        // close may overwrite errno, so the cause is saved around it for the error code below.
        int lockError = errno;
        close(fd);
        errno = lockError;
        fd = -1;
        ok = false;
    }
    // Truncation waits until the lock is held. Passing O_TRUNC to open would empty a file that
    // another holder is still using, before the conflict was noticed.
    if (ok && truncate && ftruncate(fd, 0) != 0)
    {
        int truncateError = errno;
        close(fd);
        errno = truncateError;
        fd = -1;
        ok = false;
    }
    entry.error = ErrorCodeFromNative(UpdateLastNativeError(ok));
    entry.handlerData = ok ? HandleOf(fd) : kFailedHandle;
    return ok;
}

bool PosixLocalFileSystem::Open(FileSystemEntry& entry, int permission, int)
{
    if (permission < kFilePermissionRead || permission > kFilePermissionAppend)
        return true;
    // An entry that is already open is left as it is, whatever permission is asked for now. A
    // failed earlier open counts as not open, so it is tried again.
    if (DescriptorOf(entry) >= 0)
        return true;
    if (!OpenDescriptor(entry, permission, permission == kFilePermissionWrite))
        return false;
    // Append seeks to the end once, at opening; O_APPEND is not set, so later seeks and WriteAt
    // can still write elsewhere in the file.
    if (permission == kFilePermissionAppend && lseek(DescriptorOf(entry), 0, SEEK_END) < 0)
    {
        int seekError = errno;
        close(DescriptorOf(entry));
        entry.handlerData = kFailedHandle;
        errno = seekError;
        entry.error = ErrorCodeFromNative(UpdateLastNativeError(false));
        return false;
    }
    entry.handler = this;
    entry.accessorHandler = this;
    return true;
}

// Success means at least one byte. At the end of the file the answer is false with no error and a
// count of 0, so the error field tells the end from a failure.
bool PosixLocalFileSystem::Read(FileSystemEntry& entry, uint64_t count, void* buffer, uint64_t* bytesRead)
{
    int fd = DescriptorOf(entry);
    int64_t n = fd >= 0 ? ReadFully(fd, buffer, count, -1) : -1;
    if (fd < 0) errno = EBADF;
    entry.error = ErrorCodeFromNative(UpdateLastNativeError(n >= 0));
    if (bytesRead) *bytesRead = n > 0 ? static_cast<uint64_t>(n) : 0;
    return n > 0;
}

// Seeks and then reads, so the file position moves: after 20 bytes read at 100, Position answers
// 120. Threads sharing one open entry would disturb each other's position.
bool PosixLocalFileSystem::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead)
{
    int fd = DescriptorOf(entry);
    int64_t n = -1;
    if (fd < 0)
        errno = EBADF;
    else if (lseek(fd, static_cast<off_t>(position), SEEK_SET) >= 0)
        n = ReadFully(fd, buffer, count, -1);
    entry.error = ErrorCodeFromNative(UpdateLastNativeError(n >= 0));
    if (bytesRead) *bytesRead = n > 0 ? static_cast<uint64_t>(n) : 0;
    return n > 0;
}

bool PosixLocalFileSystem::Write(FileSystemEntry& entry, uint64_t count, const void* buffer, uint64_t* bytesWritten)
{
    int fd = DescriptorOf(entry);
    int64_t n = fd >= 0 ? WriteFully(fd, buffer, count, -1) : -1;
    if (fd < 0) errno = EBADF;
    entry.error = ErrorCodeFromNative(UpdateLastNativeError(n >= 0));
    if (bytesWritten) *bytesWritten = n > 0 ? static_cast<uint64_t>(n) : 0;
    // A short write counts as failure, while writing zero bytes to an open file succeeds.
    return n >= 0 && static_cast<uint64_t>(n) == count;
}

bool PosixLocalFileSystem::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t count, const void* buffer, uint64_t* bytesWritten)
{
    int fd = DescriptorOf(entry);
    int64_t n = -1;
    if (fd < 0)
        errno = EBADF;
    else if (lseek(fd, static_cast<off_t>(position), SEEK_SET) >= 0)
        n = WriteFully(fd, buffer, count, -1);
    entry.error = ErrorCodeFromNative(UpdateLastNativeError(n >= 0));
    if (bytesWritten) *bytesWritten = n > 0 ? static_cast<uint64_t>(n) : 0;
    return n >= 0 && static_cast<uint64_t>(n) == count;
}

// Closing also gives up the flock taken at opening. The handle is cleared even if close reports an
// error, because the descriptor number may already be reused and must not be closed twice.
bool PosixLocalFileSystem::Close(FileSystemEntry& entry)
{
    int fd = DescriptorOf(entry);
    if (fd < 0)
        return true;
    bool ok = close(fd) == 0;
    entry.error = ErrorCodeFromNative(UpdateLastNativeError(ok));
    entry.handlerData = NULL;
    return ok;
}

// An origin other than current or end counts from the start of the file.
bool PosixLocalFileSystem::Seek(FileSystemEntry& entry, int64_t offset, int origin)
{
    int fd = DescriptorOf(entry);
    if (fd < 0)
        return false;
    // The distance is a signed 32-bit value for every origin; origin 3 counts forward from the end.
    int whence = origin == kFileSeekCurrent ? SEEK_CUR : origin == kFileSeekEnd ? SEEK_END : SEEK_SET;
    bool ok = lseek(fd, static_cast<off_t>(static_cast<int32_t>(offset)), whence) >= 0;
    entry.error = ErrorCodeFromNative(UpdateLastNativeError(ok));
    return ok;
}

uint64_t PosixLocalFileSystem::Position(FileSystemEntry& entry)
{
    int fd = DescriptorOf(entry);
    if (fd < 0)
        return 0;
    off_t position = lseek(fd, 0, SEEK_CUR);
    entry.error = ErrorCodeFromNative(UpdateLastNativeError(position >= 0));
    return position >= 0 ? static_cast<uint64_t>(position) : 0;
}

bool PosixLocalFileSystem::SetLength(FileSystemEntry& entry, uint64_t length)
{
    // The file becomes exactly `length` bytes long; the position is kept.
    int fd = DescriptorOf(entry);
    if (fd < 0)
        return false;
    // Growing the file fills the new part with zeros. After shrinking, the position may lie past
    // the end, and a write there leaves a zero-filled gap.
    bool ok = ftruncate(fd, static_cast<off_t>(length)) == 0;
    entry.error = ErrorCodeFromNative(UpdateLastNativeError(ok));
    return ok;
}

// A shared read-only mapping of a regular, non-empty file (what its reader sees of later writes
// is the file's own bytes; pages past a later end fault, which the read guard takes back).
bool PosixLocalFileSystem::MapForReading(FileSystemEntry& entry, const void** data, uint64_t* size)
{
    *data = NULL;
    *size = 0;
    int fd = DescriptorOf(entry);
    struct stat info;
    // Empty files are refused because a mapping of length 0 is an error. The SIZE_MAX test matters
    // where size_t has 32 bits and a larger file would be cut by the cast.
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<uint64_t>(info.st_size) > static_cast<uint64_t>(SIZE_MAX))
        return false;
    // The guard goes in before the mapping exists, so no read of the view can happen without it.
    InstallMappedReadGuard();
    void* view = mmap(NULL, static_cast<size_t>(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED)
        return false;
    *data = view;
    *size = static_cast<uint64_t>(info.st_size);
    return true;
}

void PosixLocalFileSystem::UnmapForReading(const void* data, uint64_t size)
{
    if (data != NULL && size > 0)
        munmap(const_cast<void*>(data), static_cast<size_t>(size));
}

uint64_t PosixLocalFileSystem::Size(FileSystemEntry& entry)
{
    struct stat info;
    int fd = DescriptorOf(entry);
    // An open file is measured through its descriptor, which stays right if the path was renamed
    // or replaced meanwhile. Otherwise the path is looked up, and a directory answers 0 without an
    // error.
    bool ok = fd >= 0 ? fstat(fd, &info) == 0 : StatPath(entry.path, info);
    if (!ok && entry.path[0] == 0) errno = ENOENT;
    entry.error = ErrorCodeFromNative(UpdateLastNativeError(ok));
    if (!ok || S_ISDIR(info.st_mode))
        return 0;
    return static_cast<uint64_t>(info.st_size);
}

bool PosixLocalFileSystem::IsAbsolutePath(const char* path)
{
    if (path[0] == 0 || path[1] == 0)
        return false;
    return path[1] == ':' || path[0] == '/' || path[0] == '\\';
}

// Trailing separators are dropped first, so "a/b//" gives "a" and not "a/b". A single name such as
// "b" has no parent: the answer is false and out is untouched.
bool PosixLocalFileSystem::GetParentPath(const char* path, QorvaStr& out)
{
    QorvaStr text(path);
    for (char& c : text)
        if (c == '\\') c = '/';
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    size_t slash = text.rfind('/');
    if (slash == QorvaStr::npos)
        return false;
    out.assign(text.c_str(), slash);
    return true;
}

// A '/' takes precedence and '\\' is considered only when there is none, so "a/b\\c" gives "b\\c".
// GetFileNameAfterSeparator would give "c".
const char* PosixLocalFileSystem::GetFileName(const char* path)
{
    const char* slash = strrchr(path, '/');
    if (slash) return slash + 1;
    const char* backslash = strrchr(path, '\\');
    return backslash ? backslash + 1 : path;
}

bool PosixLocalFileSystem::IsDirectory(FileSystemEntry& entry)
{
    struct stat info;
    return StatPath(entry.path, info) && S_ISDIR(info.st_mode);
}

bool PosixLocalFileSystem::IsHidden(FileSystemEntry& entry)
{
    // No hidden attribute here: a name that starts with '.' is hidden.
    QorvaStr resolved = GetFileSystem().ResolvePath(entry.path);
    struct stat info;
    bool ok = StatPath(resolved.c_str(), info);
    entry.error = ErrorCodeFromNative(UpdateLastNativeError(ok));
    return ok && GetFileName(resolved.c_str())[0] == '.';
}

bool PosixLocalFileSystem::IsSymbolicLink(FileSystemEntry& entry)
{
    struct stat info;
    bool ok = entry.path[0] != 0 && lstat(entry.path, &info) == 0;
    entry.error = ErrorCodeFromNative(UpdateLastNativeError(ok));
    return ok && S_ISLNK(info.st_mode);
}

DateTime PosixLocalFileSystem::GetModificationTime(FileSystemEntry& entry)
{
    struct stat info;
    bool ok = StatPath(entry.path, info);
    entry.error = ErrorCodeFromNative(UpdateLastNativeError(ok));
    if (!ok)
        return DateTime();
    // This is the time of a link's target, because StatPath follows links. Enumerate reports the
    // time of the link itself.
    return DateTime::FromUnix(static_cast<uint64_t>(info.st_mtim.tv_sec), static_cast<uint64_t>(info.st_mtim.tv_nsec));
}

bool PosixLocalFileSystem::IsLocked(FileSystemEntry& entry)
{
    if (!Exists(entry))
        return false;
    if (IsDirectory(entry))
    {
        FileEntryInfoList items;
        if (!Enumerate(entry, items, false, NULL, 0))
            return false;
        // A directory counts as locked when something inside it is. Each child asks its own
        // handler, so subdirectories are searched in the same way.
        for (const FileEntryInfo& item : items)
        {
            FileSystemEntry child(item.path);
            if (child.IsLocked())
                return true;
        }
        return false;
    }
    int fd = open(entry.path, O_RDWR | O_CLOEXEC);
    // A file that cannot be opened for reading and writing counts as locked, which includes one
    // without write permission.
    if (fd < 0)
        return true;
    // flock belongs to the open file, not to the process, so this fresh descriptor conflicts even
    // with a lock that this process holds through another entry. Closing it drops the probe's own
    // lock.
    bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return locked;
}

bool PosixLocalFileSystem::SetFlags(FileSystemEntry& entry, uint32_t, uint32_t)
{
    // Temporary, not-indexed and hidden are attributes that this platform's files do not carry;
    // the call succeeds when the path's attributes can be read, as it does there.
    struct stat info;
    return StatPath(entry.path, info);
}

bool PosixLocalFileSystem::CreateFile(FileSystemEntry& entry)
{
    QorvaStr resolved = GetFileSystem().ResolvePath(entry.path);
    // O_EXCL makes creation fail if the path exists, so the call cannot touch an existing file,
    // even one that appears at the last moment.
    int fd = open(resolved.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    bool ok = fd >= 0;
    UpdateLastNativeError(ok);
    if (ok)
        close(fd);
    return ok;
}

bool PosixLocalFileSystem::CreateDirectory(FileSystemEntry& entry)
{
    // An existing directory counts as success. mkdir makes the last component only, so the parents
    // must exist already.
    if (IsDirectory(entry))
        return true;
    bool ok = entry.path[0] != 0 && mkdir(entry.path, 0777) == 0;
    if (entry.path[0] == 0) errno = ENOENT;
    entry.error = ErrorCodeFromNative(UpdateLastNativeError(ok));
    return ok;
}

bool PosixLocalFileSystem::Delete(FileSystemEntry& entry, bool recursive)
{
    bool directory = IsDirectory(entry);
    if (directory && recursive)
    {
        FileEntryInfoList items;
        // One level is listed, because each child deletes its own contents through Delete(true).
        // Children must go first, as rmdir refuses a directory that is not empty.
        Enumerate(entry, items, false, NULL, 0);
        for (const FileEntryInfo& item : items)
        {
            FileSystemEntry child(item.path);
            if (!child.Delete(true))
            {
                entry.error = child.error;
                return false;
            }
        }
    }
    for (int attempt = 0; attempt < kDeleteAttempts; ++attempt)
    {
        bool ok = (directory ? rmdir(entry.path) : unlink(entry.path)) == 0;
        entry.error = ErrorCodeFromNative(UpdateLastNativeError(ok));
        if (ok)
            return true;
        // A missing file or a directory with contents fails at once, since waiting would not
        // change that. Access denied is tried up to five times, with the write bit set and a pause
        // between tries.
        if (entry.error != kFileSystemErrorAccessDenied)
            return false;
        ClearReadOnly(entry.path);
        Thread::Sleep(kRetryPause);
    }
    return false;
}

bool PosixLocalFileSystem::MoveToTrash(FileSystemEntry& entry)
{
    // There is no recycle bin to move to: the item is deleted, as the engine does with whatever
    // the bin leaves behind.
    if (!Exists(entry))
        return false;
    Delete(entry, true);
    // Success is judged by whether the item is gone, not by what Delete answered.
    return !Exists(entry);
}

bool PosixLocalFileSystem::Canonicalize(FileSystemEntry& entry, FileSystemEntry& out)
{
    // Lexical: "." components are dropped, ".." removes the component before it.
    QorvaStr path(entry.path);
    bool absolute = !path.empty() && path[0] == '/';
    std::vector<QorvaStr, stl_allocator<QorvaStr, kMemTempAlloc> > parts;
    size_t start = 0;
    // The bound includes path.size() so that the last component is handled too; start then becomes
    // size + 1, which ends the loop. Doubled slashes produce empty parts, and these are dropped.
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == QorvaStr::npos) end = path.size();
        QorvaStr part = path.substr(start, end - start);
        if (part == "..")
        {
            // "a/b/../c" becomes "a/c". A ".." with nothing left to remove is dropped in an
            // absolute path, so "/../x" gives "/x", but is kept in a relative one, where "../x"
            // means something. Links are not consulted.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    QorvaStr result(absolute ? "/" : "");
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (i) result.push_back('/');
        result += parts[i];
    }
    out = FileSystemEntry(result.c_str());
    return true;
}

bool PosixLocalFileSystem::Lock(FileSystemEntry& entry, int mode)
{
    // Any handle of the entry is closed first, since a second descriptor for the same file would
    // conflict with the entry's own lock. For an unlock, closing is all that is needed.
    Close(entry);
    if (mode == kFileUnlock)
        return true;
    // Held exclusively until closed; unlike a create-always open, the content is kept.
    return OpenDescriptor(entry, kFilePermissionWrite, false);
}

bool PosixLocalFileSystem::Copy(FileSystemEntry& from, FileSystemEntry& to)
{
    int source = open(from.path, O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return UpdateLastNativeError(false), false;
    struct stat info;
    fstat(source, &info);
    // An existing target is refused and not overwritten. That is also why the cleanup below may
    // unlink the target: this call created it.
    int target = open(to.path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777);
    if (target < 0)
    {
        UpdateLastNativeError(false);
        close(source);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;)
    {
        int64_t n = ReadFully(source, buffer, sizeof(buffer), -1);
        if (n < 0) { ok = false; break; }
        if (n == 0) break;
        if (WriteFully(target, buffer, static_cast<uint64_t>(n), -1) != n) { ok = false; break; }
    }
    // Recorded before the closes, which could replace errno.
    UpdateLastNativeError(ok);
    close(source);
    if (close(target) != 0)
        ok = false;
    if (!ok)
        unlink(to.path);
    return ok;
}

bool PosixLocalFileSystem::Move(FileSystemEntry& from, FileSystemEntry& to)
{
    for (int attempt = 0; attempt < kDeleteAttempts; ++attempt)
    {
        // rename replaces an existing target file in one step. Across file systems it fails with
        // the different-device code and no copy is attempted, so the caller has to choose Copy and
        // Delete.
        bool ok = rename(from.path, to.path) == 0;
        uint32_t code = ErrorCodeFromNative(UpdateLastNativeError(ok));
        from.error = code;
        to.error = code;
        if (ok)
            return true;
        if (code != kFileSystemErrorAccessDenied)
            return false;
        ClearReadOnly(from.path);
        Thread::Sleep(kRetryPause);
        ClearReadOnly(to.path);
        Thread::Sleep(kRetryPause);
    }
    return false;
}

bool PosixLocalFileSystem::Enumerate(FileSystemEntry& entry, FileEntryInfoList& out, bool recursive, void* context, uint32_t filter)
{
    return EnumerateFolder(entry.path, out, recursive, context, filter);
}

// Appends to the list without clearing it, placing each directory before its contents. The context
// is only passed down.
bool PosixLocalFileSystem::EnumerateFolder(const char* folder, FileEntryInfoList& out, bool recursive, void* context, uint32_t filter)
{
    DIR* directory = opendir(folder[0] ? folder : ".");
    if (!directory)
    {
        UpdateLastNativeError(false);
        return false;
    }
    size_t folderLength = strlen(folder);
    bool endsWithSlash = folderLength > 0 && folder[folderLength - 1] == '/';
    bool ok = true;
    while (dirent* item = readdir(directory))
    {
        const char* name = item->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        QorvaStr itemPath(folder);
        if (!endsWithSlash)
            itemPath.push_back('/');
        itemPath += name;

        struct stat linkInfo, targetInfo;
        if (lstat(itemPath.c_str(), &linkInfo) != 0)
            continue; // gone meanwhile
        bool isLink = S_ISLNK(linkInfo.st_mode);
        // A link to a directory counts as a directory, while a link whose target is missing is
        // listed as a plain item.
        bool isDirectory = S_ISDIR(linkInfo.st_mode) || (isLink && stat(itemPath.c_str(), &targetInfo) == 0 && S_ISDIR(targetInfo.st_mode));
        bool isHidden = name[0] == '.';

        // Filtering comes before the recursion, so a directory that is dropped takes its whole
        // subtree with it.
        if (IsFilteredOut(name, isDirectory, isHidden, filter, true))
            continue;
        FileEntryInfo& info = AppendFileEntryInfo(out, itemPath.c_str());
        info.isDirectory = isDirectory;
        info.isSymbolicLink = isLink;
        info.isHidden = isHidden;
        info.modificationTime = DateTime::FromUnix(static_cast<uint64_t>(linkInfo.st_mtim.tv_sec), static_cast<uint64_t>(linkInfo.st_mtim.tv_nsec));

        // Links are listed but not followed, so a link cycle cannot recurse forever.
        if (recursive && isDirectory && !isLink)
        {
            // The path is copied first, because the recursion appends to the same vector and may
            // move the record that info refers to.
            QorvaStr childPath(info.path);
            if (!EnumerateFolder(childPath.c_str(), out, recursive, context, filter))
            {
                // One unreadable subdirectory fails the whole listing, but what was collected so
                // far stays in the list. Leaving by break lets closedir still run.
                ok = false;
                break;
            }
        }
    }
    closedir(directory);
    return ok;
}

bool PosixLocalFileSystem::Touch(FileSystemEntry& entry)
{
    // Without O_CREAT a missing file is an error and is not created.
    int fd = open(entry.path, O_WRONLY | O_CLOEXEC);
    bool ok = fd >= 0;
    entry.error = ErrorCodeFromNative(UpdateLastNativeError(ok));
    if (!ok)
        return false;
    // A null time array sets both the access and the modification time to now.
    ok = futimens(fd, NULL) == 0;
    entry.error = ErrorCodeFromNative(UpdateLastNativeError(ok));
    close(fd);
    return ok;
}

bool PosixLocalFileSystem::Exists(FileSystemEntry& entry)
{
    struct stat info;
    // Links are followed, so a link whose target is gone does not exist by this test.
    return StatPath(entry.path, info);
}

QorvaStr PosixLocalFileSystem::GetApplicationPath()
{
    if (m_ApplicationPath.empty())
    {
        char buffer[4096];
        // readlink does not terminate its result, so the returned length is used. The path is
        // cached after the first success; a failure leaves it empty and the next call tries again.
        ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        if (length > 0)
            m_ApplicationPath.assign(buffer, static_cast<size_t>(length));
    }
    return m_ApplicationPath;
}

QorvaStr PosixLocalFileSystem::GetApplicationFolder()
{
    return FilePaths::DeleteLastPathNameComponent(GetApplicationPath().c_str());
}
