#pragma once
#include <string>

#include "Foundation/Memory/StlAllocator.h"

// The engine string: its memory is charged to the label String.
typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemString>> QorvaStr;
// A short-lived string on the calling thread's temporary allocator.
typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemTempAlloc>> QorvaTempStr;
