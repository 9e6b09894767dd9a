#pragma once
// The log entry written for a managed exception the engine caught, and the choice of the source
// location that entry points at: the first stack frame at a path inside the project.

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/QorvaString.h"

// What is known about a caught managed exception, in the order the entry uses it.
struct ManagedExceptionInfo
{
    QorvaStr message;
    QorvaStr processedStackTrace; // after post-processing; empty when the raw one is empty
    QorvaStr rawStackTrace;
    int errorNumber = 0;
    QorvaStr file; // empty when no frame location was found
    int line = -1; // -1 when no frame location was found
};

// Mode of an exception entry: log type exception, stack trace supplied by the caller.
const int kManagedExceptionLogMode = 0x20104;

// Finds the next "(at <path>:<line>" from searchPosition. On success the position becomes the
// colon that ends the path. A drive colon right after the path's first character is skipped.
bool FindFirstStackFrameLocation(const QorvaStr& text, size_t& searchPosition, int& line, QorvaStr& file);

// Fills file and line from a processed stack trace: the first frame when it lies inside the
// project, else the first later frame at a relative path (backslashes turned into slashes), else
// the first frame again. False (outputs untouched) without a file system or without any location.
bool ExtractFileAndLineFromStackTrace(const QorvaStr& processedStackTrace, int& line, QorvaStr& file);

// True for an empty path, a path without ':' and a path below the current directory.
bool IsPathInsideProjectFolder(const QorvaStr& path);


// The entry for the information; its message text lives in `message`, the rest in `info`.
CppLogEntry BuildManagedExceptionEntry(const ManagedExceptionInfo& info, int instanceID, const char* prefix,
                                       QorvaStr& message);
// The entry points into `info`, so a temporary would leave it dangling.
CppLogEntry BuildManagedExceptionEntry(ManagedExceptionInfo&& info, int instanceID, const char* prefix,
                                       QorvaStr& message) = delete;
// Writes the one exception entry for the information; the prefix (or null) goes directly in front
// of the message.
void WriteManagedExceptionEntry(const ManagedExceptionInfo& info, int instanceID, const char* prefix);
