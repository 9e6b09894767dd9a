/*
 * Creates the Direct3D 11 textures behind color and depth render surfaces together with their
 * views, and caches single-sampled textures for resolves. Both creation functions derive formats
 * and bind flags from the surface's fields and the device's feature class, get the texture from
 * CreateRenderSurfaceTexture, then add the views and register the result in the resource store
 * when the surface has a texture id. A color surface keeps its render target views in a growing
 * table, filled here and searched by key in FindSurfaceView. The sample count may be lowered on
 * the way, so views are described from the count that was written back.
 */
#include "GfxDevice/d3d11/D3D11Surfaces.h"
#include "GfxDevice/d3d11/D3D11VREyeTextures.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/Formats/TextureFormat.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/d3d11/D3D11Context.h"
#include "GfxDevice/d3d11/D3D11Formats.h"
#include "GfxDevice/d3d11/D3D11Textures.h"

#include <cstring>

namespace
{
// Used as an ordered number. From 3 on, color textures are typeless and can carry sRGB views; from
// 5 on, a random-write surface gets an unordered access view.
int SurfaceFeatureClass()
{
    return GetGraphicsCapabilities().d3d11FeatureLevel;
}

// Takes over the caller's reference to the view; ReleaseSurfaceViews gives it back. Keys are not
// checked for duplicates, and FindSurfaceView would return the first of two equal ones.
void AddSurfaceView(D3D11ColorSurface& surface, uint32_t key, ID3D11RenderTargetView* view)
{
    if (surface.viewCount == surface.viewCapacity)
    {
        // The table goes 8, 16, 32 and so on. A cube surface with one mip needs 14 views (the
        // whole cube and six faces, two views each), so it grows once.
        const int capacity = surface.viewCapacity ? surface.viewCapacity * 2 : 8;
        D3D11SurfaceView* grown = static_cast<D3D11SurfaceView*>(QORVA_MALLOC(kMemDynamicArray, sizeof(D3D11SurfaceView) * capacity));
        // The view pointers move as raw bytes with their reference counts unchanged, so the old
        // block is freed without releasing the views in it.
        if (surface.viewCount)
            std::memcpy(grown, surface.views, sizeof(D3D11SurfaceView) * surface.viewCount);
        // A table that the surface does not own is left alone here; from the first growth on, the
        // surface has a heap block of its own.
        if (surface.views && surface.ownsViews)
            QORVA_FREE(kMemDynamicArray, surface.views);
        surface.views = grown;
        surface.viewCapacity = capacity;
        surface.ownsViews = 1;
    }
    surface.views[surface.viewCount++] = {key, view};
}

// One view of a pair: sRGB-capable (key) or linear (key + 8).
bool AddRenderTargetViewPair(D3D11ColorSurface& surface, D3D11_RENDER_TARGET_VIEW_DESC desc, DXGI_FORMAT first, DXGI_FORMAT typed,
                             uint32_t key)
{
    ID3D11Device* device = GetD3D11Device();
    // Both keys are filled even when the two formats are equal, so a lookup with or without the 8
    // finds a view on surfaces without sRGB too. If the second view fails, the first stays in the
    // table, and the color surface's failure path releases it.
    for (int i = 0; i < 2; ++i)
    {
        desc.Format = i == 0 ? first : typed;
        ID3D11RenderTargetView* view = nullptr;
        if (device->CreateRenderTargetView(surface.texture, &desc, &view) < 0 || view == nullptr)
            return false;
        SetD3D11DebugName(view, "RenderTexture-RTV-%d-%dx%d", surface.textureID, surface.width, surface.height);
        AddSurfaceView(surface, key + (i == 0 ? 0u : 8u), view);
    }
    return true;
}

// Fills the table for each mip with a view of the whole array or volume (slice -1 in the key) and
// one per face or slice, while a plain 2D surface has just slice 0. Stops at the first failure and
// leaves the views made so far for the caller to release.
bool CreateSurfaceRenderTargetViews(D3D11ColorSurface& surface, int mipCount)
{
    const bool srgb = (surface.flags & kD3D11SurfaceSRGB) && SurfaceFeatureClass() >= 3;
    const DXGI_FORMAT typed = D3D11ColorFormatForRenderTextureFormat(surface.format, false);
    // Two formats over one texture work because the texture itself is typeless from class 3 on.
    // Below that it has the typed format, so both views of a pair must use it as well.
    const DXGI_FORMAT first = srgb ? D3D11ColorFormatForRenderTextureFormat(surface.format, true) : typed;
    const bool ms = surface.samples > 1;
    for (int mip = 0; mip < mipCount; ++mip)
    {
        D3D11_RENDER_TARGET_VIEW_DESC desc{};
        desc.Range.MostDetailedMip = static_cast<UINT>(mip);
        switch (surface.dim)
        {
            case kTexDimCUBE:
                desc.ViewDimension = ms ? D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY : D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
                desc.Range.FirstArraySlice = 0;
                desc.Range.ArraySize = 6;
                if (!AddRenderTargetViewPair(surface, desc, first, typed, D3D11SurfaceViewKey(0, mip, -1)))
                    return false;
                // Faces go into the face part of the key with slice 0, unlike array slices, which
                // keep face 0 and vary the slice. A lookup has to build its key the same way.
                for (int face = 0; face < 6; ++face)
                {
                    desc.Range.FirstArraySlice = static_cast<UINT>(face);
                    desc.Range.ArraySize = 1;
                    if (!AddRenderTargetViewPair(surface, desc, first, typed, D3D11SurfaceViewKey(face, mip, 0)))
                        return false;
                }
                break;
            case kTexDim2DArray:
                desc.ViewDimension = ms ? D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY : D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
                // Eye textures get no view of the whole array, so looking up slice -1 on one of
                // them returns null; only the single slices can be bound.
                if (!(surface.flags & kD3D11SurfaceVREye))
                {
                    desc.Range.FirstArraySlice = 0;
                    desc.Range.ArraySize = static_cast<UINT>(surface.volumeDepth);
                    if (!AddRenderTargetViewPair(surface, desc, first, typed, D3D11SurfaceViewKey(0, mip, -1)))
                        return false;
                }
                for (int slice = 0; slice < surface.volumeDepth; ++slice)
                {
                    desc.Range.FirstArraySlice = static_cast<UINT>(slice);
                    desc.Range.ArraySize = 1;
                    if (!AddRenderTargetViewPair(surface, desc, first, typed, D3D11SurfaceViewKey(0, mip, slice)))
                        return false;
                }
                break;
            case kTexDim3D:
            {
                desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE3D;
                // A volume loses depth with each mip, unlike an array: 16 slices at mip 0 are 16
                // >> 2 = 4 at mip 2, so only slices 0 to 3 get views there. The lower bound of 1
                // keeps a shallow volume's last mips from having none.
                const int depth = std::max(1, surface.volumeDepth >> mip);
                desc.Range.FirstArraySlice = 0;
                desc.Range.ArraySize = static_cast<UINT>(depth);
                if (!AddRenderTargetViewPair(surface, desc, first, typed, D3D11SurfaceViewKey(0, mip, -1)))
                    return false;
                for (int slice = 0; slice < depth; ++slice)
                {
                    desc.Range.FirstArraySlice = static_cast<UINT>(slice);
                    desc.Range.ArraySize = 1;
                    if (!AddRenderTargetViewPair(surface, desc, first, typed, D3D11SurfaceViewKey(0, mip, slice)))
                        return false;
                }
                break;
            }
            default:
                desc.ViewDimension = ms ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
                if (!AddRenderTargetViewPair(surface, desc, first, typed, D3D11SurfaceViewKey(0, mip, 0)))
                    return false;
        }
    }
    return true;
}

void EmptyColorRecord(D3D11ColorSurface& surface)
{
    const TextureID id = surface.textureID;
    const int width = surface.width, height = surface.height;
    (void)id, (void)width, (void)height;
    ResetSurfaceRecord(surface);
}
}  // namespace

// The result is borrowed: no reference is added, and it lasts only until the surface's views are
// released. Null means that no view was made for this key, for example for a mip above 0 when the
// mips are generated automatically.
ID3D11RenderTargetView* FindSurfaceView(const D3D11ColorSurface& surface, uint32_t key)
{
    for (int i = 0; i < surface.viewCount; ++i)
        if (surface.views[i].key == key)
            return surface.views[i].view;
    return nullptr;
}

// Leaves an empty table with a capacity of 0, so that the next AddSurfaceView allocates a fresh
// block and the surface can be filled again.
void ReleaseSurfaceViews(D3D11ColorSurface& surface)
{
    for (int i = 0; i < surface.viewCount; ++i)
        SafeRelease(surface.views[i].view);
    if (surface.views)
        QORVA_FREE(kMemDynamicArray, surface.views);
    surface.views = nullptr;
    surface.viewCount = 0;
    surface.viewCapacity = 0;
    surface.ownsViews = 1;
}

// Covers only what color and depth surfaces share. A color surface's view table and a depth
// surface's depthView are not touched and need their own release.
void ReleaseSurfaceObjects(D3D11RenderSurface& surface)
{
    SafeRelease(surface.texture);
    SafeRelease(surface.shaderView);
    SafeRelease(surface.mipView);
    SafeRelease(surface.unorderedView);
}

// Brings a color surface back to an empty 2D one with a single sample. The objects are released
// first because the clearing below would otherwise wipe pointers that still hold references.
void ResetSurfaceRecord(D3D11ColorSurface& surface)
{
    ReleaseSurfaceViews(surface);
    ReleaseSurfaceObjects(surface);
    // Being a back buffer is the one property that outlives the reset, so it is read before the
    // memory is cleared and written back after.
    const bool backBuffer = surface.backBuffer;
    std::memset(static_cast<RenderSurfaceBase*>(&surface), 0, sizeof(RenderSurfaceBase));
    surface.dim = kTexDim2D;
    surface.samples = 1;
    surface.colorSurface = true;
    surface.backBuffer = backBuffer;
}

// The sample count goes in and out: on return it holds what the device supports, and the caller
// must store it and use it for the view dimensions. The 3D path ignores it. Null means that there
// is no device or that creation failed; otherwise the caller owns the texture.
ID3D11Resource* CreateRenderSurfaceTexture(int width, int height, int depth, int mips, DXGI_FORMAT format, UINT bindFlags,
                                           TextureDimension dim, int& samples)
{
    ID3D11Device* device = GetD3D11Device();
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    if (device == nullptr)
        return nullptr;
    if (dim == kTexDim3D)
    {
        D3D11_TEXTURE3D_DESC desc{};
        desc.Width = static_cast<UINT>(width);
        desc.Height = static_cast<UINT>(height);
        desc.Depth = static_cast<UINT>(depth);
        desc.MipLevels = caps.hasOneMipVolumesOnly ? 1 : static_cast<UINT>(mips);
        desc.Format = format;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = bindFlags;
        // Tested against the final mip count, after the one-mip limit for volumes has been
        // applied, so a volume cut to one mip does not ask for mip generation.
        desc.MiscFlags = desc.MipLevels > 1 ? static_cast<UINT>(D3D11_RESOURCE_MISC_GENERATE_MIPS) : 0u;
        ID3D11Texture3D* texture = nullptr;
        if (device->CreateTexture3D(&desc, nullptr, &texture) < 0)
            return nullptr;
        SetD3D11DebugName(texture, "RenderTexture-3D-%dx%dx%d", width, height, depth);
        return texture;
    }
    if (dim == kTexDimCUBE && caps.hasOneMipCubemapsOnly)
        mips = 1;
    const int requested = samples;
    // Halves until the device accepts the count for this format. A request for 8 on a device that
    // allows 4 fails once, stops at 4 and is reported as changed from 8 to 4; if nothing is
    // accepted, the loop ends at 1.
    while (samples > 1)
    {
        UINT levels = 0;
        if (device->CheckMultisampleQualityLevels(format, static_cast<UINT>(samples), &levels) >= 0 && levels > 0)
            break;
        samples /= 2;
    }
    if (samples < 1)
        samples = 1;
    if (samples != requested)
        WarningString(Format("RenderTexture's (%d x %d) anti-aliasing changed from %d to %d due hardware limitations.", width, height,
                             requested, samples));
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = static_cast<UINT>(width);
    desc.Height = static_cast<UINT>(height);
    desc.MipLevels = static_cast<UINT>(mips);
    desc.ArraySize = dim == kTexDimCUBE ? 6u : dim == kTexDim2DArray ? static_cast<UINT>(depth) : 1u;
    desc.Format = format;
    desc.SampleDesc = {static_cast<UINT>(samples), 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = bindFlags;
    desc.MiscFlags = (dim == kTexDimCUBE ? D3D11_RESOURCE_MISC_TEXTURECUBE : 0u) | (mips > 1 ? D3D11_RESOURCE_MISC_GENERATE_MIPS : 0u);
    ID3D11Texture2D* texture = nullptr;
    const HRESULT hr = device->CreateTexture2D(&desc, nullptr, &texture);
    if (hr < 0)
    {
        WarningString(Format("D3D11: Failed to create RenderTexture (%d x %d fmt %d aa %i), error 0x%x", width, height,
                             static_cast<int>(format), samples, static_cast<unsigned>(hr)));
        return nullptr;
    }
    SetD3D11DebugName(texture, "RenderTexture-2D-%dx%d", width, height);
    return texture;
}

// Returns true also when the surface needs no texture at all. A texture already present in the
// record is kept and only gets its views, so creation can start from one supplied elsewhere.
bool CreateRenderColorSurfaceD3D11(D3D11ColorSurface& surface, D3D11ResourceStore& store)
{
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr)
        return false;
    const int featureClass = SurfaceFeatureClass();
    const bool depthFormat = IsDepthRenderTextureFormat(surface.format);
    // A depth format in a color surface cannot be bound as a render target, so it gets no render
    // target views and is reachable only through its shader or unordered views.
    UINT bind = depthFormat ? 0u : static_cast<UINT>(D3D11_BIND_RENDER_TARGET);
    if (surface.textureID != 0)
        bind |= D3D11_BIND_SHADER_RESOURCE;
    if ((surface.flags & kD3D11SurfaceRandomWrite) && featureClass >= 5)
        bind |= D3D11_BIND_UNORDERED_ACCESS;
    int mips = 1;
    int viewMips = 1;
    if ((surface.flags & kD3D11SurfaceMipMaps) && !depthFormat)
    {
        mips = CalculateMipMapCount3D(surface.width, surface.height, surface.dim == kTexDim3D ? surface.volumeDepth : 1);
        // With automatic mips only mip 0 is drawn to and the rest are generated, so the others
        // need no render target views. A 256 x 256 surface has 9 mips: 2 views when automatic, 18
        // when each mip can be drawn to.
        viewMips = (surface.flags & kD3D11SurfaceAutoMips) ? 1 : mips;
    }
    const DXGI_FORMAT typed = D3D11ColorFormatForRenderTextureFormat(surface.format, false);
    const DXGI_FORMAT textureFormat = featureClass >= 3 ? D3D11TypelessFormatForRenderTextureFormat(surface.format) : typed;
    // Checked before anything is created, so an unsupported format returns with nothing to undo.
    if (typed == DXGI_FORMAT_NONE)
        return false;
    if (surface.texture == nullptr)
    {
        // No bind flag means a depth format without a texture id or random write: nothing could
        // use such a texture, so having none counts as success.
        if (bind == 0)
            return true;
        int samples = surface.samples;
        // An eye texture's may come from the VR device's runtime.
        if (!CreateVREyeTextureD3D11(surface, device))
            surface.texture = CreateRenderSurfaceTexture(surface.width, surface.height, surface.volumeDepth, mips, textureFormat, bind,
                                                         surface.dim, samples);
        surface.samples = samples;
        if (surface.texture == nullptr)
            return false;
    }
    bool ok = depthFormat || CreateSurfaceRenderTargetViews(surface, viewMips);
    if (ok && surface.textureID != 0)
    {
        D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
        const bool srgb = (surface.flags & kD3D11SurfaceSRGB) && featureClass >= 3;
        srv.Format = depthFormat ? D3D11ViewFormatForRenderTextureFormat(surface.format, false)
                                 : D3D11ColorFormatForRenderTextureFormat(surface.format, srgb);
        const bool ms = surface.samples > 1;
        switch (surface.dim)
        {
            case kTexDim3D: srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D; break;
            case kTexDimCUBE:
                srv.ViewDimension = ms ? D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY : D3D11_SRV_DIMENSION_TEXTURECUBE;
                srv.Range.ArraySize = 6;
                break;
            case kTexDim2DArray:
                srv.ViewDimension = ms ? D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY : D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
                srv.Range.ArraySize = static_cast<UINT>(surface.volumeDepth);
                break;
            default: srv.ViewDimension = ms ? D3D11_SRV_DIMENSION_TEXTURE2DMS : D3D11_SRV_DIMENSION_TEXTURE2D;
        }
        // The shader view spans the full chain, even when only mip 0 has render target views.
        srv.Range.MipLevels = static_cast<UINT>(mips);
        ok = device->CreateShaderResourceView(surface.texture, &srv, &surface.shaderView) >= 0;
        SetD3D11DebugName(surface.shaderView, "RenderTexture-SRV-%d-color-%dx%d", surface.textureID, surface.width, surface.height);
        if (ok && mips > 1)
        {
            // The second view of the chain has the linear format even on an sRGB surface, so reads
            // through it are not converted. A surface with one mip has no mipView.
            srv.Format = depthFormat ? srv.Format : typed;
            ok = device->CreateShaderResourceView(surface.texture, &srv, &surface.mipView) >= 0;
            SetD3D11DebugName(surface.mipView, "RenderTexture-SRV-%d-color-%dx%d-mips", surface.textureID, surface.width, surface.height);
        }
    }
    if (ok && (surface.flags & kD3D11SurfaceRandomWrite) && featureClass >= 5)
    {
        D3D11_UNORDERED_ACCESS_VIEW_DESC uav{};
        // Takes the linear format even when the surface is sRGB, since Direct3D 11 does not allow
        // unordered access through an sRGB format.
        uav.Format = depthFormat ? D3D11ViewFormatForRenderTextureFormat(surface.format, false) : typed;
        uav.ViewDimension = surface.dim == kTexDim3D ? D3D11_UAV_DIMENSION_TEXTURE3D
                            : surface.dim == kTexDim2DArray || surface.dim == kTexDimCUBE ? D3D11_UAV_DIMENSION_TEXTURE2DARRAY
                                                                                          : D3D11_UAV_DIMENSION_TEXTURE2D;
        ok = device->CreateUnorderedAccessView(surface.texture, &uav, &surface.unorderedView) >= 0;
        SetD3D11DebugName(surface.unorderedView, "RenderTexture-UAV-%d-color-%dx%d", surface.textureID, surface.width, surface.height);
    }
    if (!ok)
    {
        // One failed view discards the whole surface, including the texture and the views already
        // made, so no half-built surface remains. The reset also clears the description, so a
        // retry has to set it again.
        EmptyColorRecord(surface);
        return false;
    }
    // Registered last, so the store gets no record of a surface whose views failed.
    if (surface.textureID != 0)
        store.RegisterTextureRecord(surface.textureID, surface.texture, surface.shaderView, surface.unorderedView, textureFormat, false);
    return true;
}

// The result is true on every path, including those that create nothing, so surface.texture and
// surface.depthView are what tell whether depth exists.
bool CreateRenderDepthSurfaceD3D11(D3D11DepthSurface& surface, D3D11ResourceStore& store, bool noDepthBinding)
{
    ID3D11Device* device = GetD3D11Device();
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const int featureClass = caps.d3d11FeatureLevel;
    if (device == nullptr || surface.depthFormat == 0 || (surface.dim == kTexDimCUBE && featureClass < 3))
        return true;
    // A cube stays a cube only at class 3: lower classes have returned above and higher ones fall
    // back to 2D here, as do arrays and volumes. The dimension is changed in the record itself, so
    // later users see 2D.
    if ((surface.dim == kTexDimCUBE && featureClass >= 4) || (surface.dim != kTexDim2D && surface.dim != kTexDimCUBE))
        surface.dim = kTexDim2D;
    const bool sampled = featureClass >= 3 || caps.hasDepthSampling9x;
    // Three formats describe one memory: the depth view's, the shader view's and the texture's. A
    // depth-typed texture cannot have a shader view, so a sampled one must be typeless, such as
    // R24G8 seen as D24S8 for depth tests and as R24X8 for reading depth without stencil.
    DXGI_FORMAT viewFormat, shaderFormat, textureFormat;
    // A shadow map overrides the requested depth format, which then matters only for not being 0.
    if (surface.flags & kD3D11SurfaceShadowMap)
    {
        if (featureClass >= 3)
            viewFormat = DXGI_FORMAT_D32_FLOAT, shaderFormat = DXGI_FORMAT_R32_FLOAT, textureFormat = DXGI_FORMAT_R32_TYPELESS;
        else
            viewFormat = DXGI_FORMAT_D16_UNORM, shaderFormat = DXGI_FORMAT_R16_UNORM, textureFormat = DXGI_FORMAT_R16_TYPELESS;
    }
    else if (surface.depthFormat == 1)
        viewFormat = DXGI_FORMAT_D16_UNORM, shaderFormat = DXGI_FORMAT_R16_UNORM,
        textureFormat = sampled ? DXGI_FORMAT_R16_TYPELESS : DXGI_FORMAT_D16_UNORM;
    else
        viewFormat = DXGI_FORMAT_D24_UNORM_S8_UINT, shaderFormat = DXGI_FORMAT_R24_UNORM_X8_TYPELESS,
        textureFormat = sampled ? DXGI_FORMAT_R24G8_TYPELESS : DXGI_FORMAT_D24_UNORM_S8_UINT;
    // From class 5 on the request to leave out depth binding is ignored. Below it, such a texture
    // has no depth view and can only be read.
    if (featureClass >= 5)
        noDepthBinding = false;
    UINT bind = noDepthBinding ? 0u : static_cast<UINT>(D3D11_BIND_DEPTH_STENCIL);
    const bool readable = surface.textureID != 0 && sampled;
    if (readable)
        bind |= D3D11_BIND_SHADER_RESOURCE;
    int samples = surface.samples;
    surface.texture = CreateRenderSurfaceTexture(surface.width, surface.height, 1, 1, textureFormat, bind, surface.dim, samples);
    // Stored before the views are described, because a texture lowered to one sample must not get
    // multisampled view dimensions.
    surface.samples = samples;
    if (surface.texture && !noDepthBinding)
    {
        D3D11_DEPTH_STENCIL_VIEW_DESC dsv{};
        dsv.Format = viewFormat;
        dsv.ViewDimension = surface.dim == kTexDimCUBE ? (samples > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY : D3D11_DSV_DIMENSION_TEXTURE2DARRAY)
                            : samples > 1             ? D3D11_DSV_DIMENSION_TEXTURE2DMS
                                                      : D3D11_DSV_DIMENSION_TEXTURE2D;
        if (surface.dim == kTexDimCUBE)
            dsv.Range.ArraySize = 6;
        device->CreateDepthStencilView(surface.texture, &dsv, &surface.depthView);
    }
    // Only 2D depth gets a shader view; a cube's stays null even though its texture carries the
    // shader bind flag.
    if (surface.texture && readable && surface.dim == kTexDim2D)
    {
        D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
        srv.Format = shaderFormat;
        srv.ViewDimension = samples > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DMS : D3D11_SRV_DIMENSION_TEXTURE2D;
        srv.Range.MipLevels = 1;
        device->CreateShaderResourceView(surface.texture, &srv, &surface.shaderView);
        SetD3D11DebugName(surface.shaderView, "RenderTexture-SRV-%d-depth-%dx%d", surface.textureID, surface.width, surface.height);
    }
    if (surface.textureID != 0)
        store.RegisterTextureRecord(surface.textureID, surface.texture, surface.shaderView, nullptr, textureFormat,
                                    (surface.flags & kD3D11SurfaceShadowMap) != 0);
    return true;
}

// Keeps a fixed set of textures and replaces the least recently used one when all slots are taken.
// The returned pointer leads into the cache, which keeps ownership, and a later call may reuse
// that slot for another size or format. Null means that creation failed.
D3D11ResolveTexture* D3D11ResolveTextureCache::Get(int width, int height, RenderTextureFormat format, bool sRGB)
{
    // Advanced before the search, so every stored stamp is behind the counter and a filled slot
    // has an age of at least 1.
    ++m_Counter;
    for (D3D11ResolveTexture& entry : m_Entries)
        if (entry.width == width && entry.height == height && entry.format == format && entry.sRGB == sRGB && entry.texture)
        {
            entry.stamp = m_Counter;
            return &entry;
        }
    D3D11ResolveTexture* slot = nullptr;
    for (D3D11ResolveTexture& entry : m_Entries)
        if (entry.width == 0)
        {
            slot = &entry;
            break;
        }
    if (slot == nullptr)
    {
        uint32_t oldest = 0;
        slot = &m_Entries[0];
        // Age is the unsigned distance to the counter, which stays right when the counter wraps.
        // At counter 20, stamps 12, 19 and 5 have ages 8, 1 and 15, so the third is replaced.
        for (D3D11ResolveTexture& entry : m_Entries)
            if (m_Counter - entry.stamp > oldest)
            {
                oldest = m_Counter - entry.stamp;
                slot = &entry;
            }
        SafeRelease(slot->texture);
        SafeRelease(slot->view);
        *slot = D3D11ResolveTexture{};
    }
    ID3D11Device* device = GetD3D11Device();
    const int featureClass = GetGraphicsCapabilities().d3d11FeatureLevel;
    if (device == nullptr)
        return nullptr;
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = static_cast<UINT>(width);
    desc.Height = static_cast<UINT>(height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = featureClass >= 3 ? D3D11TypelessFormatForRenderTextureFormat(format) : D3D11ColorFormatForRenderTextureFormat(format, false);
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | (featureClass < 3 ? static_cast<UINT>(D3D11_BIND_RENDER_TARGET) : 0u);
    ID3D11Texture2D* texture = nullptr;
    if (device->CreateTexture2D(&desc, nullptr, &texture) < 0)
        return nullptr;
    SetD3D11DebugName(texture, "ResolveTexture2D-%dx%d", width, height);
    D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
    srv.Format = IsDepthRenderTextureFormat(format) ? D3D11ViewFormatForRenderTextureFormat(format, false)
                                                    : D3D11ColorFormatForRenderTextureFormat(format, sRGB && featureClass >= 3);
    srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    srv.Range.MipLevels = 1;
    ID3D11ShaderResourceView* view = nullptr;
    if (device->CreateShaderResourceView(texture, &srv, &view) < 0)
    {
        // The slot is written only after both objects exist, so a failure here has just the
        // texture to give back, and the slot stays empty for the next call.
        texture->Release();
        return nullptr;
    }
    SetD3D11DebugName(view, "ResolveTexture2D-SRV-%dx%d", width, height);
    *slot = {width, height, format, sRGB, texture, view, m_Counter};
    return slot;
}

// Each slot is reset to its default state after the release, so that Get neither matches it again
// nor hands out its old pointers. The counter keeps running, which does no harm as only
// differences count.
void D3D11ResolveTextureCache::Clear()
{
    for (D3D11ResolveTexture& entry : m_Entries)
    {
        SafeRelease(entry.texture);
        SafeRelease(entry.view);
        entry = D3D11ResolveTexture{};
    }
}
