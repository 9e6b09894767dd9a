#pragma once
// What the setters of a Direct3D 12 device record between draws beside the requested graphics state
// and the texture slots: the active programs of slots 0 to 5 with their parameter tables, the requested
// pipeline-state and root-signature keys, the blocks each stage's constant buffers are written into and
// where each built-in matrix goes. One plain record, so that a graphics-jobs device takes the core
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
    }
};
static_assert(std::is_trivially_copyable_v<D3D12BindingState>, "the binding state is copied as a whole");
