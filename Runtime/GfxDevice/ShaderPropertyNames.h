#pragma once

// Shader property ids: built-in parameter names become their index with a kind tag in the top two
// bits (vectors 0x40000000, matrices 0x80000000, texture environments 0xC0000000); any other
// name gets the next free id (from 0). -1 means no name. Until the start-up table has created the
// name table, Init records a request instead (the variable stays -1 and must stay where it is until
// then) and the table's start interns every request in recording order.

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
    bool IsBuiltin() const { return index != -1 && (index & (int)0xC0000000) != 0; }
    bool IsBuiltinVector() const { return index != -1 && (index & (int)0xC0000000) == 0x40000000; }
    bool IsBuiltinMatrix() const { return index != -1 && (index & (int)0xC0000000) == (int)0x80000000; }
    bool IsBuiltinTexEnv() const { return index != -1 && (index & (int)0xC0000000) == (int)0xC0000000; }
    int BuiltinIndex() const { return index & 0x3FFFFFFF; }
};
}  // namespace Tinctor
