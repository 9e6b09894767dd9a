#pragma once

// Shader keywords: names registered once in one global registry, each given the next small index
// (0 to 127; the 29 built-in keywords take 0 to 28 at start-up), and sets of them as 128 bits.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/QorvaString.h"

#include <cstdint>
#include <vector>

enum { kMaxShaderKeywords = 128 };

typedef int ShaderKeyword;

struct ShaderKeywordSet
{
    uint64_t bits[2] = {0, 0};

    void Enable(ShaderKeyword k) { bits[k >> 6] |= uint64_t(1) << (k & 63); }
    void Disable(ShaderKeyword k) { bits[k >> 6] &= ~(uint64_t(1) << (k & 63)); }
    bool IsEnabled(ShaderKeyword k) const { return (bits[k >> 6] >> (k & 63)) & 1; }
    void Merge(const ShaderKeywordSet& other)
    {
        bits[0] |= other.bits[0];
        bits[1] |= other.bits[1];
    }
    bool IsEmpty() const { return (bits[0] | bits[1]) == 0; }
    int Count() const { return __builtin_popcountll(bits[0]) + __builtin_popcountll(bits[1]); }
    bool operator==(const ShaderKeywordSet& other) const { return bits[0] == other.bits[0] && bits[1] == other.bits[1]; }
    bool operator!=(const ShaderKeywordSet& other) const { return !(*this == other); }
};

typedef std::vector<QorvaStr> ShaderKeywordNames;

// The index of a name, registering it when new; past 128 names the message is logged once per name
// and 127 returned. After start-up only.
ShaderKeyword GetOrCreateShaderKeyword(const char* name);
// The name registered with that index, empty when none has it (creates the registry when missing).
QorvaStr GetShaderKeywordName(ShaderKeyword index);
int GetShaderKeywordCount();
void InitializeShaderKeywords();
void CleanupShaderKeywords();

// Names separated by spaces (0x20 only) to a set, registering new names.
ShaderKeywordSet ShaderKeywordSetFromNames(const char* names);
// The names of a set's keywords, sorted ascending.
void ShaderKeywordSetToNames(const ShaderKeywordSet& set, ShaderKeywordNames& out);
QorvaStr ShaderKeywordSetToString(const ShaderKeywordSet& set);
// The names sorted ascending and joined with single spaces; the list itself is unchanged.
QorvaStr ShaderKeywordNamesToString(const ShaderKeywordNames& names);
QorvaStr JoinShaderKeywordNames(const ShaderKeywordNames& names);
