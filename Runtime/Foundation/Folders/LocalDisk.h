#pragma once

#include "Foundation/Strings/QorvaString.h"

// Plain POSIX queries and changes on the local disk, for the folder code that lies below the
// file-system layer.
namespace LocalDisk
{
bool Exists(const char* path);
bool IsDirectory(const char* path);
bool IsFile(const char* path); // exists and is not a directory
// Creates one directory (its parent must exist). Something already there counts as success
// when it is a directory; a failure is written to the console with the system's reason.
bool CreateDirectory(const char* path);
// Creates a new empty file; false when something exists there already.
bool CreateFile(const char* path);
// Deletes a file or an empty directory, or with recursive a directory and its contents.
bool Delete(const char* path, bool recursive);
} // namespace LocalDisk
