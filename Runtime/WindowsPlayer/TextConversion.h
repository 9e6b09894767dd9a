#pragma once
// Text at the Windows boundary: the engine's UTF-8 with "/" against the system's UTF-16 with "\\".

#include "Platform/Windows/WinTypes.h"

#include "Foundation/Strings/QorvaString.h"

typedef std::basic_string<WCHAR, std::char_traits<WCHAR>, stl_allocator<WCHAR, kMemString>> QorvaWideStr;

// The text in the code page; empty for length 0 or a failed conversion.
void ConvertWideToMultiByte(const WCHAR* text, int length, QorvaStr& out, UINT codePage);
// UTF-16 of the UTF-8 text; empty for length 0 or a failure.
void ConvertUTF8ToWide(const char* text, int length, QorvaWideStr& out);
// As ConvertUTF8ToWide with every "/" turned into "\\"; empty for null.
void ConvertUTF8ToWidePath(const char* text, QorvaWideStr& out);
// Converts with the terminator into buffer; an empty text there and 0 on failure, else the units written.
int ConvertUTF8ToWideBuffer(const char* text, WCHAR* buffer, int capacity);
// UTF-8 with every "\\" turned into "/"; empty for null.
void ConvertWidePathToUTF8(const WCHAR* text, QorvaStr& out);
