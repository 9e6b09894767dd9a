#pragma once
// Pipeline states and what they are made of: the engine's render-state objects kept as copies of their
// descriptions, vertex declarations as input-element arrays, and the key of everything a draw bakes
// into one pipeline state. Keys are hashed and compared as raw bytes (no padding left uninitialised).

#include "Foundation/Hashes/MurmurHash.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/VertexDeclarationCache.h"
#include "Platform/Direct3D12/D3D12.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

class D3D12GpuProgram;

constexpr uint32_t kD3D12ObjectCacheSeed = 0xdeadbeefu;

struct D3D12VertexDeclaration
{
    d3d12::D3D12_INPUT_ELEMENT_DESC elements[kShaderChannelCount];
};

// The eight input elements of a channel layout (absent channels stay as R8G8B8A8_UNORM at slot 0).
void FillD3D12InputElements(const VertexChannelsLayout& layout, d3d12::D3D12_INPUT_ELEMENT_DESC* elements);

class D3D12VertexDeclarationCache : public VertexDeclarationCache
{
protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
    void ReleaseVertexDeclaration(VertexDeclaration* declaration) override;
};

struct D3D12PipelineStateKey
{
    d3d12::ID3D12RootSignature* rootSignature;
    const D3D12GpuProgram* programs[5];  // vertex, fragment, geometry, hull, domain
    const D3D12VertexDeclaration* declaration;
    const void* states[4];  // blend, raster, depth, stencil copies
    uint32_t renderTargetFormats[8];
    uint32_t depthStencilFormat;
    int32_t sampleCount;
    int32_t topology;
    float depthBiasOffset;
    float slopeBiasOffset;
    int32_t cullOverride;
    uint32_t flags;  // bit 0 invert culling, 1 front-face flip, 2 inverted projection, 3 wireframe
    uint32_t reserved;
};
static_assert(sizeof(D3D12PipelineStateKey) == 152, "no padding in the key");

// A map keyed by the raw bytes of a key type, hashed with MurmurHash3 (x64, 128-bit).
template <class Key>
struct D3D12KeyHash
{
    size_t operator()(const Key& key) const
    {
        uint64_t h[2];
        MurmurHash3_x64_128(&key, static_cast<int>(sizeof(Key)), kD3D12ObjectCacheSeed, h);
        return static_cast<size_t>(h[0] ^ h[1]);
    }
};
template <class Key>
struct D3D12KeyEqual
{
    bool operator()(const Key& a, const Key& b) const { return std::memcmp(&a, &b, sizeof(Key)) == 0; }
};

// The graphics pipeline-state description of a key.
void BuildD3D12GraphicsPipelineDesc(const D3D12PipelineStateKey& key, bool logicOps, d3d12::D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc);
// The pipeline state of a key, or null with "d3d12: could not create a pipeline state object [%x]\n".
d3d12::ID3D12PipelineState* CreateD3D12GraphicsPipelineState(const D3D12PipelineStateKey& key);

// Copies of the engine's render-state descriptions, one per distinct description (all bytes count).
template <class Description, class Object>
class D3D12StateCopies
{
public:
    ~D3D12StateCopies() { Clear(); }
    Object* Get(const Description& description)
    {
        std::string bytes(reinterpret_cast<const char*>(&description), sizeof(Description));
        auto it = m_Copies.find(bytes);
        if (it != m_Copies.end())
            return it->second;
        Object* copy = new Object();
        copy->sourceState = description;
        m_Copies.emplace(std::move(bytes), copy);
        return copy;
    }
    void Clear()
    {
        for (auto& entry : m_Copies)
            delete entry.second;
        m_Copies.clear();
    }
    size_t Size() const { return m_Copies.size(); }

private:
    std::map<std::string, Object*> m_Copies;
};
