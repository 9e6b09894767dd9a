#pragma once
// The device's own programs, assembled at build time by ShaderModel/make_programs.py: the internal
// blit's vertex and pixel programs (BuiltinPrograms/*.asm) and the stream-output skinning programs
// (ShaderModel/skinning_programs.py, the source the Direct3D 12 device's skinning programs share).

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
