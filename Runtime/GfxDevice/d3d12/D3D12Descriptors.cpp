/*
 * Hands out CPU descriptors from growing pages and builds on that a sampler cache keyed by an
 * 8-byte word. A sampler request looks up its key, and on a miss takes a slot from the cache's own
 * allocator, writes the descriptor there and inserts the entry. Texture samplers hold one count on
 * their key and swap it when settings change, but a count of zero frees nothing. The global cache
 * must be initialized before samplers are requested, otherwise handles come back unset. The
 * remaining functions map texture dimensions to view dimensions and create one view per source
 * mip.
 */
#include "GfxDevice/d3d12/D3D12Descriptors.h"

#include "Foundation/Hashes/MurmurHash.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/d3d12/D3D12Context.h"

#include <cfloat>

// One descriptor heap and the stack of its unused slots. Handles point back to their page, so a
// page stays at one address until the allocator is destroyed, even when all its slots are free.
struct D3D12DescriptorPage
{
    d3d12::ID3D12DescriptorHeap* heap = nullptr;
    d3d12::D3D12_CPU_DESCRIPTOR_HANDLE start{0};
    // A slot number must fit in a byte, which holds because pages have 256 slots, numbered 0 to
    // 255.
    dynamic_array<uint8_t> freeSlots{kMemDynamicArray};
};

D3D12CPUDescriptorAllocator::D3D12CPUDescriptorAllocator(d3d12::D3D12_DESCRIPTOR_HEAP_TYPE type)
    : m_Type(type), m_Increment(GetD3D12DescriptorIncrementSize(type)), m_Pages(kMemGfxDevice)
{
}

D3D12CPUDescriptorAllocator::~D3D12CPUDescriptorAllocator()
{
    // Releasing the heaps ends the life of every descriptor in them, so handles still held
    // elsewhere must not be used afterwards.
    for (D3D12DescriptorPage* page : m_Pages)
    {
        D3D12SafeRelease(page->heap);
        QORVA_DELETE(page, kMemGfxDevice);
    }
}

D3D12DescriptorHandle D3D12CPUDescriptorAllocator::Allocate()
{
    // A non-null m_Current has at least one free slot. Pages are therefore scanned only after the
    // current one has filled up, and that scan is what finds slots given back to older pages.
    if (m_Current == nullptr)
    {
        for (D3D12DescriptorPage* page : m_Pages)
            if (!page->freeSlots.empty())
            {
                m_Current = page;
                break;
            }
    }
    if (m_Current == nullptr)
    {
        D3D12DescriptorPage* page = QORVA_NEW(D3D12DescriptorPage, kMemGfxDevice)();
        d3d12::D3D12_DESCRIPTOR_HEAP_DESC desc{};
        desc.Type = m_Type;
        desc.NumDescriptors = kPageSize;
        // Without the shader-visible flag the heap is for the CPU only: its descriptors have to be
        // copied to a shader-visible heap before shaders can read them through a table.
        desc.Flags = d3d12::D3D12_DESCRIPTOR_HEAP_FLAG_NONE;
        if (GetD3D12Device()->CreateDescriptorHeap(&desc, d3d12::IIDOf<d3d12::ID3D12DescriptorHeap>(), reinterpret_cast<void**>(&page->heap)) >= 0 &&
            page->heap)
            page->start = page->heap->GetCPUDescriptorHandleForHeapStart();
        // Popped from the back: slot 0 first.
        page->freeSlots.resize_uninitialized(kPageSize);
        // Element 0 gets 255 and element 255 gets 0, so successive pops yield 0, 1, 2 and so on.
        for (uint32_t i = 0; i < kPageSize; ++i)
            page->freeSlots[i] = static_cast<uint8_t>(kPageSize - 1 - i);
        m_Pages.push_back(page);
        m_Current = page;
    }
    D3D12DescriptorHandle handle;
    const uint8_t slot = m_Current->freeSlots.back();
    m_Current->freeSlots.pop_back();
    handle.page = m_Current;
    // The address alone encodes the slot: with an increment of 32, slot 3 lies 96 bytes past the
    // start, and Free divides 96 by 32 to get 3 back.
    handle.cpu.ptr = m_Current->start.ptr + size_t(slot) * m_Increment;
    // Dropping a full page here keeps the rule that the current page can serve the next call
    // without a check.
    if (m_Current->freeSlots.empty())
        m_Current = nullptr;
    return handle;
}

void D3D12CPUDescriptorAllocator::Free(D3D12DescriptorHandle& handle)
{
    if (handle.page == nullptr)
        return;
    // The slot goes on top of the stack, so it is the next one this page hands out. Only the
    // handle passed in is cleared; a copy of it must not be freed as well, or the slot would be on
    // the stack twice.
    handle.page->freeSlots.push_back(static_cast<uint8_t>((handle.cpu.ptr - handle.page->start.ptr) / m_Increment));
    handle = D3D12DescriptorHandle();
}

uint32_t D3D12CPUDescriptorAllocator::SlotOf(const D3D12DescriptorHandle& handle) const
{
    // An unset handle also gives 0, so the result means slot 0 only when the handle is set.
    return handle.page ? static_cast<uint32_t>((handle.cpu.ptr - handle.page->start.ptr) / m_Increment) : 0;
}

size_t D3D12CPUDescriptorAllocator::PageIndexOf(const D3D12DescriptorHandle& handle) const
{
    for (size_t i = 0; i < m_Pages.size(); ++i)
        if (m_Pages[i] == handle.page)
            return i;
    // The page count stands for "not found", which covers unset handles and handles of another
    // allocator.
    return m_Pages.size();
}

d3d12::D3D12_SAMPLER_DESC MakeD3D12SamplerDesc(const D3D12SamplerKey& key)
{
    d3d12::D3D12_SAMPLER_DESC desc{};
    // Flags 2 selects comparison, while flags 6 does not, because bit 2 overrides bit 1. Bit 0 has
    // no effect on the description, yet it is part of the key, so keys differing only there get
    // separate descriptors.
    const bool comparison = (key.flags & 2) != 0 && (key.flags & 4) == 0;
    // Comparison is tested first and so wins over anisotropy. A comparison key with filter 2 gets
    // the same linear min/mag, point mip filter as one with filter 1.
    if (comparison)
        desc.Filter = key.filter == 0 ? d3d12::D3D12_FILTER_COMPARISON_MIN_MAG_MIP_POINT : d3d12::D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT;
    else if (key.anisotropy > 1)
        desc.Filter = d3d12::D3D12_FILTER_ANISOTROPIC;
    else
        desc.Filter = key.filter == 0   ? d3d12::D3D12_FILTER_MIN_MAG_MIP_POINT
                      : key.filter == 1 ? d3d12::D3D12_FILTER_MIN_MAG_LINEAR_MIP_POINT
                                        : d3d12::D3D12_FILTER_MIN_MAG_MIP_LINEAR;
    const d3d12::D3D12_TEXTURE_ADDRESS_MODE address = key.wrap == 0 ? d3d12::D3D12_TEXTURE_ADDRESS_MODE_WRAP : d3d12::D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
    desc.AddressU = desc.AddressV = desc.AddressW = address;
    desc.MipLODBias = key.mipBias;
    desc.MaxAnisotropy = key.anisotropy;
    // Set for every sampler, though only the comparison filters use it.
    desc.ComparisonFunc = d3d12::D3D12_COMPARISON_FUNC_LESS;
    // The widest float range leaves the mip level unclamped.
    desc.MinLOD = -FLT_MAX;
    desc.MaxLOD = FLT_MAX;
    return desc;
}

namespace
{
// The cache: open addressing over the key words, MurmurHash3 x64-128 of the 8 key bytes.
struct SamplerEntry
{
    uint64_t key;
    D3D12DescriptorHandle handle;
    uint32_t references;
};
// Marks a free bucket. No real key may have this word, since Find and Place would take its bucket
// for an empty one.
constexpr uint64_t kEmptyKey = 0xfefefefefefefefeull;

// Entries are never removed, so probe chains have no gaps and need no deletion marks. The bucket
// count starts at 32 and only doubles, and the masks below rely on it being a power of two.
struct SamplerCache
{
    D3D12CPUDescriptorAllocator allocator{d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER};
    dynamic_array<SamplerEntry> buckets{kMemGfxDevice};
    uint32_t used = 0;
    D3D12DescriptorHandle defaultSampler;
    D3D12Sampler* builtins[4] = {};

    SamplerCache() { buckets.resize_initialized(32, SamplerEntry{kEmptyKey, {}, 0}); }

    static uint32_t Index(uint64_t key, uint32_t mask)
    {
        uint64_t hash[2];
        MurmurHash3_x64_128(&key, 8, kD3D12CacheMurmurSeed, hash);
        return static_cast<uint32_t>(hash[0] ^ hash[1]) & mask;
    }
    // Steps grow by one each time: home bucket h is followed by h+1, h+3, h+6. With 32 buckets and
    // home 30 that is 30, 31, 1, 4. In a power-of-two table this visits every bucket, and the
    // first empty one proves the key absent. The returned pointer is good only until an Insert
    // grows the table.
    SamplerEntry* Find(uint64_t key)
    {
        const uint32_t mask = static_cast<uint32_t>(buckets.size()) - 1;
        uint32_t index = Index(key, mask);
        for (uint32_t step = 1; step <= buckets.size(); ++step)
        {
            if (buckets[index].key == key)
                return &buckets[index];
            if (buckets[index].key == kEmptyKey)
                return nullptr;
            index = (index + step) & mask;
        }
        return nullptr;
    }
    SamplerEntry& Insert(uint64_t key)
    {
        // Keeps the table at most half full, so Place always meets an empty bucket. With 32
        // buckets the 17th key triggers growth, as 17 * 2 exceeds 32. The caller must have checked
        // that the key is absent, because duplicates are not looked for.
        if ((used + 1) * 2 > buckets.size())
        {
            dynamic_array<SamplerEntry> old(kMemGfxDevice);
            old.swap(buckets);
            buckets.resize_initialized(old.size() * 2, SamplerEntry{kEmptyKey, {}, 0});
            // Home buckets depend on the mask, so every entry is placed anew; handles and counts
            // move along unchanged, and used stays as it is because Place does not touch it.
            for (const SamplerEntry& entry : old)
                if (entry.key != kEmptyKey)
                    Place(entry);
        }
        ++used;
        return Place(SamplerEntry{key, {}, 0});
    }
    SamplerEntry& Place(const SamplerEntry& entry)
    {
        const uint32_t mask = static_cast<uint32_t>(buckets.size()) - 1;
        uint32_t index = Index(entry.key, mask);
        // Must follow the same step sequence as Find, or stored entries could not be found again.
        for (uint32_t step = 1; buckets[index].key != kEmptyKey; ++step)
            index = (index + step) & mask;
        buckets[index] = entry;
        return buckets[index];
    }
};
SamplerCache* gSamplers = nullptr;
}  // namespace

void InitializeD3D12Samplers()
{
    if (gSamplers)
        return;
    // The global is set before the first request because GetD3D12Sampler returns an unset handle
    // while it is null.
    gSamplers = QORVA_NEW(SamplerCache, kMemGfxDevice)();
    gSamplers->defaultSampler = GetD3D12Sampler(D3D12SamplerKey());
    const struct
    {
        uint8_t filter, wrap;
    } kBuiltins[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int i = 0; i < 4; ++i)
    {
        // The constructor first takes a count on the default key, and SetKey then trades it for
        // the built-in's key. Entry 2 (point, repeat) equals the default key, so these four and
        // the default sampler make four distinct keys.
        gSamplers->builtins[i] = QORVA_NEW(D3D12Sampler, kMemGfxDevice)();
        D3D12SamplerKey key;
        key.filter = kBuiltins[i].filter;
        key.wrap = kBuiltins[i].wrap;
        gSamplers->builtins[i]->SetKey(key);
    }
}

void CleanupD3D12Samplers()
{
    if (gSamplers == nullptr)
        return;
    // The built-ins go first: their destructors release counts through gSamplers, which must still
    // exist then. Deleting the cache afterwards releases the descriptor heaps through its
    // allocator.
    for (D3D12Sampler*& sampler : gSamplers->builtins)
    {
        QORVA_DELETE(sampler, kMemGfxDevice);
        sampler = nullptr;
    }
    QORVA_DELETE(gSamplers, kMemGfxDevice);
    gSamplers = nullptr;
}

D3D12DescriptorHandle GetD3D12Sampler(const D3D12SamplerKey& key)
{
    if (gSamplers == nullptr)
        return D3D12DescriptorHandle();
    const uint64_t word = key.Word();
    if (SamplerEntry* entry = gSamplers->Find(word))
    {
        // Also revives an entry whose count had dropped to zero; its descriptor is still valid.
        ++entry->references;
        return entry->handle;
    }
    D3D12DescriptorHandle handle = gSamplers->allocator.Allocate();
    const d3d12::D3D12_SAMPLER_DESC desc = MakeD3D12SamplerDesc(key);
    GetD3D12Device()->CreateSampler(&desc, handle.cpu);
    // Insert may move all entries, so the reference is taken only now and filled in before
    // anything else can be inserted.
    SamplerEntry& entry = gSamplers->Insert(word);
    entry.handle = handle;
    entry.references = 1;
    return handle;
}

void ReleaseD3D12Sampler(const D3D12SamplerKey& key, D3D12DescriptorHandle& handle)
{
    // Only the count drops; the slot is not returned to the allocator. The caller's handle is
    // cleared even if the cache is gone or the key is unknown.
    if (gSamplers)
        if (SamplerEntry* entry = gSamplers->Find(key.Word()))
            if (entry->references > 0)
                --entry->references;
    handle = D3D12DescriptorHandle();
}

D3D12DescriptorHandle GetD3D12BuiltinSampler(int index)
{
    if (gSamplers == nullptr || index < 0 || index > 3)
        return D3D12DescriptorHandle();
    // Takes no count: the handle is borrowed from the built-in, so it must not be passed to
    // ReleaseD3D12Sampler.
    return gSamplers->builtins[index]->GetHandle();
}

D3D12DescriptorHandle GetD3D12DefaultSampler()
{
    return gSamplers ? gSamplers->defaultSampler : D3D12DescriptorHandle();
}

int CountD3D12SamplerKeys()
{
    return gSamplers ? static_cast<int>(gSamplers->used) : 0;
}

int GetD3D12SamplerReferenceCount(const D3D12SamplerKey& key)
{
    SamplerEntry* entry = gSamplers ? gSamplers->Find(key.Word()) : nullptr;
    // -1 means the key was never cached, 0 that it is cached but nobody holds it.
    return entry ? static_cast<int>(entry->references) : -1;
}

void D3D12Sampler::SetKey(const D3D12SamplerKey& key)
{
    // Has to come before the key changes, since Release uses m_Key to find the count to drop.
    Release();
    m_Key = key;
    m_Handle = GetD3D12Sampler(key);
}

void D3D12Sampler::SetParams(int filter, int wrap, int anisotropy, float mipBias, bool settingFlag, int comparisonMode)
{
    D3D12SamplerKey key;
    key.mipBias = mipBias;
    key.filter = static_cast<uint8_t>(filter);
    key.wrap = static_cast<uint8_t>(wrap);
    key.anisotropy = static_cast<uint8_t>(anisotropy);
    // Bit 1 survives from the old key because the settings do not carry it. With old flags 2, the
    // setting on and comparison mode 1, the result is 1 | 2 | 4 = 7, which turns comparison off;
    // any other mode gives 3 and leaves it on.
    key.flags = static_cast<uint8_t>((settingFlag ? 1 : 0) | (m_Key.flags & 2) | (comparisonMode == 1 ? 4 : 0));
    if (key.Word() != m_Key.Word())
        SetKey(key);
}

void D3D12Sampler::Release()
{
    // The release clears the handle, so a second call, or the destructor after an explicit call,
    // does not drop the count twice.
    if (m_Handle.IsSet())
        ReleaseD3D12Sampler(m_Key, m_Handle);
}

d3d12::D3D12_RTV_DIMENSION GetRTVDimension(int textureDimension, bool multisampled)
{
    switch (textureDimension)
    {
        case 2: return multisampled ? d3d12::D3D12_RTV_DIMENSION_TEXTURE2DMS : d3d12::D3D12_RTV_DIMENSION_TEXTURE2D;
        case 3: return d3d12::D3D12_RTV_DIMENSION_TEXTURE3D;
        case 4:
        // Direct3D 12 has no cube dimension for render targets, so cube faces are addressed as
        // array slices.
        case 5: return multisampled ? d3d12::D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY : d3d12::D3D12_RTV_DIMENSION_TEXTURE2DARRAY;
        default: ErrorString("d3d12: Unsupported render target view dimension."); return d3d12::D3D12_RTV_DIMENSION_UNKNOWN;
    }
}

d3d12::D3D12_SRV_DIMENSION GetSRVDimension(int textureDimension, bool multisampled)
{
    switch (textureDimension)
    {
        case 2: return multisampled ? d3d12::D3D12_SRV_DIMENSION_TEXTURE2DMS : d3d12::D3D12_SRV_DIMENSION_TEXTURE2D;
        case 3: return d3d12::D3D12_SRV_DIMENSION_TEXTURE3D;
        // A multisampled cube is viewed as a 2D array, as there is no multisampled cube view.
        case 4: return multisampled ? d3d12::D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY : d3d12::D3D12_SRV_DIMENSION_TEXTURECUBE;
        case 5: return multisampled ? d3d12::D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY : d3d12::D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
        default: ErrorString("d3d12: Unsupported shader resource view dimension."); return d3d12::D3D12_SRV_DIMENSION_UNKNOWN;
    }
}

void CreateD3D12PerMipViews(d3d12::ID3D12Resource* resource, d3d12::DXGI_FORMAT format, int textureDimension, int mipCount,
                            D3D12CPUDescriptorAllocator& allocator, dynamic_array<D3D12DescriptorHandle>& views)
{
    if (mipCount < 2)
        return;
    // A cube with 4 mips gives 6 * 3 = 18 views, and face 2, mip 1 is number 2 * 3 + 1 = 7 of
    // those added. A 2D array gets views of slice 0 only.
    const bool arrayed = textureDimension == 4 || textureDimension == 5;
    const int faces = textureDimension == 4 ? 6 : 1;
    for (int face = 0; face < faces; ++face)
        for (int mip = 0; mip < mipCount - 1; ++mip)
        {
            d3d12::D3D12_SHADER_RESOURCE_VIEW_DESC desc{};
            desc.Format = format;
            desc.Shader4ComponentMapping = 0x1688;  // the default mapping
            if (arrayed)
            {
                desc.ViewDimension = d3d12::D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
                desc.Texture2DArray.MostDetailedMip = static_cast<uint32_t>(mip);
                desc.Texture2DArray.MipLevels = 1;
                desc.Texture2DArray.FirstArraySlice = static_cast<uint32_t>(face);
                desc.Texture2DArray.ArraySize = 1;
            }
            else if (textureDimension == 3)
            {
                desc.ViewDimension = d3d12::D3D12_SRV_DIMENSION_TEXTURE3D;
                desc.Texture3D.MostDetailedMip = static_cast<uint32_t>(mip);
                desc.Texture3D.MipLevels = 1;
            }
            else
            {
                desc.ViewDimension = d3d12::D3D12_SRV_DIMENSION_TEXTURE2D;
                desc.Texture2D.MostDetailedMip = static_cast<uint32_t>(mip);
                desc.Texture2D.MipLevels = 1;
            }
            D3D12DescriptorHandle handle = allocator.Allocate();
            GetD3D12Device()->CreateShaderResourceView(resource, &desc, handle.cpu);
            // Views are appended, so indices count from the array's size before the call. The
            // caller owns the handles and gives them back to the same allocator.
            views.push_back(handle);
        }
}
