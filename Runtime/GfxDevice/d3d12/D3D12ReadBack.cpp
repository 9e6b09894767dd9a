// Read-back of colour targets and compute buffers: the core device's ReadPixels (ReadbackImage), its
// screenshots and GetComputeBufferData record a copy into a read-back buffer, wait for the graphics
// processor, and copy the mapped bytes out.
#include "GfxDevice/d3d12/D3D12ReadBack.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/d3d11/D3D11Formats.h"
#include "GfxDevice/d3d12/D3D12CommandContext.h"
#include "GfxDevice/d3d12/D3D12FrameResources.h"
#include "GfxDevice/d3d12/D3D12RenderSurface.h"
#include "GfxDevice/d3d12/GfxDeviceD3D12.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// These are D3D12_RESOURCE_STATES values held as plain integers, the form in which this file
// passes them to RequireState and Transition.
constexpr uint32_t kStateResolveDest = 0x1000;
constexpr uint32_t kStateResolveSource = 0x2000;
constexpr uint32_t kStateCopySource = 0x800;
constexpr uint32_t kAllSubresources = 0xFFFFFFFFu;

// Pairs the format a target's resource was created with and the way its texels are copied out.
struct FormatRow
{
    d3d12::DXGI_FORMAT target;
    D3D12ReadbackFormat format;
};
// The flags after each copy format are bgra, halfFloats and sRGB, in that order. Typeless targets
// get a typed copy format. The sRGB rows copy as plain UNORM, so the stored bytes come out
// unconverted and the sRGB flag matters only for the format of a multisample resolve.
const FormatRow kFormatRows[] = {
    {d3d12::DXGI_FORMAT_R32G32B32A32_TYPELESS, {d3d12::DXGI_FORMAT_R32G32B32A32_FLOAT, false, false, false}},
    {d3d12::DXGI_FORMAT_R32G32B32A32_FLOAT, {d3d12::DXGI_FORMAT_R32G32B32A32_FLOAT, false, false, false}},
    {d3d12::DXGI_FORMAT_R16G16B16A16_TYPELESS, {d3d12::DXGI_FORMAT_R16G16B16A16_FLOAT, false, true, false}},
    {d3d12::DXGI_FORMAT_R16G16B16A16_FLOAT, {d3d12::DXGI_FORMAT_R16G16B16A16_FLOAT, false, true, false}},
    {d3d12::DXGI_FORMAT_R8G8B8A8_TYPELESS, {d3d12::DXGI_FORMAT_R8G8B8A8_UNORM, false, false, false}},
    {d3d12::DXGI_FORMAT_R8G8B8A8_UNORM, {d3d12::DXGI_FORMAT_R8G8B8A8_UNORM, false, false, false}},
    {d3d12::DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, {d3d12::DXGI_FORMAT_R8G8B8A8_UNORM, false, false, true}},
    {d3d12::DXGI_FORMAT_B8G8R8A8_UNORM, {d3d12::DXGI_FORMAT_B8G8R8A8_UNORM, true, false, false}},
    {d3d12::DXGI_FORMAT_B8G8R8A8_TYPELESS, {d3d12::DXGI_FORMAT_B8G8R8A8_UNORM, true, false, false}},
    {d3d12::DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, {d3d12::DXGI_FORMAT_B8G8R8A8_UNORM, true, false, true}},
};

// Float formats have no sRGB variant and come back unchanged, as does a format that is sRGB
// already, so the result can be used without a check.
d3d12::DXGI_FORMAT SRGBOf(d3d12::DXGI_FORMAT format)
{
    switch (format)
    {
        case d3d12::DXGI_FORMAT_R8G8B8A8_UNORM: return d3d12::DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
        case d3d12::DXGI_FORMAT_B8G8R8A8_UNORM: return d3d12::DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
        default: return format;
    }
}
}  // namespace

d3d12::ID3D12Resource* CreateD3D12ReadbackBuffer(uint64_t size)
{
    // D3D12 requires a read-back heap resource to be created in COPY_DEST and to stay there, so no
    // barrier is ever recorded for this buffer.
    const d3d12::D3D12_HEAP_PROPERTIES heap = MakeD3D12HeapProperties(d3d12::D3D12_HEAP_TYPE_READBACK);
    const d3d12::D3D12_RESOURCE_DESC desc = MakeD3D12BufferDesc(size);
    d3d12::ID3D12Resource* buffer = nullptr;
    if (GetD3D12Device()->CreateCommittedResource(&heap, d3d12::D3D12_HEAP_FLAG_NONE, &desc, d3d12::D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                  d3d12::IIDOf<d3d12::ID3D12Resource>(), reinterpret_cast<void**>(&buffer)) < 0)
        return nullptr;
    return buffer;
}

d3d12::ID3D12Resource* CreateD3D12ResolveTexture(uint64_t width, uint32_t height, d3d12::DXGI_FORMAT format)
{
    const d3d12::D3D12_HEAP_PROPERTIES heap = MakeD3D12HeapProperties(d3d12::D3D12_HEAP_TYPE_DEFAULT);
    d3d12::D3D12_RESOURCE_DESC desc{};
    desc.Dimension = d3d12::D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = width;
    desc.Height = height;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.Layout = d3d12::D3D12_TEXTURE_LAYOUT_UNKNOWN;
    d3d12::ID3D12Resource* resource = nullptr;
    // The texture starts in RESOLVE_DEST so that the resolve can be recorded without a barrier
    // first. RecordD3D12TargetReadback names this same state as the "before" state of its later
    // transition, so the two must change together.
    if (GetD3D12Device()->CreateCommittedResource(&heap, d3d12::D3D12_HEAP_FLAG_NONE, &desc, d3d12::D3D12_RESOURCE_STATE_RESOLVE_DEST, nullptr,
                                                  d3d12::IIDOf<d3d12::ID3D12Resource>(), reinterpret_cast<void**>(&resource)) < 0)
        return nullptr;
    char name[64];
    // The casts match the %d specifiers: width is 64 bits wide and would misalign the variadic
    // arguments if passed as it is.
    std::snprintf(name, sizeof(name), "ResolveTexture-%dx%d", static_cast<int>(width), static_cast<int>(height));
    SetD3D12DebugName(resource, name);
    return resource;
}

bool GetD3D12ReadbackFormat(d3d12::DXGI_FORMAT targetFormat, D3D12ReadbackFormat& format)
{
    // The match is exact, and `format` is left as it was when no row fits.
    for (const FormatRow& row : kFormatRows)
        if (row.target == targetFormat)
        {
            format = row.format;
            return true;
        }
    return false;
}

bool RecordD3D12TargetReadback(D3D12CommandList& list, const D3D12RenderSurface& surface, const d3d12::D3D12_RESOURCE_DESC& desc,
                               const D3D12ReadbackFormat& format, bool sRGB, int face, int left, int bottom, int width, int height,
                               D3D12TargetReadback& out)
{
    out = D3D12TargetReadback{};
    d3d12::ID3D12Device* device = GetD3D12Device();
    d3d12::ID3D12Resource* source = surface.resource;
    // Subresources are numbered mip first, then slice, so this is mip 0 of the face: with 10 mips,
    // face 2 starts at subresource 20. A face outside 0 to 5 is clamped, so -1 reads face 0.
    uint32_t subresource = static_cast<uint32_t>(std::clamp(face, 0, 5)) * desc.MipLevels;
    // CopyTextureRegion cannot copy part of a multisampled texture, so the samples are first
    // resolved into a single-sample texture of the target's full size, and the rectangle is taken
    // from that.
    if (desc.SampleDesc.Count > 1)
    {
        // The resolve runs in the typed format of the target's kind (its sRGB variant for a target of an
        // sRGB format), into a texture of that format.
        d3d12::DXGI_FORMAT typed = surface.linearFormat != 0 ? static_cast<d3d12::DXGI_FORMAT>(surface.linearFormat) : format.copyFormat;
        if (sRGB)
            typed = SRGBOf(typed);
        out.resolved = CreateD3D12ResolveTexture(desc.Width, desc.Height, typed);
        if (out.resolved == nullptr)
            return false;
        list.RequireState(source, kStateResolveSource);
        // ResolveSubresource needs a typed format when a resource is typeless, hence `typed`
        // rather than the source's own format.
        list.GetList()->ResolveSubresource(out.resolved, 0, source, 0, typed);
        // The resolve must be recorded before this barrier and the copy after it. The new
        // texture's state is known here, so the barrier names both states itself.
        list.Transition(out.resolved, kStateResolveDest, kStateCopySource, kAllSubresources);
        source = out.resolved;
        // The resolved texture has one mip and one slice, so the face's index no longer applies.
        subresource = 0;
    }
    else
        list.RequireState(source, kStateCopySource);

    // The footprint describes a texture the size of the rectangle, not of the target, so the
    // buffer holds just the rows that are asked for.
    d3d12::D3D12_RESOURCE_DESC footprintDesc{};
    footprintDesc.Dimension = d3d12::D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    footprintDesc.Width = static_cast<uint64_t>(width);
    footprintDesc.Height = static_cast<uint32_t>(height);
    footprintDesc.DepthOrArraySize = 1;
    footprintDesc.MipLevels = 1;
    footprintDesc.Format = format.copyFormat;
    footprintDesc.SampleDesc.Count = 1;
    footprintDesc.Layout = d3d12::D3D12_TEXTURE_LAYOUT_UNKNOWN;
    uint64_t total = 0;
    device->GetCopyableFootprints(&footprintDesc, 0, 1, 0, &out.footprint, nullptr, nullptr, &total);
    // The size is rounded up to a multiple of 256. For 100 by 10 pixels of four bytes, a row is
    // 400 bytes, its pitch 512, the total 9 * 512 + 400 = 5008, and the buffer 5120 bytes.
    out.size = (total + 255) & ~uint64_t(255);
    out.buffer = CreateD3D12ReadbackBuffer(out.size);
    if (out.buffer == nullptr)
    {
        D3D12SafeRelease(out.resolved);
        return false;
    }
    d3d12::D3D12_TEXTURE_COPY_LOCATION destination{};
    destination.pResource = out.buffer;
    destination.Type = d3d12::D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    destination.PlacedFootprint = out.footprint;
    d3d12::D3D12_TEXTURE_COPY_LOCATION from{};
    from.pResource = source;
    from.Type = d3d12::D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    from.SubresourceIndex = subresource;
    const int targetHeight = static_cast<int>(desc.Height);
    // The caller counts rows from the bottom and D3D12 from the top, so the rectangle is flipped
    // here. In a target 1080 high, bottom 100 and height 200 give rows 780 to 980, the end being
    // exclusive.
    const d3d12::D3D12_BOX box{static_cast<UINT>(left), static_cast<UINT>(targetHeight - bottom - height), 0,
                               static_cast<UINT>(left + width), static_cast<UINT>(targetHeight - bottom), 1};
    list.GetList()->CopyTextureRegion(&destination, 0, 0, 0, &from, &box);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The core device's reads

bool GfxDeviceD3D12::RecordActiveTargetReadback(int left, int bottom, int width, int height, bool eightBitOnly, bool reportBounds,
                                                D3D12ReadbackFormat& format, D3D12TargetReadback& readback)
{
    D3D12CommandContext* context = GetCurrentContext();
    const D3D12RenderSurface* target =
        static_cast<const D3D12RenderSurface*>(m_Requested.targets.colorCount > 0 ? m_Requested.targets.color[0] : nullptr);
    if (context == nullptr || target == nullptr || target->resource == nullptr || width <= 0 || height <= 0)
        return false;
    d3d12::D3D12_RESOURCE_DESC desc;
    target->resource->GetDesc(&desc);
    // Cube faces and array slices are TEXTURE2D resources too, so this turns away volumes and
    // buffers.
    if (desc.Dimension != d3d12::D3D12_RESOURCE_DIMENSION_TEXTURE2D)
        return false;
    // The copy box is built from unsigned values, so a negative or overhanging rectangle has to be
    // stopped before recording. An edge that just touches is allowed: left 0 and width 256 fit a
    // target 256 wide.
    if (left < 0 || bottom < 0 || left + width > static_cast<int>(desc.Width) || bottom + height > static_cast<int>(desc.Height))
    {
        if (reportBounds)
            ErrorString(Format("[d3d12] attempting to ReadPixels outside of RenderTexture bounds! Reading (%i, %i, %i, %i) from (%i, %i)", left,
                               bottom, left + width, bottom + height, static_cast<int>(desc.Width), static_cast<int>(desc.Height)));
        return false;
    }
    if (!GetD3D12ReadbackFormat(desc.Format, format))
        return false;
    // Comparing the copy format rather than the target's own lets typeless and sRGB 8-bit targets
    // through as well, since the table maps them to these two.
    if (eightBitOnly && format.copyFormat != d3d12::DXGI_FORMAT_R8G8B8A8_UNORM && format.copyFormat != d3d12::DXGI_FORMAT_B8G8R8A8_UNORM)
        return false;
    if (!RecordD3D12TargetReadback(*context, *target, desc, format, format.sRGB, m_Requested.targets.face, left, bottom, width, height,
                                   readback))
        return false;
    // Callers map the buffer and release the resolve texture right after this returns, so the
    // graphics processor must have finished the copy by now.
    m_Frames->WaitForGPU();
    // The commands after the read go on from the same targets: bind them again on the new list.
    m_Requested.status |= kD3D12StatusBindTargets;
    return true;
}

// Writes width * height * 4 bytes to `rgba32`, tightly packed. Only 8-bit targets are accepted,
// because each pixel is copied as four bytes, and a rectangle out of bounds fails without a logged
// error.
bool GfxDeviceD3D12::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    D3D12ReadbackFormat format{};
    D3D12TargetReadback readback;
    if (rgba32 == nullptr || !RecordActiveTargetReadback(left, bottom, width, height, true, false, format, readback))
        return false;
    return ReadD3D12TargetReadback(readback, [&](const uint8_t* rows, uint32_t pitch) {
        // Bottom row first.
        for (int row = 0; row < height; ++row)
        {
            // Source rows come top first and lie `pitch` bytes apart, while output rows have no
            // padding. With height 4, source row 0 lands in output row 3; at width 100 only 400
            // bytes of a 512-byte pitch are copied.
            const uint8_t* in = rows + static_cast<size_t>(row) * pitch;
            uint8_t* out = rgba32 + static_cast<size_t>(height - 1 - row) * width * 4;
            std::memcpy(out, in, static_cast<size_t>(width) * 4);
            // Swapping bytes 0 and 2 of each pixel turns B, G, R, A into R, G, B, A; green and
            // alpha stay in place.
            if (format.bgra)
                for (int x = 0; x < width; ++x)
                    std::swap(out[x * 4], out[x * 4 + 2]);
        }
    });
}

bool GfxDeviceD3D12::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    D3D12ReadbackFormat format{};
    D3D12TargetReadback readback;
    if (!RecordActiveTargetReadback(left, bottom, width, height, false, true, format, readback))
        return false;
    // The flags are tested before the copy format, and RGBA8 is what remains. A B8G8R8A8 sRGB
    // target thus reads as BGRA8 and a typeless R16G16B16A16 one as Half16.
    const D3D11ReadbackSource source = format.bgra         ? kD3D11ReadbackBGRA8
                                       : format.halfFloats ? kD3D11ReadbackHalf16
                                       : format.copyFormat == d3d12::DXGI_FORMAT_R32G32B32A32_FLOAT ? kD3D11ReadbackFloat32
                                                                                                    : kD3D11ReadbackRGBA8;
    ReadD3D12TargetReadback(readback, [&](const uint8_t* rows, uint32_t pitch) {
        // Image formats without a converter are left untouched.
        WriteReadbackPixels(image, destX, destY, width, height, source, rows, pitch);
    });
    return true;
}
