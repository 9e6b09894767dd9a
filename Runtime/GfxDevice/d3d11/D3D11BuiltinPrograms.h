#pragma once
// The device's own programs, assembled ahead of time (BuiltinPrograms/*.asm, written into
// D3D11BuiltinPrograms.cpp by make_builtin_programs.py): the internal blit's vertex and pixel programs
// and the stream-output skinning programs.

#include <cstddef>
#include <cstdint>

struct D3D11BuiltinProgram
{
    const char* name;  // the source file's name without ".asm"
    const uint8_t* bytes;
    size_t size;
};

const D3D11BuiltinProgram* GetD3D11BuiltinPrograms(size_t* count);
// Null for a name without a program.
const D3D11BuiltinProgram* FindD3D11BuiltinProgram(const char* name);
