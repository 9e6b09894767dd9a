#pragma once

#include <cstdint>

// 32-bit FNV-1a over a zero-terminated text, each byte taken as a signed char, followed by a mix.
// Used for names compared often (input axes): equal hashes are checked before the names.
uint32_t FNV1aStringHash(const char* text);
