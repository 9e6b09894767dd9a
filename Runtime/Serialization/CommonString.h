#pragma once
// The table of common names that type trees refer to by offset instead of storing them. Two
// names that both lie inside the block are equal exactly when their addresses are equal.

#include <cstdint>

enum
{
    kCommonStringBlockSize = 1042,
    kCommonStringBit = 0x80000000u
};

const char* GetCommonStringBlock();
// The byte position of a common name in the block, -1 when the text is not one of them.
int32_t FindCommonStringOffset(const char* text);
// Whether an offset is the first byte of a name in the block.
bool IsCommonStringName(uint32_t offset);

inline bool IsInCommonStringBlock(const char* text)
{
    const char* block = GetCommonStringBlock();
    return text >= block && text < block + kCommonStringBlockSize;
}

// Type and field names: by address when both are common names, else character by character.
bool TypeTreeNamesEqual(const char* a, const char* b);
