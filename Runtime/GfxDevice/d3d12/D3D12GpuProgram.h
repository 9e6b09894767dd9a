#pragma once
// Programs of the Direct3D 12 back end: the compiled data stored with the shader (a 6-byte header of
// format version 1 and the five binding counts, then the DXBC bytecode), their stage and level, the
// check of their counts against the device's resource binding tier, and the writing of parameter
// values into constant-buffer blocks.

#include "Foundation/Containers/DynamicArray.h"
#include "GfxDevice/GpuProgram.h"
#include "Platform/Direct3D12/D3D12.h"

#include <cstddef>
#include <cstdint>

class D3D12GpuProgram : public GpuProgram
{
public:
    D3D12GpuProgram() : m_Bytecode(kMemGfxDevice) {}

    enum CountIndex
    {
        kSRVs = 0,
        kCBVs = 1,
        kSamplers = 2,
        kUAVs = 3,
        kInputPrimitive = 4,
    };
    // 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain.
    int GetStage() const { return stageKind; }
    // 4, 7, or 1 for the unsupported types 13 and 14.
    int GetLevel() const { return m_Value; }
    uint8_t GetCount(CountIndex index) const { return m_Counts[index]; }
    bool HasBytecode() const { return !m_Bytecode.empty(); }
    d3d12::D3D12_SHADER_BYTECODE GetBytecode() const { return {m_Bytecode.data(), m_Bytecode.size()}; }

private:
    friend GpuProgram* CreateD3D12GpuProgram(ShaderGpuProgramType type, const uint8_t* blob, size_t size);
    dynamic_array<uint8_t> m_Bytecode;
    uint8_t m_Counts[5] = {};
};

// A program of type 13 to 22 from its data, or null (with an error) for any other type. Data of
// another format version, or shorter than its header, leaves the program without bytecode.
GpuProgram* CreateD3D12GpuProgram(ShaderGpuProgramType type, const uint8_t* blob, size_t size);

// Logs the first count of a program (SRVs, CBVs, samplers) past the limits of binding tier 1 or 2.
void CheckD3D12BindingTier(int tier, const uint8_t* counts);

// A constant-buffer block of the device: its bytes, whether they changed since their last upload, and
// the GPU address of that upload.
struct D3D12ConstantBlock
{
    uint32_t size = 0;
    uint8_t* data = nullptr;
    bool dirty = true;
    uint64_t gpuAddress = 0;
};

// Writes one section of a values stream into the block: records {32-bit header: low 16 bits the
// parameter's index in the buffer's value list (signed), high 16 bits the element count; then the
// data} until an index of -1. Every write is checked against the block's size and the parameter list
// (an error, and the section is left). Returns the bytes of the section read, terminator included.
size_t WriteD3D12ConstantBufferSection(D3D12ConstantBlock& block, const GpuProgramConstantBuffer& buffer, const uint8_t* section,
                                       size_t sectionSize);
