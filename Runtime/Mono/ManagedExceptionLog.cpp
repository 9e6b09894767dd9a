/*
 * Finds source locations of the form "(at path:line)" in managed stack traces and turns exception
 * details into log entries. The location search walks the text frame by frame, with a position
 * that moves on to the colon of the frame just read. When the first frame lies outside the project
 * folder, a later frame with a relative path is preferred. Entry building is separate from that
 * search and takes the file and line already stored in the exception details.
 */
#include "Mono/ManagedExceptionLog.h"

#include "Files/FileSystem/FileSystem.h"
#include "Foundation/Log/Log.h"

#include <cstdlib>
#include <cstring>

static const char kFrameLocationMarker[] = "(at ";

// Finds the marker and the colon that ends the path behind it. Returns false when either is missing.
static bool FindLocation(const QorvaStr& text, size_t from, size_t& pathStart, size_t& colon)
{
    size_t marker = text.find(kFrameLocationMarker, from);
    if (marker == QorvaStr::npos)
        return false;
    // sizeof counts the terminating zero, so the marker adds 5 - 1 = 4 characters. In "(at
    // C:/a.cs:12)" the path starts at "C", the colon search starts at "/", and the colon found is
    // the one before 12.
    pathStart = marker + sizeof(kFrameLocationMarker) - 1;
    // Skip a drive colon ("C:") right after the path's first character.
    size_t colonSearch = pathStart + 2 <= text.size() ? pathStart + 2 : pathStart;
    colon = text.find(':', colonSearch);
    return colon != QorvaStr::npos;
}

static int ReadLineNumber(const QorvaStr& text, size_t colon)
{
    // strtol stops at the first character that is not a digit, so ":12)" gives 12, and a colon
    // with no number behind it gives 0.
    return static_cast<int>(std::strtol(text.c_str() + colon + 1, nullptr, 10));
}

bool FindFirstStackFrameLocation(const QorvaStr& text, size_t& searchPosition, int& line, QorvaStr& file)
{
    size_t pathStart = 0, colon = 0;
    if (!FindLocation(text, searchPosition, pathStart, colon))
        return false;
    file.assign(text, pathStart, colon - pathStart);
    line = ReadLineNumber(text, colon);
    // Leaves the position on this frame's colon, so a further search finds the next frame. On
    // failure, the position and both outputs keep their old values.
    searchPosition = colon;
    return true;
}

bool IsPathInsideProjectFolder(const QorvaStr& path)
{
    // A path without a colon has no drive and counts as relative to the project. Others must begin
    // with the current directory's exact text, so case and slash direction matter.
    if (path.empty() || path.find(':') == QorvaStr::npos)
        return true;
    QorvaStr current = GetFileSystem().GetCurrentDirectory();
    return !current.empty() && path.compare(0, current.size(), current) == 0;
}

// Returns true when the first frame is outside the project, even if no better frame follows and
// the outputs still describe that first one. False does not mean the outputs are untouched: they
// are filled when the first frame is inside. With "C:/lib/a.cs:10" followed by "Assets/b.cs:7",
// the result is "Assets/b.cs" and 7.
bool ExtractFileAndLineFromStackTrace(const QorvaStr& processedStackTrace, int& line, QorvaStr& file)
{
    // The project folder test below asks the file system for the current directory, so it has to
    // exist first.
    if (!IsFileSystemCreated())
        return false;
    size_t position = 0;
    if (!FindFirstStackFrameLocation(processedStackTrace, position, line, file))
        return false;
    if (IsPathInsideProjectFolder(file))
        return false; // the first frame is the one the user wants; outputs already hold it

    size_t pathStart = 0, colon = 0;
    while (FindLocation(processedStackTrace, position, pathStart, colon))
    {
        QorvaStr candidate(processedStackTrace, pathStart, colon - pathStart);
        int candidateLine = ReadLineNumber(processedStackTrace, colon);
        for (char& c : candidate)
            if (c == '\\')
                c = '/';
        if (candidate.empty() || candidate.find(':') == QorvaStr::npos)
        {
            file = candidate;
            line = candidateLine;
            break;
        }
        position = colon;
    }
    return true;
}

// The entry holds bare pointers into info and message, so both must outlive it and stay unmodified
// while it is used. That is why the joined text goes into a string owned by the caller and not
// into a local one.
CppLogEntry BuildManagedExceptionEntry(const ManagedExceptionInfo& info, int instanceID, const char* prefix,
                                       QorvaStr& message)
{
    message = prefix != nullptr ? QorvaStr(prefix) + info.message : info.message;
    CppLogEntry entry = {};
    entry.message = message.c_str();
    entry.listenerStackTrace = info.processedStackTrace.c_str();
    entry.fileStackTrace = info.rawStackTrace.c_str();
    entry.errorNumber = info.errorNumber;
    entry.file = info.file.c_str();
    entry.line = info.line;
    entry.mode = kManagedExceptionLogMode;
    entry.instanceID = instanceID;
    entry.identifier = 0;
    entry.callback = nullptr;
    return entry;
}

void WriteManagedExceptionEntry(const ManagedExceptionInfo& info, int instanceID, const char* prefix)
{
    // Declared here so that the text the entry points to lives until the dispatch has returned.
    QorvaStr message;
    DispatchLogEntry(BuildManagedExceptionEntry(info, instanceID, prefix, message));
}
