#pragma once
// Read-back of GPU data: read-back heap buffers, the copy formats of colour targets, and the recording
// of a rectangle of a colour target into a read-back buffer (a multisampled target resolved first).
// The core device's screenshots, ReadPixels and compute-buffer reads all go through here.

#include "GfxDevice/d3d12/D3D12Context.h"
#include "Platform/Direct3D12/D3D12.h"

#include <cstdint>

class D3D12CommandList;
struct D3D12RenderSurface;

// A committed buffer of `size` bytes in the READBACK heap, in COPY_DEST; null when it cannot be made.
d3d12::ID3D12Resource* CreateD3D12ReadbackBuffer(uint64_t size);
// A single-sample 2D texture a multisampled target is resolved into before it is read, in RESOLVE_DEST,
// named "ResolveTexture-%dx%d"; null when it cannot be made.
d3d12::ID3D12Resource* CreateD3D12ResolveTexture(uint64_t width, uint32_t height, d3d12::DXGI_FORMAT format);

// How a colour target of a format is copied out: the copy's format and whether its rows are B, G, R, A
// bytes, half floats, or were written in sRGB.
struct D3D12ReadbackFormat
{
    d3d12::DXGI_FORMAT copyFormat;
    bool bgra;
    bool halfFloats;
    bool sRGB;
};
// False for a target format that cannot be read back.
bool GetD3D12ReadbackFormat(d3d12::DXGI_FORMAT targetFormat, D3D12ReadbackFormat& format);

// A rectangle recorded into a read-back buffer: its rows start at the footprint's offset, one row pitch
// apart, the top row of the rectangle first.
struct D3D12TargetReadback
{
    d3d12::ID3D12Resource* buffer = nullptr;
    d3d12::ID3D12Resource* resolved = nullptr;  // released once the copy has run
    d3d12::D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
    uint64_t size = 0;
};
// Records the copy of (left, bottom, width, height) (bottom counted from the target's last row) of face
// `face` of the surface's resource into a new read-back buffer on the list; the rectangle must lie in
// the target. A multisampled target is resolved first in its typed format (the sRGB one when `sRGB`).
// False (nothing made) when a resource cannot be created.
bool RecordD3D12TargetReadback(D3D12CommandList& list, const D3D12RenderSurface& surface, const d3d12::D3D12_RESOURCE_DESC& desc,
                               const D3D12ReadbackFormat& format, bool sRGB, int face, int left, int bottom, int width, int height,
                               D3D12TargetReadback& out);
// Maps the buffer (the whole of it for reading) and hands `read` the rows; unmaps and releases both
// resources afterwards. False when the buffer could not be mapped.
template <typename Read>
bool ReadD3D12TargetReadback(D3D12TargetReadback& readback, Read&& read)
{
    void* mapped = nullptr;
    const d3d12::D3D12_RANGE range{0, static_cast<size_t>(readback.size)};
    const bool ok = readback.buffer->Map(0, &range, &mapped) >= 0 && mapped != nullptr;
    if (ok)
    {
        read(static_cast<const uint8_t*>(mapped) + readback.footprint.Offset, readback.footprint.Footprint.RowPitch);
        const d3d12::D3D12_RANGE none{0, 0};
        readback.buffer->Unmap(0, &none);
    }
    D3D12SafeRelease(readback.buffer);
    D3D12SafeRelease(readback.resolved);
    return ok;
}
