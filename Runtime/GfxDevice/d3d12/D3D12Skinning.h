#pragma once
// GPU skinning on Direct3D 12: twelve built-in vertex programs (Shader Model 5.0, made and assembled
// at build time by ShaderModel/make_programs.py) that read a structured bone buffer (t0, three rows
// of 48 bytes a bone) and write each skinned vertex into a structured buffer (u0) at its vertex id;
// the table each device holds, the choice of a program from a channel mask and bone count, and a
// renderer's bone buffer (D3D12SkinPoseBuffer).

#include "GfxDevice/GfxDeviceObjects.h"
#include "GfxDevice/d3d12/D3D12Descriptors.h"
#include "Platform/Direct3D12/D3D12.h"

#include <cstddef>
#include <cstdint>

class Matrix4x4f;
class D3D12CommandList;
class D3D12DeviceFrames;

struct D3D12SkinningProgram
{
    const char* name;
    const uint8_t* code;
    size_t size;
};
// Program layout x 3 + group (group 0, 1, 2 for 1, 2, 4 bones a vertex).
const D3D12SkinningProgram& GetD3D12SkinningProgram(int index);

struct D3D12SkinningShader
{
    const uint8_t* code;
    size_t size;
    uint32_t outputStride;
};
// Entry i: layout i mod 4, group i div 4.
struct D3D12SkinningShaderTable
{
    D3D12SkinningShaderTable();
    D3D12SkinningShader entries[12];
};
// Channel mask 1 -> 0, 3 -> 1, 131 -> 2, 129 -> 3; another mask logs "Unsupported vertex format for
// GPU skinning." and gives 0.
int GetSkinningVertexLayoutIndex(uint32_t channelMask);
// The entry of the mask's layout and the bone group (1, 2, 4 bones; anything else is group 0).
const D3D12SkinningShader& GetSkinningShader(const D3D12SkinningShaderTable& table, uint32_t channelMask, int bonesPerVertex);
int GetSkinningShaderIndex(uint32_t channelMask, int bonesPerVertex);

// A renderer's bones: a default-heap buffer of 48 bytes a bone and its shader-resource view.
class D3D12SkinPoseBuffer : public GPUSkinningInfo
{
public:
    ~D3D12SkinPoseBuffer() override;
    int GetBoneCount() const override { return boneCount; }
    // Writes the bones' first three rows through the list's upload memory; the buffer is made again
    // only when the count changes (the old one released after the frame). A count of 0 or below makes
    // nothing.
    void Update(D3D12DeviceFrames& frames, D3D12CommandList& list, const Matrix4x4f* matrices, int count);

    d3d12::ID3D12Resource* boneBuffer = nullptr;
    D3D12DescriptorHandle view;
    int boneCount = 0;
};
