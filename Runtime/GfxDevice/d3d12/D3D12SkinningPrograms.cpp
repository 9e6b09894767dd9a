// The device's skinning programs: the byte arrays are made at build time (ShaderModel/make_programs.py)
// from the skinning programs both Shader Model 4/5 devices share.
#include "GfxDevice/d3d12/D3D12Skinning.h"

#include "ShaderModel/D3D12SkinningProgramTable.h"

const D3D12SkinningProgram& GetD3D12SkinningProgram(int index)
{
    return kPrograms[index];
}
