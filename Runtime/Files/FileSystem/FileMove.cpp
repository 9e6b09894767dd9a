/*
 * Moves and copies files and directory trees between entries that may belong to different
 * handlers. MoveFileOrDirectory tries the handler's own move first and falls back to MoveByCopy,
 * which copies the data and then removes the source. The source entry's error field carries the
 * reason for a failed move, and that value decides whether the fallback runs. When a later step
 * fails, the code tries to undo the earlier ones and logs roll-backs that fail.
 */
#include "Files/FileSystem/FileMove.h"
#include "Files/FileSystem/FileSystem.h"
#include "Files/FileSystem/PathHelpers.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"

#include <algorithm>

namespace
{
const uint64_t kCopyChunkSize = 65536;

// Two entries with no handler also compare equal, so a null check is still needed before the
// handler is called.
bool SameHandlers(const FileSystemEntry& a, const FileSystemEntry& b)
{
    return a.handler == b.handler && a.accessorHandler == b.accessorHandler;
}

// A move by the handler itself; entries served by different handlers get error 10.
bool NativeMove(FileSystemEntry& from, FileSystemEntry& to)
{
    if (!SameHandlers(from, to))
    {
        from.error = kFileSystemErrorDifferentDevice;
        return false;
    }
    return from.handler->Move(from, to);
}

void LogCleanupFailure(const FileSystemEntry& source, const FileSystemEntry& destination)
{
    ErrorString(Format("Unable to cleanup copied data after failed file move operation from '%s' to '%s'.", source.path, destination.path));
}

void LogRollbackFailure(const char* source, const char* destination, const char* backup)
{
    DebugStringToFile(Format("Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is located at '%s'", source, destination, backup).c_str(),
                      0, "", __LINE__, 17);
}

bool CopyFile(FileSystemEntry& source, FileSystemEntry& destination, int flags)
{
    if ((flags & kFileMoveKeepExisting) && destination.Exists())
        return true;
    if (SameHandlers(source, destination))
        return source.handler->Copy(source, destination);

    FileAccessor reader, writer;
    if (!reader.Open(source, kFilePermissionRead) || !writer.Open(destination, kFilePermissionWrite))
    {
        reader.Close();
        writer.Close();
        return false;
    }
    uint64_t size = reader.Size();
    // Makes the buffer no larger than the file: 100000 bytes are copied as 65536 and then 34464 if
    // the reads come back full.
    uint64_t chunk = std::min(size, kCopyChunkSize);
    // Opening the writer is all an empty file needs; without this exit the code would ask for a
    // buffer of zero bytes.
    if (size == 0)
    {
        reader.Close();
        return writer.Close();
    }
    void* buffer = QORVA_MALLOC(kMemTempAlloc, chunk);
    uint64_t written = 0;
    bool writeFailed = false;
    while (written < size)
    {
        uint64_t count = 0;
        // A read that returns nothing ends the loop, which could otherwise spin if the file became
        // shorter. In that case written stays below size and the copy reports failure.
        if (!reader.Read(chunk, buffer, &count) || count == 0)
            break;
        uint64_t put = 0;
        if (!writer.Write(count, buffer, &put) || put != count)
        {
            writeFailed = true;
            break;
        }
        written += put;
    }
    QORVA_FREE(kMemTempAlloc, buffer);
    reader.Close();
    bool closed = writer.Close();
    return !writeFailed && closed && written == size;
}
}

bool CopyFileOrDirectory(FileSystemEntry& source, FileSystemEntry& destination, int flags)
{
    if (!source.handler || !destination.handler)
        return false;
    if (flags & kFileMoveReplace)
        destination.handler->Delete(destination, true);

    if (!source.IsDirectory())
        return CopyFile(source, destination, flags);

    FileEntryInfoList items;
    // Lists one level only; deeper levels come from the recursion below. The first failing item
    // ends the copy and leaves earlier items in place, for the caller to remove.
    source.handler->Enumerate(source, items, false, NULL, 0);
    destination.CreateDirectory();
    for (const FileEntryInfo& item : items)
    {
        FileSystemEntry itemSource(item.path);
        QorvaStr target = FilePaths::AppendPathName(destination.path, GetFileNameAfterSeparator(item.path));
        FileSystemEntry itemDestination(target.c_str());
        if (!CopyFileOrDirectory(itemSource, itemDestination, kFileMoveReplace))
            return false;
    }
    return true;
}

bool MoveByCopy(FileSystemEntry& source, FileSystemEntry& destination, int flags)
{
    if (!CopyFileOrDirectory(source, destination, flags))
    {
        if (!destination.Delete(true))
            LogCleanupFailure(source, destination);
        return false;
    }

    if (!source.IsDirectory())
    {
        if (source.Delete(false))
            return true;
        // The copy is removed when the source cannot be deleted, so that a failed move does not
        // leave the file in two places.
        if (!destination.Delete(false))
            LogCleanupFailure(source, destination);
        return false;
    }

    // A directory is first renamed to a sibling with the extension tmp, so it leaves its old path
    // before the recursive delete starts, and that delete works on the renamed tree. If the rename
    // is refused, nothing in the source has been deleted yet, so dropping the copy is enough.
    QorvaStr siblingPath = FilePaths::AppendPathNameExtension(source.path, "tmp");
    FileSystemEntry sibling(siblingPath.c_str());
    FileSystemEntry* toDelete = &sibling;
    if (!NativeMove(source, sibling))
    {
        // These two errors only say that the rename is not possible here, so the source is deleted
        // where it stands.
        if (source.error == kFileSystemErrorNotSupported || source.error == kFileSystemErrorDifferentDevice)
            toDelete = &source;
        else
        {
            if (!destination.Delete(true))
                LogCleanupFailure(source, destination);
            return false;
        }
    }
    if (toDelete->Delete(true))
        return true;

    // The source could not be removed: its data is copied back from the destination.
    source.error = toDelete->error;
    FileSystemEntry restoreTarget(source.path);
    // The destination holds the complete copy at this point, so the log names it as the backup
    // too.
    if (!CopyFileOrDirectory(destination, restoreTarget, kFileMoveKeepExisting))
        LogRollbackFailure(source.path, destination.path, destination.path);
    return false;
}

bool MoveFileOrDirectory(FileSystemEntry& source, FileSystemEntry& destination, int flags)
{
    if (SameHandlers(source, destination))
    {
        if (source.handler && source.handler->Move(source, destination))
            return true;
    }
    else
        source.error = kFileSystemErrorDifferentDevice;

    // With any other error the copy is not tried, and the caller finds the reason in source.error.
    if (source.error != kFileSystemErrorNotSupported && source.error != kFileSystemErrorDifferentDevice)
        return false;

    QorvaStr backupPath = FilePaths::AppendPathNameExtension(destination.path, "bak");
    FileSystemEntry backup(backupPath.c_str());
    bool hasBackup = false;
    if ((flags & kFileMoveBackup) && !(flags & kFileMoveReplace) && destination.Exists())
    {
        if (!SameHandlers(destination, backup))
        {
            destination.error = kFileSystemErrorDifferentDevice;
            return false;
        }
        if (!destination.handler->Move(destination, backup))
            return false;
        hasBackup = true;
        backup.SetFlags(kFileFlagTemporary | kFileFlagDontIndex | kFileFlagNoEffect, kFileFlagTemporary | kFileFlagDontIndex);
    }

    if (MoveByCopy(source, destination, flags))
    {
        // The data has already moved, so a leftover backup is logged but does not change the
        // result.
        if (hasBackup && !backup.Delete(true))
            ErrorString(Format("Unable to delete backup after file move operation from '%s' to '%s'.", source.path, destination.path));
        return true;
    }

    if (hasBackup)
    {
        // The backup goes back only while the source still holds the data: when the roll-back
        // copy failed too, the destination may hold the only complete copy, and replacing it
        // would lose it.
        bool restored = false;
        if (source.Exists())
        {
            // Clears what the failed copy left, so that the backup can return to this path.
            destination.Delete(true);
            restored = SameHandlers(backup, destination) && backup.handler->Move(backup, destination);
        }
        if (!restored)
        {
            if (!SameHandlers(backup, destination))
                backup.error = kFileSystemErrorDifferentDevice;
            LogRollbackFailure(source.path, destination.path, backup.path);
        }
    }
    return false;
}
