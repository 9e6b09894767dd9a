#pragma once
// The render-surface record of the Direct3D 12 device: the engine's 32-byte head, the resource, the
// view description render-target or depth-stencil views are made from (with the sRGB and linear
// formats of colour surfaces), the surface's format and, for colour surfaces, the per-mip shader views
// that mip generation reads.

#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/d3d12/D3D12Descriptors.h"
#include "Platform/Direct3D12/D3D12.h"

#include <cstdint>

enum
{
    kD3D12SurfaceMipMaps = 1 << 1,
    kD3D12SurfaceSRGB = 1 << 2,
    kD3D12SurfaceShadowMap = 1 << 3,
    kD3D12SurfaceRandomWrite = 1 << 4,
    kD3D12SurfaceVREye = 1 << 10,
};

struct D3D12SurfaceViewDesc
{
    uint32_t format;     // DXGI format of sRGB writes (colour) or the depth view format
    uint32_t dimension;  // RTV or DSV dimension
    uint32_t fields[3];
};

struct D3D12RenderSurface : RenderSurfaceBase
{
    d3d12::ID3D12Resource* resource;
    D3D12SurfaceViewDesc view;
    uint32_t linearFormat;  // colour: the format of linear writes
    int32_t format;         // colour: RenderTextureFormat; depth: DepthBufferFormat
    D3D12DescriptorHandle* mipViews;  // label "DynamicArray"; views of the view-descriptor allocator
    int32_t mipViewCount;
    uint8_t ownsMipViews;
    uint8_t reserved[3];
};
