// The device's program table: the byte arrays are made at build time (ShaderModel/make_programs.py)
// from BuiltinPrograms/*.asm and the skinning programs both Shader Model 4/5 devices share.
#include "GfxDevice/d3d11/D3D11BuiltinPrograms.h"

#include <cstring>

#include "ShaderModel/D3D11BuiltinProgramTable.h"

const D3D11BuiltinProgram* GetD3D11BuiltinPrograms(size_t* count)
{
    *count = sizeof(kPrograms) / sizeof(kPrograms[0]);
    return kPrograms;
}

const D3D11BuiltinProgram* FindD3D11BuiltinProgram(const char* name)
{
    for (const D3D11BuiltinProgram& program : kPrograms)
        if (std::strcmp(program.name, name) == 0)
            return &program;
    return nullptr;
}
