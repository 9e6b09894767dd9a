#pragma once
// What the setters of a Direct3D 12 device record between draws beside the requested graphics state
// and the texture slots: the active programs of slots 0 to 5 with their parameter tables, the requested
// pipeline-state and root-signature keys, the blocks each stage's constant buffers are written into,
// where each built-in matrix goes, the compute buffers read through shader-resource slots and the
// eight random-write targets of draws. One plain record, so that a graphics-jobs device takes the core
// device's with one copy (and then looks the blocks up again in its own map).

#include "GfxDevice/d3d12/D3D12PipelineStates.h"
#include "GfxDevice/d3d12/D3D12RootSignature.h"

#include <cstdint>
#include <type_traits>

class D3D12GpuProgram;
class GpuProgramParameters;
struct D3D12ConstantBlock;

struct D3D12BuiltinTarget
{
    D3D12ConstantBlock* block;
    uint32_t offset;
};

struct D3D12BindingState
{
    D3D12GpuProgram* programs[6];
    const GpuProgramParameters* parameters[6];
    D3D12PipelineStateKey pipelineKey;
    D3D12RootSignatureKey rootKey;
    D3D12ConstantBlock* stageBuffers[6][16];
    D3D12BuiltinTarget builtinTargets[6][6];
    uint32_t builtinsUsed;
    // Per stage and shader-resource slot, the compute buffer bound there (0: a texture or nothing).
    uint32_t computeBuffers[6][32];
    // Random-write targets: a texture id or a compute-buffer id per index (0 none), and whether any
    // was set since the last clear.
    uint32_t randomWriteTextures[8];
    uint32_t randomWriteBuffers[8];
    bool hasRandomWriteTargets;

    void Reset()
    {
        for (int s = 0; s < 6; ++s)
        {
            programs[s] = nullptr;
            parameters[s] = nullptr;
            for (int i = 0; i < 16; ++i)
                stageBuffers[s][i] = nullptr;
            for (int i = 0; i < 6; ++i)
                builtinTargets[s][i] = D3D12BuiltinTarget{nullptr, 0};
        }
        for (int i = 0; i < 5; ++i)
            pipelineKey.programs[i] = nullptr;
        rootKey = D3D12RootSignatureKey{};
        builtinsUsed = 0;
        ClearComputeBuffers();
        ClearRandomWriteTargets();
    }
    void ClearComputeBuffers()
    {
        for (int s = 0; s < 6; ++s)
            for (int i = 0; i < 32; ++i)
                computeBuffers[s][i] = 0;
    }
    void ClearRandomWriteTargets()
    {
        for (int i = 0; i < 8; ++i)
            randomWriteTextures[i] = randomWriteBuffers[i] = 0;
        hasRandomWriteTargets = false;
    }
};
static_assert(std::is_trivially_copyable_v<D3D12BindingState>, "the binding state is copied as a whole");
