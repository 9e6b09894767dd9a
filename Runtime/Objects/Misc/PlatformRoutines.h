#pragma once
// Small routines other subsystems call when they hand text or symbols to the platform: UTF-8 to
// UTF-16 wide strings, and a null-safe lookup of an exported function in a loaded library.

#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Strings/QorvaString.h"

#include <cstddef>
#include <string>

// UTF-16 text as the platform's wide-character calls take it; grows under the "String" label.
typedef std::basic_string<char16_t, std::char_traits<char16_t>, stl_allocator<char16_t, kMemString> > QorvaWideStr;

// The number of UTF-16 units the bytes convert to, as the platform's UTF-8 conversion counts
// them: each ill-formed or cut-off sequence becomes one U+FFFD, characters above U+FFFF a
// surrogate pair.
size_t CountUTF8ToWideUnits(const char* utf8, size_t length);

// Replaces the output with the conversion of length bytes; an empty output for length 0 or for
// input that converts to nothing. The output holds exactly the converted units.
void ConvertUTF8ToWide(const char* utf8, size_t length, QorvaWideStr& output);

// The platform's symbol lookup in a loaded library (the player shell installs it).
typedef void* (*ProcAddressFunction)(void* library, const char* name);
void SetProcAddressFunction(ProcAddressFunction lookup);

// Null for a null library (without asking the platform); otherwise the platform's answer.
void* GetProcAddressOrNull(void* library, const QorvaStr& name);
