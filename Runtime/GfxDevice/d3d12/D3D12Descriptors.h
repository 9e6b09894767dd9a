#pragma once
// Descriptors the back end makes once: non-shader-visible pages of 256 descriptors handed out slot by
// slot, the process-wide sampler cache (one descriptor per distinct sampler key, shared by every
// texture with those settings, kept until the cache goes), the view dimensions of render surfaces and
// the per-mip views that mip generation reads.

#include "Foundation/Containers/DynamicArray.h"
#include "Platform/Direct3D12/D3D12.h"

#include <cstdint>
#include <cstring>

struct D3D12DescriptorPage;

struct D3D12DescriptorHandle
{
    d3d12::D3D12_CPU_DESCRIPTOR_HANDLE cpu{0};
    D3D12DescriptorPage* page = nullptr;
    bool IsSet() const { return page != nullptr; }
};

class D3D12CPUDescriptorAllocator
{
public:
    static constexpr uint32_t kPageSize = 256;
    explicit D3D12CPUDescriptorAllocator(d3d12::D3D12_DESCRIPTOR_HEAP_TYPE type);
    ~D3D12CPUDescriptorAllocator();
    D3D12CPUDescriptorAllocator(const D3D12CPUDescriptorAllocator&) = delete;
    D3D12CPUDescriptorAllocator& operator=(const D3D12CPUDescriptorAllocator&) = delete;

    // A free slot of the current page, else of the first page with one, else of a new page.
    D3D12DescriptorHandle Allocate();
    // Gives the slot back to its page and clears the handle.
    void Free(D3D12DescriptorHandle& handle);
    size_t GetPageCount() const { return m_Pages.size(); }
    // The page's slot of a handle (tests).
    uint32_t SlotOf(const D3D12DescriptorHandle& handle) const;
    size_t PageIndexOf(const D3D12DescriptorHandle& handle) const;

private:
    d3d12::D3D12_DESCRIPTOR_HEAP_TYPE m_Type;
    uint32_t m_Increment;
    dynamic_array<D3D12DescriptorPage*> m_Pages;
    D3D12DescriptorPage* m_Current = nullptr;
};

// 8 bytes compared as one word: mip bias; filter (0 point, 1 bilinear, 2 trilinear); wrap (0 repeat,
// 1 clamp); anisotropy; flags (bit 0 the texture's sampler setting, bit 1 a depth texture sampled
// with comparison, bit 2 comparison disabled).
struct D3D12SamplerKey
{
    float mipBias = 0.0f;
    uint8_t filter = 0;
    uint8_t wrap = 0;
    uint8_t anisotropy = 0;
    uint8_t flags = 0;
    uint64_t Word() const
    {
        uint64_t word;
        std::memcpy(&word, this, 8);
        return word;
    }
};
static_assert(sizeof(D3D12SamplerKey) == 8, "a sampler key is 8 bytes");

d3d12::D3D12_SAMPLER_DESC MakeD3D12SamplerDesc(const D3D12SamplerKey& key);

// The sampler cache (one per process, made with the device).
void InitializeD3D12Samplers();
void CleanupD3D12Samplers();
// The descriptor of the key, made on first use; every call holds one count.
D3D12DescriptorHandle GetD3D12Sampler(const D3D12SamplerKey& key);
void ReleaseD3D12Sampler(const D3D12SamplerKey& key, D3D12DescriptorHandle& handle);
// 0 point clamp, 1 bilinear clamp, 2 point repeat, 3 bilinear repeat.
D3D12DescriptorHandle GetD3D12BuiltinSampler(int index);
// Key 0 (point, repeat): what empty sampler slots hold.
D3D12DescriptorHandle GetD3D12DefaultSampler();
// Distinct keys in the cache and the count of one (tests).
int CountD3D12SamplerKeys();
int GetD3D12SamplerReferenceCount(const D3D12SamplerKey& key);

// A texture's sampler: holds the cache's descriptor of its key.
class D3D12Sampler
{
public:
    D3D12Sampler() : m_Handle(GetD3D12Sampler(m_Key)) {}
    ~D3D12Sampler() { Release(); }
    D3D12Sampler(const D3D12Sampler&) = delete;
    D3D12Sampler& operator=(const D3D12Sampler&) = delete;

    void SetKey(const D3D12SamplerKey& key);
    // A new key from the settings and the old key's depth bit; nothing when it equals the old key.
    void SetParams(int filter, int wrap, int anisotropy, float mipBias, bool settingFlag, int comparisonMode);
    void Release();
    const D3D12SamplerKey& GetKey() const { return m_Key; }
    const D3D12DescriptorHandle& GetHandle() const { return m_Handle; }

private:
    D3D12SamplerKey m_Key;
    D3D12DescriptorHandle m_Handle;
};

// View dimensions of a render surface by TextureDimension (2 2D, 3 3D, 4 cube, 5 2D array); 0 with an
// error for any other.
d3d12::D3D12_RTV_DIMENSION GetRTVDimension(int textureDimension, bool multisampled);
d3d12::D3D12_SRV_DIMENSION GetSRVDimension(int textureDimension, bool multisampled);

// The per-mip shader-resource views of a colour surface with two or more mips: mips 0 to count - 2,
// for each face of a cube (face-major) or once, one mip level each; cubes and 2D arrays as
// one-slice 2D arrays. Each view is a descriptor of the allocator.
void CreateD3D12PerMipViews(d3d12::ID3D12Resource* resource, d3d12::DXGI_FORMAT format, int textureDimension, int mipCount,
                            D3D12CPUDescriptorAllocator& allocator, dynamic_array<D3D12DescriptorHandle>& views);
