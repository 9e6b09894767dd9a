#pragma once
// Textures of the Direct3D 12 device: the DXGI format each engine texture format is uploaded as, the
// per-texture record the binding code reads (kept in a pool of 255-slot blocks and stored in the
// engine's TextureIdMap under the texture id), the creation and upload of 2D, cube, 2D-array and 3D
// textures with their shader views and names, sub-rectangle updates, sampler settings and deletion,
// and the process-wide view-descriptor allocator with its null views.

#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/Formats/TextureFormat.h"
#include "GfxDevice/d3d12/D3D12Descriptors.h"

#include <cstddef>
#include <cstdint>

class D3D12DeviceFrames;

struct D3D12UploadFormat
{
    TextureFormat format;
    d3d12::DXGI_FORMAT linear;
    d3d12::DXGI_FORMAT sRGB;
};
// The upload record of a texture format (0 to 21); any other value says so and gives UNKNOWN.
D3D12UploadFormat GetD3D12UploadFormat(TextureFormat format);

enum
{
    kD3D12TextureComparison = 1 << 0,   // sampled with comparison (shadow-map depth)
    kD3D12TextureTrackedState = 1 << 1  // render textures: the state map tracks the resource
};

// The shader-resource state an uploaded texture rests in.
constexpr uint32_t kD3D12TextureShaderState = 0xC0;

struct D3D12TextureRecord
{
    d3d12::ID3D12Resource* resource;  // null when creation failed
    D3D12DescriptorHandle view;
    D3D12DescriptorHandle unorderedView;
    D3D12Sampler sampler;
    void* reserved;
    uint32_t flags;
};

// Records in blocks of 255 slots; a free slot's first byte is the index of the next free one.
class D3D12TextureRecordPool
{
public:
    static constexpr int kSlotsPerBlock = 255;
    D3D12TextureRecordPool() = default;
    ~D3D12TextureRecordPool();
    D3D12TextureRecordPool(const D3D12TextureRecordPool&) = delete;
    D3D12TextureRecordPool& operator=(const D3D12TextureRecordPool&) = delete;

    // Raw storage of one record (the caller constructs it).
    void* Allocate();
    void Free(void* slot);
    int GetBlockCount() const;
    // Which block (0 first) the last allocation and the last free used; -1 for none.
    int GetAllocationBlockIndex() const { return IndexOf(m_AllocationBlock); }
    int GetFreeingBlockIndex() const { return IndexOf(m_FreeingBlock); }

private:
    struct Block;
    Block* NewBlock();
    int IndexOf(const Block* block) const;

    Block* m_First = nullptr;
    Block* m_AllocationBlock = nullptr;
    Block* m_FreeingBlock = nullptr;
};

// The texture table (made with the device, gone with it): record pool, view allocator, null views.
void InitializeD3D12Textures();
void CleanupD3D12Textures();
D3D12CPUDescriptorAllocator* GetD3D12ViewDescriptorAllocator();
D3D12TextureRecordPool* GetD3D12TextureRecordPool();
// Views that read nothing: a 2D texture view and a buffer view (bound where nothing else is).
D3D12DescriptorHandle GetD3D12NullTextureView();
D3D12DescriptorHandle GetD3D12NullBufferView();
// An unordered-access view that writes nothing (a random-write slot with no target).
D3D12DescriptorHandle GetD3D12NullUnorderedView();

D3D12TextureRecord* QueryTextureRecordD3D12(TextureID texture);
// A record over a render surface's resource and views, stored under the id.
D3D12TextureRecord* RegisterTextureRecordD3D12(TextureID texture, d3d12::ID3D12Resource* resource, const D3D12DescriptorHandle& view,
                                               const D3D12DescriptorHandle& unorderedView, uint32_t flags);
// Gives the record's slot back (its sampler reference too) and forgets the id; the resource and
// views stay the caller's.
void ReleaseTextureRecordD3D12(TextureID texture);

// Uploads; each first creates the texture when the id has no record yet. Uploads that do not fit the
// existing resource, or need more data than given, are refused with an error.
void UploadTexture2DD3D12(D3D12DeviceFrames& frames, TextureID texture, TextureDimension dim, const uint8_t* data, size_t dataSize, int width,
                          int height, TextureFormat format, int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace);
void UploadTextureSubData2DD3D12(D3D12DeviceFrames& frames, TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
                                 int width, int height, TextureFormat format);
void UploadTextureCubeD3D12(D3D12DeviceFrames& frames, TextureID texture, const uint8_t* data, size_t dataSize, size_t bytesPerFace, int faceSize,
                            TextureFormat format, int mipCount, int colorSpace);
void UploadTexture3DD3D12(D3D12DeviceFrames& frames, TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                          TextureFormat format, int mipCount);
void UploadTexture2DArrayD3D12(D3D12DeviceFrames& frames, TextureID texture, const uint8_t* data, size_t dataSize, size_t bytesPerSlice, int width,
                               int height, int slices, TextureFormat format, int mipCount, int colorSpace);
void SetTextureSamplerParamsD3D12(TextureID texture, int filter, int wrap, int anisotropy, float mipBias, bool hasMipMaps, int shadowMode);
void DeleteTextureD3D12(D3D12DeviceFrames& frames, TextureID texture);
