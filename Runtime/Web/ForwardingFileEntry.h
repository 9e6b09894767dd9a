#pragma once
// A file-system entry over a file object that lives in no mounted file system: opened through a
// FileAccessor it reads, writes and seeks the file object. Closing an entry that owns its file
// object closes and destroys it; the handler itself goes with the last entry bound to it.

#include "Files/FileSystem/FileSystemHandler.h"

class FileStream;

// Binds `entry` to a new forwarding handler (allocated under `label`) over `file`.
void MakeForwardingFileEntry(FileSystemEntry& entry, MemLabelIdentifier label, FileStream* file, bool owns);
