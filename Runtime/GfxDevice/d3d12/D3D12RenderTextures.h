#pragma once
// Resources of render surfaces: the typeless resource format and the view format of each
// RenderTextureFormat (-1 where the back end has none), the formats of depth surfaces, and the
// committed default-heap texture a render surface is made of.

#include "Platform/Direct3D12/D3D12.h"

#include <cstdint>

class D3D12SubmissionThread;

struct D3D12RenderTextureFormats
{
    int32_t typeless;  // the resource's format
    int32_t view;      // views and the clear value
};
// Formats of kind 0 to 22; {-1, -1} for the others.
D3D12RenderTextureFormats GetD3D12RenderTextureFormats(int kind);

struct D3D12DepthFormats
{
    d3d12::DXGI_FORMAT typeless;
    d3d12::DXGI_FORMAT depthView;
    d3d12::DXGI_FORMAT shaderView;
};
// 16-bit depth (DepthBufferFormat 1) or shadow maps: R16_TYPELESS, D16_UNORM, R16_UNORM; else
// R24G8_TYPELESS, D24_UNORM_S8_UINT, R24_UNORM_X8_TYPELESS.
D3D12DepthFormats GetD3D12DepthFormats(int depthFormat, bool shadowMap);

// A committed default-heap texture in COMMON: TEXTURE3D for texture dimension 3, else TEXTURE2D (the
// sample count for 2D, one for 3D), named "RenderTexture-3D-%dx%dx%d" or "RenderTexture-2D-%dx%d", and
// registered with the submission thread in COMMON when one is given. Null when it cannot be made.
d3d12::ID3D12Resource* CreateRenderTextureResource(uint32_t width, uint32_t height, uint32_t depthOrSlices, uint32_t mipCount,
                                                   d3d12::DXGI_FORMAT format, d3d12::D3D12_RESOURCE_FLAGS flags, int textureDimension,
                                                   uint32_t samples, const d3d12::D3D12_CLEAR_VALUE* clearValue,
                                                   D3D12SubmissionThread* submission);

// The unordered-access view of a random-write render texture, written at `destination`: the linear
// (non-sRGB) view format; TEXTURE3D with all `layers` slices for dimension 3, TEXTURE2DARRAY of
// `layers` slices for 2D arrays (5), else TEXTURE2D; mip 0; no counter.
void CreateD3D12RenderTextureUAV(d3d12::ID3D12Resource* resource, d3d12::DXGI_FORMAT linearFormat, int textureDimension, uint32_t layers,
                                 d3d12::D3D12_CPU_DESCRIPTOR_HANDLE destination);
