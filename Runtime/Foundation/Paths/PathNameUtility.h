#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Foundation/Strings/QorvaString.h"

// Engine paths use '/' as the separator. These routines work on the characters only; nothing
// here touches the file system.

// Joins with exactly one separator at the junction (none when either side is empty).
QorvaStr AppendPathName(std::string_view a, std::string_view b);
QorvaStr AppendPathNameWithBackslash(std::string_view a, std::string_view b);
// name + "." + extension; the name alone when the extension is empty.
QorvaStr AppendPathNameExtension(std::string_view name, std::string_view extension);

// The part after the last '/' (the whole path when there is none).
QorvaStr GetLastPathNameComponent(std::string_view path);
const char* GetLastPathNameComponent(const char* characters, size_t length);
// The text after the last '.' of the last component; empty when that component has none.
QorvaStr GetPathNameExtension(std::string_view path);
// The path without the extension of its last component.
QorvaStr DeletePathNameExtension(std::string_view path);

// The path without its last component and the separators around it. "/a" gives "/"; a path
// without a separator before its last component, or one of separators only, gives "".
QorvaStr DeleteLastPathNameComponentWithSeparators(std::string_view path, std::string_view separators);
QorvaStr DeleteLastPathNameComponent(std::string_view path);
QorvaStr DeleteLastPathNameComponentAnySeparator(std::string_view path);
// The part after the first '/'; empty when there is none.
QorvaStr DeleteFirstPathNameComponent(std::string_view path);
// Drops one leading '/' unless the path is "/" or a network path ("//server").
QorvaStr StripLeadingSlash(std::string_view path);

// Skips base (at the start with exact, else up to the end of its first occurrence) and the
// separators that follow; returns a pointer into path.
const char* SkipPathPrefix(const char* path, const char* base, size_t baseLength, bool exact);

// In place.
void ConvertBackslashesToSlashes(char* text);
void ConvertBackslashesToSlashes(QorvaStr& path);
void ConvertSlashesToBackslashes(QorvaStr& path);

// Converts a UTF-8 path to zero-terminated UTF-16 with '\' separators, for Windows-shaped calls.
// False, with an empty output, when the path is not valid UTF-8 or does not fit the buffer.
bool PathToWide(std::string_view path, uint16_t* buffer, size_t bufferSize);
