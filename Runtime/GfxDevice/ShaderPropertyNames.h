#pragma once

// Shader property ids. The top two bits of an id say where its name lives: 00 an interned name
// (its position in order of first use, from 0), 01 a built-in vector, 10 a built-in matrix, 11 a
// built-in texture (low 30 bits: the built-in's index). -1 is "not initialised" and reads
// "<noninit>". Until the start-up table has created the name table, Init queues the variable and
// its text (the variable stays -1 and must stay where it is); the table's start resolves every
// queued name in queueing order.

#include <cstdint>

// True once the start-up table has created the name table.
bool IsShaderPropertyNameTableStarted();

namespace Tinctor
{
struct FastPropertyName
{
    int index = -1;

    FastPropertyName() {}
    explicit FastPropertyName(const char* name) { Init(name); }
    void Init(const char* name);
    const char* GetName() const;
    bool operator==(const FastPropertyName& other) const { return index == other.index; }
    bool operator!=(const FastPropertyName& other) const { return index != other.index; }
    bool operator<(const FastPropertyName& other) const { return index < other.index; }
    bool IsBuiltin() const { return index != -1 && (index & (int)0xC0000000) != 0; }
    bool IsBuiltinVector() const { return index != -1 && (index & (int)0xC0000000) == 0x40000000; }
    bool IsBuiltinMatrix() const { return index != -1 && (index & (int)0xC0000000) == (int)0x80000000; }
    bool IsBuiltinTexEnv() const { return index != -1 && (index & (int)0xC0000000) == (int)0xC0000000; }
    int BuiltinIndex() const { return index & 0x3FFFFFFF; }
};
}  // namespace Tinctor

// The id of a name (interning it when new); after start-up only.
int GetFastPropertyNameIndex(const char* name);
// The 28-bit hash of a name that animation curves store: CRC-32 of its bytes & 0x0FFFFFFF.
uint32_t GetPropertyNameHash(const char* name);
// The id of a resolved name with that hash (the last in name order when several share it); -1 when
// none has it.
Tinctor::FastPropertyName FindPropertyNameByHash(uint32_t hash);

// The name table's start and stop; the start-up table runs them at order 0.
void InitializeFastPropertyNames();
void CleanupFastPropertyNames();
