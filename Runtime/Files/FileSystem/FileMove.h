#pragma once
// Copying and moving files and directory trees between any two handlers, with a fallback to copy
// and delete, an optional backup of the destination and a roll-back when the source cannot be
// removed.

#include "Files/FileSystem/FileSystemHandler.h"

enum FileMoveFlags
{
    kFileMoveReplace = 1,      // the destination is deleted (recursively) before copying
    kFileMoveBackup = 2,       // an existing destination is kept aside and restored on failure
    kFileMoveKeepExisting = 4  // a file whose destination exists is not copied
};

bool CopyFileOrDirectory(FileSystemEntry& source, FileSystemEntry& destination, int flags);
bool MoveByCopy(FileSystemEntry& source, FileSystemEntry& destination, int flags);
bool MoveFileOrDirectory(FileSystemEntry& source, FileSystemEntry& destination, int flags);
