/*
 * Chooses the DXGI formats of colour and depth render surfaces and creates their textures and
 * unordered-access views. The two format lookups are pure functions, while the two creators work
 * on the device from GetD3D12Device. Both creators read the same texture dimension codes, where 3
 * means a volume; 2D arrays need their own case only for the view, since their resource is an
 * ordinary 2D texture with several slices.
 */
#include "GfxDevice/d3d12/D3D12RenderTextures.h"

#include "GfxDevice/d3d12/D3D12Context.h"
#include "GfxDevice/d3d12/D3D12FrameResources.h"
#include "GfxDevice/d3d12/D3D12SubmissionThread.h"

#include <cstdio>

namespace
{
// Indexed by kind, each pair being the resource format and the view format: kind 0 gives {27, 28},
// and kind 4 gives {-1, -1} for no support. The range check in the lookup below repeats the
// table's size.
const D3D12RenderTextureFormats kFormats[23] = {
    {27, 28}, {44, 45}, {9, 10},  {53, 55}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {23, 24}, {-1, -1}, {9, 11}, {1, 2},
    {15, 16}, {33, 34}, {39, 41}, {53, 54}, {60, 61}, {1, 4},   {15, 18}, {39, 43}, {90, 87}, {-1, -1}, {26, 26},
};
}  // namespace

D3D12RenderTextureFormats GetD3D12RenderTextureFormats(int kind)
{
    return kind >= 0 && kind < 23 ? kFormats[kind] : D3D12RenderTextureFormats{-1, -1};
}

D3D12DepthFormats GetD3D12DepthFormats(int depthFormat, bool shadowMap)
{
    // A shadow map gets 16 bits whatever depth format is asked for. The resource is typeless so
    // that a depth view and a shader view can both be made on it.
    if (depthFormat == 1 || shadowMap)
        return {d3d12::DXGI_FORMAT_R16_TYPELESS, d3d12::DXGI_FORMAT_D16_UNORM, d3d12::DXGI_FORMAT_R16_UNORM};
    return {d3d12::DXGI_FORMAT_R24G8_TYPELESS, d3d12::DXGI_FORMAT_D24_UNORM_S8_UINT, d3d12::DXGI_FORMAT_R24_UNORM_X8_TYPELESS};
}

d3d12::ID3D12Resource* CreateRenderTextureResource(uint32_t width, uint32_t height, uint32_t depthOrSlices, uint32_t mipCount,
                                                   d3d12::DXGI_FORMAT format, d3d12::D3D12_RESOURCE_FLAGS flags, int textureDimension,
                                                   uint32_t samples, const d3d12::D3D12_CLEAR_VALUE* clearValue,
                                                   D3D12SubmissionThread* submission)
{
    const bool volume = textureDimension == 3;
    const d3d12::D3D12_HEAP_PROPERTIES heap = MakeD3D12HeapProperties(d3d12::D3D12_HEAP_TYPE_DEFAULT);
    d3d12::D3D12_RESOURCE_DESC desc{};
    desc.Dimension = volume ? d3d12::D3D12_RESOURCE_DIMENSION_TEXTURE3D : d3d12::D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = width;
    desc.Height = height;
    // Holds the depth of a volume or the slice count of a 2D texture; the field is 16 bits wide.
    desc.DepthOrArraySize = static_cast<uint16_t>(depthOrSlices);
    desc.MipLevels = static_cast<uint16_t>(mipCount);
    desc.Format = format;
    // D3D12 has no multisampled volumes, so the requested count is dropped for them.
    desc.SampleDesc.Count = volume ? 1 : samples;
    desc.Layout = d3d12::D3D12_TEXTURE_LAYOUT_UNKNOWN;
    desc.Flags = flags;
    d3d12::ID3D12Resource* resource = nullptr;
    if (GetD3D12Device()->CreateCommittedResource(&heap, d3d12::D3D12_HEAP_FLAG_NONE, &desc, d3d12::D3D12_RESOURCE_STATE_COMMON, clearValue,
                                                  d3d12::IIDOf<d3d12::ID3D12Resource>(), reinterpret_cast<void**>(&resource)) < 0)
        return nullptr;
    char name[64];
    if (volume)
        std::snprintf(name, sizeof(name), "RenderTexture-3D-%dx%dx%d", static_cast<int>(width), static_cast<int>(height),
                      static_cast<int>(depthOrSlices));
    else
        std::snprintf(name, sizeof(name), "RenderTexture-2D-%dx%d", static_cast<int>(width), static_cast<int>(height));
    SetD3D12DebugName(resource, name);
    if (submission)
        submission->SetResourceState(resource, 0);
    return resource;
}

void CreateD3D12RenderTextureUAV(d3d12::ID3D12Resource* resource, d3d12::DXGI_FORMAT linearFormat, int textureDimension, uint32_t layers,
                                 d3d12::D3D12_CPU_DESCRIPTOR_HANDLE destination)
{
    // Zeroing also selects mip 0 and the first slice, so the cases below set just the dimension
    // and the slice count.
    d3d12::D3D12_UNORDERED_ACCESS_VIEW_DESC desc{};
    desc.Format = linearFormat;
    if (textureDimension == 3)
    {
        desc.ViewDimension = d3d12::D3D12_UAV_DIMENSION_TEXTURE3D;
        desc.Texture3D.WSize = layers;
    }
    else if (textureDimension == 5)
    {
        desc.ViewDimension = d3d12::D3D12_UAV_DIMENSION_TEXTURE2DARRAY;
        desc.Texture2DArray.ArraySize = layers;
    }
    else
        desc.ViewDimension = d3d12::D3D12_UAV_DIMENSION_TEXTURE2D;
    GetD3D12Device()->CreateUnorderedAccessView(resource, nullptr, &desc, destination);
}
