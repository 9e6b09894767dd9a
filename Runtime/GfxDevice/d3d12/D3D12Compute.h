#pragma once
// Compute on the Direct3D 12 device: compute programs (their code, made into a compute pipeline state
// per root signature), the kernels' constant buffers, compute buffers in the default heap with their
// unordered-access and shader-resource views and an optional 4-byte counter, the process-wide compute
// binding block, direct and indirect dispatch, and the draw-argument signature of indirect procedural
// draws. The core device owns one D3D12ComputeDevice.

#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/ShaderDeviceTypes.h"
#include "GfxDevice/d3d12/D3D12Descriptors.h"
#include "GfxDevice/d3d12/D3D12RootSignature.h"
#include "Platform/Direct3D12/D3D12.h"

#include <cstdint>
#include <unordered_map>

class D3D12CommandContext;
class D3D12DeviceFrames;
class GfxDeviceD3D12;

// Flag bits of CreateComputeBuffer.
enum
{
    kD3D12ComputeBufferRaw = 1u << 0,
    kD3D12ComputeBufferAppend = 1u << 1,
    kD3D12ComputeBufferCounter = 1u << 2,
    kD3D12ComputeBufferIndirectArguments = 1u << 8,
};

struct D3D12ComputeProgram
{
    uint8_t* code;
    uint64_t size;
};

struct D3D12ConstantBuffer
{
    uint32_t size;
    uint8_t* data;
    bool dirty;
    uint64_t gpuAddress;  // of the last upload (0: none)
};

class D3D12ComputeBuffer
{
public:
    virtual ~D3D12ComputeBuffer();
    uint64_t size = 0;
    d3d12::ID3D12Resource* resource = nullptr;
};

struct D3D12ComputeBufferViews
{
    D3D12ComputeBuffer* buffer = nullptr;
    D3D12DescriptorHandle srv;
    D3D12DescriptorHandle uav;
    D3D12ComputeBuffer* counter = nullptr;
    uint64_t count = 0;
    uint64_t stride = 0;
    uint32_t flags = 0;
};

// Stage 0 of the compute bindings: 32 shader-resource and sampler slots, 16 unordered-access and
// constant-buffer slots, each count the highest slot bound + 1 (the constant-buffer count is never reset).
struct D3D12ComputeBindings
{
    d3d12::D3D12_CPU_DESCRIPTOR_HANDLE srv[32];
    d3d12::ID3D12Resource* srvResource[32];
    d3d12::D3D12_CPU_DESCRIPTOR_HANDLE sampler[32];
    d3d12::D3D12_CPU_DESCRIPTOR_HANDLE uav[16];
    d3d12::ID3D12Resource* uavResource[16];
    D3D12ConstantBuffer* cb[16];
    uint8_t srvCount;
    uint8_t cbCount;
    uint8_t samplerCount;
    uint8_t uavCount;
};

class D3D12ComputeDevice
{
public:
    explicit D3D12ComputeDevice(GfxDeviceD3D12& core);
    ~D3D12ComputeDevice();
    D3D12ComputeDevice(const D3D12ComputeDevice&) = delete;
    D3D12ComputeDevice& operator=(const D3D12ComputeDevice&) = delete;

    ComputeProgramHandle CreateProgram(const uint8_t* code, uint64_t size);
    void DestroyProgram(ComputeProgramHandle& handle);
    void CreateConstantBuffers(uint32_t count, const uint32_t* sizes, ConstantBufferHandle* out);
    void DestroyConstantBuffers(uint32_t count, ConstantBufferHandle* handles);
    void SetConstantBufferData(uint32_t count, const ConstantBufferHandle* handles, uint32_t dirtyMask, const uint8_t* data,
                               const uint32_t* sizes, const uint32_t* offsets, const int* slots);
    // Returns the UAV count.
    int SetResources(uint32_t textureCount, const TextureID* textures, const int* textureSlots, uint32_t samplerCount, const uint32_t* samplers,
                     uint32_t bufferCount, const ComputeBufferID* buffers, const int* bufferSlots, uint32_t uavCount,
                     const ComputeBufferID* uavs, const uint32_t* uavSlots);
    void Dispatch(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z);
    void DispatchIndirect(ComputeProgramHandle handle, ComputeBufferID arguments, uint32_t offset);
    // The argument buffer brought to INDIRECT_ARGUMENT for an indirect draw; null without a buffer.
    d3d12::ID3D12Resource* PrepareIndirectArguments(D3D12CommandContext& context, ComputeBufferID arguments);
    d3d12::ID3D12CommandSignature* GetDrawSignature() const { return m_DrawSignature; }

    void CreateBuffer(ComputeBufferID id, uint64_t count, uint64_t stride, uint32_t flags);
    void DestroyBuffer(ComputeBufferID id);
    void SetBufferData(ComputeBufferID id, const void* data, uint64_t size);
    void GetBufferData(ComputeBufferID id, void* destination, uint64_t size);
    void SetCounterValue(ComputeBufferID id, uint32_t value);
    void CopyCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset);
    D3D12ComputeBufferViews* Find(ComputeBufferID id);

    const D3D12ComputeBindings& GetBindings() const { return m_Bindings; }
    const D3D12DescriptorHandle& GetNullBufferSRV() const { return m_NullBufferSRV; }
    D3D12CPUDescriptorAllocator& GetViewAllocator() { return *m_Views; }
    size_t GetPipelineStateCount() const { return m_PipelineStates.size(); }

private:
    // Creates (or recreates) the buffer's resource of `size` bytes; false, said, when it fails.
    bool CreateResource(D3D12ComputeBuffer& buffer, uint64_t size);
    void MakeViews(D3D12ComputeBufferViews& views);
    void Upload(D3D12CommandContext& context, D3D12ComputeBuffer& buffer, const void* data, uint64_t size);
    bool ApplyComputeState(D3D12CommandContext& context, D3D12ComputeProgram& program);
    void ResetBindings();
    void ReleaseDeferred(int kind, void* object);

    GfxDeviceD3D12& m_Core;
    // The device's view descriptor allocator and null views (the texture table's), and the null
    // constant-buffer and unordered-access views of this block's own.
    D3D12CPUDescriptorAllocator* m_Views;
    D3D12DescriptorHandle m_NullCBV;
    D3D12DescriptorHandle m_NullTextureSRV;
    D3D12DescriptorHandle m_NullBufferSRV;
    D3D12DescriptorHandle m_NullBufferUAV;
    D3D12ComputeBindings m_Bindings{};
    std::unordered_map<ComputeBufferID, D3D12ComputeBufferViews> m_Buffers;
    struct PipelineKey
    {
        const D3D12ComputeProgram* program;
        d3d12::ID3D12RootSignature* rootSignature;
        bool operator==(const PipelineKey& other) const { return program == other.program && rootSignature == other.rootSignature; }
    };
    struct PipelineKeyHash
    {
        size_t operator()(const PipelineKey& key) const
        {
            return std::hash<const void*>()(key.program) * 31u ^ std::hash<const void*>()(key.rootSignature);
        }
    };
    std::unordered_map<PipelineKey, d3d12::ID3D12PipelineState*, PipelineKeyHash> m_PipelineStates;
    d3d12::ID3D12CommandSignature* m_DispatchSignature = nullptr;
    d3d12::ID3D12CommandSignature* m_DrawSignature = nullptr;
};
