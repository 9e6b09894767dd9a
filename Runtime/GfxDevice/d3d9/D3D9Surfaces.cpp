// Textures bound to samplers, render surfaces and targets (with the back-buffer proxies), resolves,
// grabs and read-back of the Direct3D 9 device.
#include "GfxDevice/d3d9/D3D9GfxDevice.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/Formats/ImageConversion.h"
#include "GfxDevice/Formats/TextureFormat.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/d3d9/D3D9Capabilities.h"
#include "Math/ColorUtility.h"

#include <algorithm>
#include <cstring>

namespace
{
// The cast is unchecked, so the argument must really be a RenderSurfaceD3D9. A null pointer stays
// null through static_cast, which lets callers convert first and test afterwards.
RenderSurfaceD3D9* AsD3D9(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceD3D9*>(surface);
}

// Surfaces as the device binds them (the proxies' place is taken by the real back-buffer surfaces).
RenderSurfaceBase* gD3D9RealColor = nullptr;
// Both pointers are set and cleared as a pair, and this file holds them without taking a
// reference. DestroyRenderSurfacePlatform therefore has to null them when the surface they point
// at goes away.
RenderSurfaceBase* gD3D9RealDepth = nullptr;

// Null means that no explicit back-buffer surface has been given, and the main colour surface of
// the device state stands in. The proxy itself is not returned from here unless one of those two
// pointers holds it.
RenderSurfaceBase* D3D9RealColor()
{
    return gD3D9RealColor != nullptr ? gD3D9RealColor : GetD3D9State().mainColor;
}
// Falls back separately from the colour: after SetBackBufferSurfaces(color, nullptr) the colour is
// the given one while the depth is the main depth surface.
RenderSurfaceBase* D3D9RealDepth()
{
    return gD3D9RealDepth != nullptr ? gD3D9RealDepth : GetD3D9State().mainDepth;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Textures and samplers

void GfxDeviceD3D9::UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* data, int dataSize, int width, int height,
                                    TextureFormat format, int mipCount, uint32_t, TextureUsageMode usage, TextureColorSpace)
{
    // Cube and volume textures have upload paths of their own, so any other dimension is reported
    // and dropped before the texture store is touched.
    if (dim != kTexDim2D)
    {
        ErrorString("Incorrect texture dimension!");
        return;
    }
    // An empty upload is ignored without a message. The sign test on dataSize matters because the
    // cast to size_t below would turn -1 into a huge byte count.
    if (width == 0 || height == 0 || data == nullptr || dataSize < 0)
        return;
    m_Textures.Upload2D(texture, data, static_cast<size_t>(dataSize), width, height, format, mipCount, usage);
}

// Replaces a rectangle of one mip level. The binding cache is left alone, since the sampler
// settings in the texture record are not changed by this call.
void GfxDeviceD3D9::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width,
                                           int height, TextureFormat format, TextureColorSpace)
{
    if (data == nullptr || dataSize < 0)
        return;
    m_Textures.UploadSubData2D(texture, data, static_cast<size_t>(dataSize), mipLevel, x, y, width, height, format);
}

void GfxDeviceD3D9::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, TextureFormat format,
                                      int mipCount, uint32_t, TextureColorSpace)
{
    // Both byte counts are cast to size_t below, so either one being negative has to stop the
    // upload here.
    if (data == nullptr || dataSize < 0 || faceDataSize < 0)
        return;
    m_Textures.UploadCube(texture, data, static_cast<size_t>(dataSize), static_cast<size_t>(faceDataSize), size, format, mipCount, 0);
}

void GfxDeviceD3D9::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, TextureFormat format,
                                    int mipCount, uint32_t)
{
    if (data == nullptr || dataSize < 0)
        return;
    m_Textures.Upload3D(texture, data, static_cast<size_t>(dataSize), width, height, depth, format, mipCount);
}

// Clears the cached binding only; the device keeps whatever is set on the sampler. The value -1
// makes the next SetTextures call for this ID miss the cache and send the texture and its sampler
// states again. UnbindTextureEverywhere is the counterpart that also clears the device's samplers.
void GfxDeviceD3D9::ForgetBoundTexture(TextureID texture)
{
    for (int32_t& bound : m_PixelTextures)
        if (bound == static_cast<int32_t>(texture))
            bound = -1;
    for (int32_t& bound : m_VertexTextures)
        if (bound == static_cast<int32_t>(texture))
            bound = -1;
}

void GfxDeviceD3D9::DeleteTexture(TextureID texture)
{
    // The cache entry must go together with the record. If it stayed, a later texture under the
    // same ID would be taken for already bound and SetTextures would skip it.
    m_Textures.Delete(texture, true);
    ForgetBoundTexture(texture);
}

// Only the U wrap mode is passed on. The record holds a single address mode, which SetTextures
// applies to U, V and W alike. Nothing is sent to the device here.
void GfxDeviceD3D9::SetTextureParams(TextureID texture, TextureDimension dim, int filter, int wrapU, int, int anisoLevel, bool hasMipMap,
                                     float mipBias, TextureColorSpace colorSpace, int)
{
    m_Textures.SetParams(texture, dim, filter, wrapU, anisoLevel, mipBias, hasMipMap, colorSpace);
    // The next binding applies the new settings.
    ForgetBoundTexture(texture);
}

// Binds textures for the vertex or fragment stage and sends each record's sampler states along
// with the texture. The work is skipped when the unit already holds the same ID, so whoever
// changes a record's texture or settings has to invalidate the cached ID first, as
// SetTextureParams does.
void GfxDeviceD3D9::SetTextures(ShaderType stage, int count, const GfxTextureParam* textures)
{
    IDirect3DDevice9* dev = GetD3D9Device();
    if (dev == nullptr || (stage != kShaderVertex && stage != kShaderFragment))
        return;
    const bool vertex = stage == kShaderVertex;
    for (int i = 0; i < count; ++i)
    {
        // The caller chooses the unit, so entries need not be in order or contiguous. A bad unit
        // skips just that entry and the rest of the list is still bound.
        const int unit = textures[i].textureIndex;
        if (unit < 0 || unit >= (vertex ? 4 : 32))
        {
            ErrorString(Format("d3d: texture binding to unit %d is outside the %d samplers", unit, vertex ? 4 : 32));
            continue;
        }
        int32_t& bound = vertex ? m_VertexTextures[unit] : m_PixelTextures[unit];
        const TextureID id = textures[i].textureID;
        if (static_cast<int32_t>(id) == bound)
            continue;
        // Direct3D 9 numbers vertex samplers from D3DVERTEXTEXTURESAMPLER0 upwards, apart from the
        // pixel samplers. Vertex unit 2 becomes D3DVERTEXTEXTURESAMPLER0 + 2, while pixel unit 2
        // is simply 2.
        const DWORD sampler = vertex ? D3DVERTEXTEXTURESAMPLER0 + static_cast<DWORD>(unit) : static_cast<DWORD>(unit);
        const D3D9TextureRecord* record = m_Textures.Find(id);
        if (record == nullptr)
        {
            dev->SetTexture(sampler, nullptr);
            continue;
        }
        dev->SetTexture(sampler, record->texture);
        dev->SetSamplerState(sampler, D3DSAMP_ADDRESSU, record->address);
        dev->SetSamplerState(sampler, D3DSAMP_ADDRESSV, record->address);
        dev->SetSamplerState(sampler, D3DSAMP_ADDRESSW, record->address);
        dev->SetSamplerState(sampler, D3DSAMP_MINFILTER, record->minFilter);
        dev->SetSamplerState(sampler, D3DSAMP_MAGFILTER, record->magFilter);
        dev->SetSamplerState(sampler, D3DSAMP_MIPFILTER, record->mipFilter);
        dev->SetSamplerState(sampler, D3DSAMP_MAXANISOTROPY, record->anisotropy);
        dev->SetSamplerState(sampler, D3DSAMP_SRGBTEXTURE, record->sRGB);
        if (!vertex && GetGraphicsCapabilities().hasMipLevelBias)
        {
            // SetSamplerState takes a DWORD, but this state expects the bits of a float. Copying
            // the bytes keeps the pattern, so -1.0f arrives as 0xBF800000; a numeric cast would
            // send a different value.
            DWORD bias;
            std::memcpy(&bias, &record->mipBias, 4);
            dev->SetSamplerState(sampler, D3DSAMP_MIPMAPLODBIAS, bias);
        }
        // Recorded only after the texture and its states have been sent, so a matching ID means
        // that this record was applied to the unit.
        bound = static_cast<int32_t>(id);
    }
}

// Takes a texture off each sampler that the cache says it occupies, on the device as well as in
// the cache. SetD3D9RenderTargets calls it before binding a surface, because Direct3D 9 does not
// allow a texture to be sampled while it is being rendered to.
void GfxDeviceD3D9::UnbindTextureEverywhere(TextureID texture)
{
    IDirect3DDevice9* dev = GetD3D9Device();
    // Surfaces without a texture have textureID 0, so callers may pass the ID along without
    // testing it.
    if (dev == nullptr || texture == 0)
        return;
    for (int unit = 0; unit < 32; ++unit)
        if (m_PixelTextures[unit] == static_cast<int32_t>(texture))
        {
            dev->SetTexture(static_cast<DWORD>(unit), nullptr);
            m_PixelTextures[unit] = -1;
        }
    for (int unit = 0; unit < 4; ++unit)
        if (m_VertexTextures[unit] == static_cast<int32_t>(texture))
        {
            dev->SetTexture(D3DVERTEXTEXTURESAMPLER0 + static_cast<DWORD>(unit), nullptr);
            m_VertexTextures[unit] = -1;
        }
}

void GfxDeviceD3D9::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension)
{
    // No reference is taken: the plug-in keeps the texture alive.
    m_Textures.FindOrCreate(texture)->texture = reinterpret_cast<IDirect3DBaseTexture9*>(nativeTexture);
}

void GfxDeviceD3D9::UnregisterNativeTexture(TextureID texture)
{
    // The false matches the missing reference in RegisterNativeTexture; DeleteTexture, for
    // textures uploaded through this class, passes true.
    m_Textures.Delete(texture, false);
}

intptr_t GfxDeviceD3D9::GetNativeTexturePointer(TextureID texture)
{
    // The pointer comes back without an added reference, so the caller must not release it. An
    // unknown ID gives 0.
    const D3D9TextureRecord* record = m_Textures.Find(texture);
    return record != nullptr ? reinterpret_cast<intptr_t>(record->texture) : 0;
}

// ---------------------------------------------------------------------------------------------
// Render surfaces

bool GfxDeviceD3D9::CreateColorRenderSurfacePlatform(RenderSurfaceBase* base, RenderTextureFormat format)
{
    // The range test on format has to come before the array lookup in the same condition. These
    // refusals are silent; only failing device calls below log an error.
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    if (!caps.hasRenderToTexture || format < 0 || format >= kRenderTextureFormatCount || !caps.supportsRenderTextureFormat[format])
        return false;
    IDirect3DDevice9* dev = GetD3D9Device();
    if (dev == nullptr)
        return false;
    RenderSurfaceD3D9* surface = AsD3D9(base);
    surface->formatIndex = format;
    const D3DFORMAT d3dFormat = GetD3D9RenderTextureFormat(format);
    // A surface with no texture ID, or one that already has its texture, gets a separate render
    // target. That is the multisampled case too, as only this path looks up a sample type. A
    // surface with an ID and no texture goes on to create the texture itself.
    if (surface->textureID == 0 || surface->texture != nullptr)
    {
        D3DFORMAT targetFormat = d3dFormat;
        D3DMULTISAMPLE_TYPE samples = 0;
        // With this flag the colour contents do not matter, only that some target of the right
        // size exists. The NULL format is preferred where the device offers it, otherwise plain
        // A8R8G8B8 is used, in both cases without multisampling.
        if (surface->flags & kSurfaceCreateFailed)
            targetFormat = GetD3D9Capabilities().hasNULL ? D3DFMT_NULL : D3DFMT_A8R8G8B8;
        else
            samples = FindD3D9MultisampleType(d3dFormat, surface->samples);
        const HRESULT hr = dev->CreateRenderTarget(static_cast<UINT>(surface->width), static_cast<UINT>(surface->height), targetFormat, samples, 0,
                                                   0, &surface->surface, nullptr);
        if (hr != D3D_OK)
        {
            surface->surface = nullptr;
            ErrorString(Format("RenderTexture creation error: CreateRenderTarget failed [%s]", GetD3D9ErrorString(hr)));
            return false;
        }
        // The ID must resolve to the texture and not to the separate target just created, since
        // shaders sample the texture.
        if (surface->textureID != 0)
            m_Textures.FindOrCreate(surface->textureID)->texture = surface->texture;
        return true;
    }
    DWORD usage = D3DUSAGE_RENDERTARGET;
    UINT levels = 1;
    // Flag bit 2 asks for mip levels and is ignored for depth formats. With bit 0x80 as well, the
    // driver generates the chain and the level count stays 1; without it, the full chain is
    // allocated so that each level can be rendered to or filled.
    if ((surface->flags & 2) && !IsDepthRenderTextureFormat(format))
    {
        if (surface->flags & 0x80)
            usage |= D3DUSAGE_AUTOGENMIPMAP;
        else
            levels = static_cast<UINT>(CalculateMipMapCount3D(surface->width, surface->height, 1));
    }
    if (surface->dim == kTexDim2D)
    {
        IDirect3DTexture9* texture = nullptr;
        const HRESULT hr = dev->CreateTexture(static_cast<UINT>(surface->width), static_cast<UINT>(surface->height), levels, usage, d3dFormat,
                                              D3DPOOL_DEFAULT, &texture, nullptr);
        if (hr != D3D_OK)
        {
            ErrorString(Format("RenderTexture creation error: CreateTexture failed [%s]", GetD3D9ErrorString(hr)));
            return false;
        }
        surface->texture = texture;
        // GetSurfaceLevel adds a reference of its own, so surface and texture are two references
        // and DestroyRenderSurfacePlatform releases both.
        texture->GetSurfaceLevel(0, &surface->surface);
    }
    else if (surface->dim == kTexDimCUBE)
    {
        IDirect3DCubeTexture9* texture = nullptr;
        const HRESULT hr = dev->CreateCubeTexture(static_cast<UINT>(surface->width), levels, usage, d3dFormat, D3DPOOL_DEFAULT, &texture, nullptr);
        if (hr != D3D_OK)
        {
            ErrorString(Format("RenderTexture creation error: CreateCubeTexture failed [%s]", GetD3D9ErrorString(hr)));
            return false;
        }
        // No surface pointer is stored for a cube, because the face and mip are known only when it
        // is bound. SetD3D9RenderTargets fetches the matching surface from the texture each time.
        surface->texture = texture;
    }
    else
    {
        ErrorString("RenderTexture creation error: D3D9 only supports 2D or CUBE textures");
        return false;
    }
    // Publishing the texture under its ID is what lets SetTextures find it. It happens after
    // creation has succeeded, so a failure leaves the record untouched.
    m_Textures.FindOrCreate(surface->textureID)->texture = surface->texture;
    return true;
}

// Creates either a depth texture that shaders can sample, when the surface has a texture ID, or a
// plain depth-stencil surface that can be multisampled. The caller's depth format decides the
// device format only in the second case.
bool GfxDeviceD3D9::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* base, DepthBufferFormat format)
{
    if (!GetGraphicsCapabilities().hasRenderToTexture)
        return false;
    IDirect3DDevice9* dev = GetD3D9Device();
    if (dev == nullptr)
        return false;
    RenderSurfaceD3D9* surface = AsD3D9(base);
    surface->formatIndex = format;
    if (surface->textureID != 0)
    {
        const D3D9Capabilities& d3d9 = GetD3D9Capabilities();
        // Flag bit 8 forces D16 whatever the device supports. Otherwise INTZ is preferred, then
        // DF16, both being formats whose depth can be read in a shader. For example, with bit 8
        // clear, no INTZ and DF16 present, the result is DF16.
        const D3DFORMAT d3dFormat = (surface->flags & 8) ? D3DFMT_D16 : d3d9.hasINTZ ? D3DFMT_INTZ : d3d9.hasDF16 ? D3DFMT_DF16 : D3DFMT_UNKNOWN;
        IDirect3DTexture9* texture = nullptr;
        const HRESULT hr = dev->CreateTexture(static_cast<UINT>(surface->width), static_cast<UINT>(surface->height), 1, D3DUSAGE_DEPTHSTENCIL,
                                              d3dFormat, D3DPOOL_DEFAULT, &texture, nullptr);
        if (hr != D3D_OK)
        {
            ErrorString(Format("RenderTexture creation error: CreateTexture failed [%s]", GetD3D9ErrorString(hr)));
            return false;
        }
        surface->texture = texture;
        texture->GetSurfaceLevel(0, &surface->surface);
        m_Textures.FindOrCreate(surface->textureID)->texture = texture;
        return true;
    }
    // Having no depth buffer is a valid request and counts as success. The surface pointer is not
    // filled in, and SetD3D9RenderTargets unbinds depth when it meets a null one.
    if (format == 0)
        return true;
    // Format 1 is the 16-bit buffer, and each other non-zero value gets 24-bit depth with stencil.
    // The sample type is looked up for the chosen format because support differs between formats.
    const D3DFORMAT d3dFormat = format == 1 ? D3DFMT_D16 : D3DFMT_D24S8;
    const HRESULT hr = dev->CreateDepthStencilSurface(static_cast<UINT>(surface->width), static_cast<UINT>(surface->height), d3dFormat,
                                                      FindD3D9MultisampleType(d3dFormat, surface->samples), 0, 1, &surface->surface, nullptr);
    if (hr != D3D_OK)
    {
        surface->surface = nullptr;
        ErrorString(Format("RenderTexture creation error: CreateDepthStencilSurface failed [%s]", GetD3D9ErrorString(hr)));
        return false;
    }
    return true;
}

// Works in a fixed order: forget the surface as back buffer, move the device off it if it is
// bound, and only then release the references and drop the texture record.
void GfxDeviceD3D9::DestroyRenderSurfacePlatform(RenderSurfaceBase* base)
{
    RenderSurfaceD3D9* surface = AsD3D9(base);
    // Two objects can stand for one device surface, so equal texture ID, flags and surface pointer
    // count as a match besides the same address. Both pointers are cleared together, after which
    // the accessors fall back to the main surfaces.
    if (base == gD3D9RealColor || base == gD3D9RealDepth)
        gD3D9RealColor = gD3D9RealDepth = nullptr;
    else if (RenderSurfaceD3D9* real = AsD3D9(gD3D9RealColor))
        if (real->textureID == surface->textureID && real->flags == surface->flags && real->surface == surface->surface)
            gD3D9RealColor = gD3D9RealDepth = nullptr;
    // The comparison is by object address against the recorded bindings, where a bound back buffer
    // appears as its proxy.
    bool bound = base == m_CurrentDepthSurface;
    for (int i = 0; i < m_CurrentColorCount; ++i)
        bound = bound || m_CurrentColors[i] == base;
    if (bound)
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        // True when the proxies are already the current targets at mip 0 with no cube face, in
        // which case there is nothing to switch.
        const bool atMain = m_CurrentColorCount == 1 && m_CurrentColors[0] == m_ColorProxy && m_CurrentDepthSurface == m_DepthProxy &&
                            m_CurrentMip == 0 && m_CurrentFace == -1;
        if (!atMain)
        {
            // The forced call skips the test for unchanged targets and really issues the device
            // calls. It must run before the releases below, while the old surface is still valid.
            RenderSurfaceBase* color = GetD3D9State().mainColor;
            SetD3D9RenderTargets(1, &color, GetD3D9State().mainDepth, 0, -1, true);
        }
    }
    const bool hadTexture = surface->texture != nullptr || surface->textureID != 0;
    D3D9SafeRelease(surface->surface);
    D3D9SafeRelease(surface->texture);
    // The reference held by the surface has just been released, so the record is deleted with
    // false, as for native textures.
    if (hadTexture && surface->textureID != 0)
        m_Textures.Delete(surface->textureID, false);
}

void GfxDeviceD3D9::AliasRenderSurfacePlatform(RenderSurfaceBase* destination, RenderSurfaceBase* source)
{
    // A copy of a proxy is a copy of the surface it stands for.
    if (source == m_ColorProxy)
        source = D3D9RealColor();
    else if (source == m_DepthProxy)
        source = D3D9RealDepth();
    if (source == nullptr)
        return;
    // The base class runs first and fills in the destination. The pointers then present in it each
    // need their own reference, because destroying the alias and destroying the source both
    // release them.
    GfxDevice::AliasRenderSurfacePlatform(destination, source);
    RenderSurfaceD3D9* surface = AsD3D9(destination);
    if (surface->texture != nullptr)
        surface->texture->AddRef();
    if (surface->surface != nullptr)
        surface->surface->AddRef();
}

// Changes what the proxies stand for without binding anything. The colour proxy takes over the new
// size; with a null colour it keeps its old size and D3D9RealColor falls back to the main surface.
void GfxDeviceD3D9::SetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (color != nullptr)
    {
        m_ColorProxy->width = color->width;
        m_ColorProxy->height = color->height;
    }
    gD3D9RealColor = color;
    gD3D9RealDepth = depth;
}

// While the back buffer is bound this returns the proxy, not the real surface. An index outside
// the bound range gives a null handle instead of reading stale entries.
RenderSurfaceHandle GfxDeviceD3D9::GetActiveRenderColorSurface(int index)
{
    return RenderSurfaceHandle(index >= 0 && index < m_CurrentColorCount ? m_CurrentColors[index] : nullptr);
}

RenderSurfaceHandle GfxDeviceD3D9::GetActiveRenderDepthSurface()
{
    return RenderSurfaceHandle(m_CurrentDepthSurface);
}

// Binds the targets and records them as current. Returns true when it went through to the device
// and false when nothing changed or there is no device, so SetRenderTargets knows whether to drop
// dependent state. A device call that fails is logged, yet the targets are still recorded and the
// result is true.
bool GfxDeviceD3D9::SetD3D9RenderTargets(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int mip, CubemapFace face,
                                         bool force)
{
    // The local array below has four entries, so the clamp also protects it.
    count = std::clamp(count, 0, 4);
    // Mip and face are part of the comparison, since rendering to another level or face of the
    // same texture needs another device surface.
    bool same = !force && count == m_CurrentColorCount && depth == m_CurrentDepthSurface && mip == m_CurrentMip && face == m_CurrentFace;
    for (int i = 0; same && i < count; ++i)
        same = colors[i] == m_CurrentColors[i];
    // The proxies and the surfaces they stand for are the same target.
    if (!same && !force && count == 1 && m_CurrentColorCount == 1 && m_CurrentColors[0] == m_ColorProxy && colors[0] == D3D9RealColor() &&
        m_CurrentDepthSurface == m_DepthProxy && depth == D3D9RealDepth() && mip == m_CurrentMip && face == m_CurrentFace)
        same = true;
    if (same)
        return false;
    IDirect3DDevice9* dev = GetD3D9Device();
    if (dev == nullptr)
        return false;
    D3D9State& state = GetD3D9State();
    RenderSurfaceBase* first = count > 0 ? colors[0] : nullptr;
    // Taken from the surface as passed in, before the proxy is replaced. It keeps back-buffer
    // switches out of the statistics and later decides whether the proxies are recorded.
    const bool backBuffer = first != nullptr && first->backBuffer;
    if (!backBuffer)
        ++m_Stats.stateChanges.renderTargetChanges;
    RenderSurfaceBase* resolved[4] = {};
    for (int i = 0; i < count; ++i)
        resolved[i] = colors[i];
    // Only slot 0 can hold the colour proxy. The colors array keeps the caller's pointers, as
    // those are what gets recorded at the end.
    if (count > 0 && resolved[0] == m_ColorProxy)
        resolved[0] = D3D9RealColor();
    RenderSurfaceBase* realDepth = depth == m_DepthProxy ? D3D9RealDepth() : depth;
    // Slots used by the previous setup but not by this one are cleared: going from 3 targets to 1
    // clears slots 1 and 2. Slot 0 is skipped because Direct3D 9 does not accept a null render
    // target there.
    for (int i = count; i < m_CurrentColorCount; ++i)
        if (i > 0)
            dev->SetRenderTarget(static_cast<DWORD>(i), nullptr);
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceD3D9* surface = AsD3D9(resolved[i]);
        if (surface == nullptr)
        {
            if (i > 0)
                dev->SetRenderTarget(static_cast<DWORD>(i), nullptr);
            continue;
        }
        // Has to precede SetRenderTarget, so that the texture is not on a sampler once it becomes
        // a target.
        UnbindTextureEverywhere(surface->textureID);
        IDirect3DSurface9* target = nullptr;
        bool release = false;
        if (surface->texture != nullptr)
        {
            IDirect3DCubeTexture9* cube = nullptr;
            IDirect3DTexture9* texture = nullptr;
            // The stored pointer is a base texture, so QueryInterface tells cube from 2D. Each
            // success adds a reference, which is released as soon as the level surface has been
            // fetched.
            if (surface->texture->QueryInterface(IID_IDirect3DCubeTexture9, reinterpret_cast<void**>(&cube)) == S_OK)
            {
                // The face is -1 when none was chosen, and the clamp turns that into face 0.
                cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(std::clamp(face, 0, 5)), static_cast<UINT>(mip), &target);
                cube->Release();
            }
            else if (surface->texture->QueryInterface(IID_IDirect3DTexture9, reinterpret_cast<void**>(&texture)) == S_OK)
            {
                texture->GetSurfaceLevel(static_cast<UINT>(mip), &target);
                texture->Release();
            }
            // Surfaces fetched from a texture carry a reference that is given back after binding.
            // The stored surface in the other branch belongs to the render surface and must not be
            // released here.
            release = target != nullptr;
        }
        else
            target = surface->surface;
        if (target == nullptr)
        {
            ErrorString(Format("RenderTexture error: failed to retrieve color surface [%s]", GetD3D9ErrorString(D3DERR_INVALIDCALL)));
            continue;
        }
        const HRESULT hr = dev->SetRenderTarget(static_cast<DWORD>(i), target);
        if (hr != D3D_OK)
            ErrorString(Format("RenderTexture error: failed to set render target [%s]", GetD3D9ErrorString(hr)));
        if (release)
            target->Release();
    }
    RenderSurfaceD3D9* depthSurface = AsD3D9(realDepth);
    if (depthSurface != nullptr && depthSurface->surface != nullptr)
    {
        UnbindTextureEverywhere(depthSurface->textureID);
        const HRESULT hr = dev->SetDepthStencilSurface(depthSurface->surface);
        if (hr != D3D_OK)
            ErrorString(Format("RenderTexture error: failed to set depth stencil [%s]", GetD3D9ErrorString(hr)));
        state.depthSurfaceBound = true;
        // The format is read from the device surface, because the one asked for at creation may
        // have been replaced, for instance by INTZ.
        D3DSURFACE_DESC desc{};
        depthSurface->surface->GetDesc(&desc);
        state.currentDepthFormat = desc.Format;
    }
    else
    {
        dev->SetDepthStencilSurface(nullptr);
        state.depthSurfaceBound = false;
        state.currentDepthFormat = 0;
    }
    // Entries past count are nulled so that no pointer to an old surface stays behind in the list.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_CurrentColors[i] = i < count ? colors[i] : nullptr;
    m_CurrentColorCount = count;
    m_CurrentDepthSurface = depth;
    m_CurrentMip = mip;
    m_CurrentFace = face;
    // A real back-buffer surface is remembered in the globals, but the proxies are recorded as
    // current. Later queries and comparisons then see the same objects whichever real surface is
    // in use. The proxy takes its size from that surface.
    if (backBuffer && colors[0] != m_ColorProxy)
    {
        gD3D9RealColor = colors[0];
        gD3D9RealDepth = depth;
        m_CurrentColors[0] = m_ColorProxy;
        m_CurrentDepthSurface = m_DepthProxy;
        m_ColorProxy->width = colors[0]->width;
        m_ColorProxy->height = colors[0]->height;
    }
    return true;
}

void GfxDeviceD3D9::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    RenderSurfaceBase* colors[kMaxSupportedRenderTargets];
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        colors[i] = setup.color[i];
    // The cached blend state is dropped only when the targets really changed; an identical setup
    // leaves it in place.
    if (SetD3D9RenderTargets(setup.colorCount, colors, setup.depth, setup.mipLevel, setup.cubemapFace, false))
        m_CurrentBlend = nullptr;
    bool srgb = false;
    // One target with flag bit 4 is enough to make the whole setup count as sRGB.
    for (int i = 0; i < setup.colorCount; ++i)
        srgb = srgb || (setup.color[i] != nullptr && (setup.color[i]->flags & 4));
    const RenderSurfaceBase* first = setup.color[0];
    // Set only when no target is sRGB and the first is not a back buffer. This and the repeated
    // sRGB write request below run even if the targets were unchanged, and the request comes last
    // so that it follows the updated flag.
    m_LinearTarget = !srgb && !(first != nullptr && first->backBuffer);
    SetSRGBWrite(m_SRGBWriteRequest);
}

// ---------------------------------------------------------------------------------------------
// Resolves and grabs

void GfxDeviceD3D9::ResolveColorSurface(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle)
{
    RenderSurfaceD3D9* source = AsD3D9(sourceHandle.object);
    RenderSurfaceD3D9* destination = AsD3D9(destinationHandle.object);
    // Null handles end up in this warning as well. The test must come first because the checks
    // below read both objects.
    if (source == nullptr || destination == nullptr || !source->colorSurface || !destination->colorSurface)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    // A cube created as a texture has no stored surface and stops here.
    if (source->surface == nullptr || destination->surface == nullptr)
    {
        WarningString("RenderTexture: Resolving NULL surfaces.");
        return;
    }
    if (source->dim != destination->dim)
    {
        WarningString("RenderTexture: Resolving surfaces of different types.");
        return;
    }
    if (source->formatIndex != destination->formatIndex)
    {
        WarningString("RenderTexture: Resolving surfaces of different formats.");
        return;
    }
    if (source->width != destination->width || source->height != destination->height)
    {
        WarningString("RenderTexture: Resolving surfaces of different sizes.");
        return;
    }
    // Size and format are known to match by now, so the whole surface is copied one to one without
    // filtering. This is also how a multisampled target reaches a single-sampled one.
    if (IDirect3DDevice9* dev = GetD3D9Device())
        dev->StretchRect(source->surface, nullptr, destination->surface, nullptr, D3DTEXF_NONE);
}

// Uses the RESZ driver extension, which copies the currently bound depth-stencil surface into the
// texture on sampler 0. The depth handle names the destination; the source is whatever depth is
// bound. Without the extension the call does nothing.
void GfxDeviceD3D9::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle depthHandle)
{
    IDirect3DDevice9* dev = GetD3D9Device();
    RenderSurfaceD3D9* depth = AsD3D9(depthHandle.object);
    if (dev == nullptr || depth == nullptr || !GetD3D9Capabilities().hasRESZ)
        return;
    dev->SetRenderState(D3DRS_POINTSIZE, 0);
    // The destination goes to pixel sampler 0, where the extension looks for it.
    const GfxTextureParam binding{0, 0, depth->textureID};
    SetTextures(kShaderFragment, 1, &binding);
    const float point[3] = {0.0f, 0.0f, 0.0f};
    // A draw call makes the driver take up the texture binding before the resolve. One point of
    // three floats, 12 bytes, is enough.
    dev->DrawPrimitiveUP(D3DPT_POINTLIST, 1, point, 12);
    // With RESZ, writing this value to the point size state triggers the copy, so it must follow
    // the draw.
    dev->SetRenderState(D3DRS_POINTSIZE, 0x7FA05000u);
}

// Copies a rectangle of the current render target 0 into mip 0 of a texture. The source handle is
// used only as the destination when no destination is given.
void GfxDeviceD3D9::GrabIntoRenderTexture(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle, int x, int y, int width,
                                          int height)
{
    IDirect3DDevice9* dev = GetD3D9Device();
    RenderSurfaceD3D9* into = AsD3D9(destinationHandle.object != nullptr ? destinationHandle.object : sourceHandle.object);
    if (dev == nullptr || into == nullptr)
        return;
    IDirect3DSurface9* target = nullptr;
    // GetRenderTarget adds a reference, which is why the paths after this point end in a Release.
    if (dev->GetRenderTarget(0, &target) != D3D_OK || target == nullptr)
        return;
    D3DSURFACE_DESC desc{};
    target->GetDesc(&desc);
    const D3D9TextureRecord* record = m_Textures.Find(into->textureID);
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* level = nullptr;
    if (record != nullptr && record->texture != nullptr &&
        record->texture->QueryInterface(IID_IDirect3DTexture9, reinterpret_cast<void**>(&texture)) == S_OK)
    {
        texture->GetSurfaceLevel(0, &level);
        const LONG H = static_cast<LONG>(desc.Height);
        // The y coordinate counts from the bottom, while a Direct3D rectangle counts from the top.
        // With H = 600, y = 100 and height = 200 the rectangle runs from row 300 to row 500.
        const RECT rect{x, H - y - height, x + width, H - y};
        if (level != nullptr)
            dev->StretchRect(target, &rect, level, nullptr, D3DTEXF_NONE);
    }
    // Reached on the failing paths too, where either pointer may still be null.
    D3D9SafeRelease(level);
    D3D9SafeRelease(texture);
    target->Release();
}

// ---------------------------------------------------------------------------------------------
// Read-back

bool GfxDeviceD3D9::ReadPixels(int left, int bottom, int width, int height, std::vector<uint8_t>& rows, UINT& pitch, D3DFORMAT& format)
{
    IDirect3DDevice9* dev = GetD3D9Device();
    if (dev == nullptr)
        return false;
    IDirect3DSurface9* target = nullptr;
    if (dev->GetRenderTarget(0, &target) != D3D_OK || target == nullptr)
        return false;
    D3DSURFACE_DESC desc{};
    target->GetDesc(&desc);
    IDirect3DSurface9* source = target;
    IDirect3DSurface9* resolved = nullptr;
    // GetRenderTargetData cannot read a multisampled surface, so the contents are first resolved
    // into a single-sampled target of the same size and format.
    if (desc.MultiSampleType > 1)
    {
        if (dev->CreateRenderTarget(desc.Width, desc.Height, desc.Format, 0, 0, 0, &resolved, nullptr) != D3D_OK ||
            dev->StretchRect(target, nullptr, resolved, nullptr, D3DTEXF_NONE) != D3D_OK)
        {
            D3D9SafeRelease(resolved);
            target->Release();
            return false;
        }
        source = resolved;
    }
    IDirect3DSurface9* system = nullptr;
    // GetRenderTargetData needs a system-memory surface with the source's exact size and format,
    // so the whole target is transferred even for a small rectangle.
    bool ok = dev->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &system, nullptr) == D3D_OK;
    if (ok && (width <= 0 || left < 0 || left + width > static_cast<int>(desc.Width) || height < 1 || bottom < 0 ||
               bottom + height > static_cast<int>(desc.Height)))
    {
        ErrorString(Format("Trying to read pixel out of bounds, reading (%d, %d, %d, %d) from (%d, %d)", left, bottom, width, height,
                           static_cast<int>(desc.Width), static_cast<int>(desc.Height)));
        ok = false;
    }
    // From here on each step runs only if the previous ones succeeded, and failures fall through
    // to the shared releases at the end.
    ok = ok && dev->GetRenderTargetData(source, system) == D3D_OK;
    D3DLOCKED_RECT locked{};
    const LONG H = static_cast<LONG>(desc.Height);
    // Flips the vertical axis: H = 600, bottom = 100 and height = 200 give rows 300 to 500. If the
    // bounds test failed the values may be meaningless, but then they are not used.
    const RECT rect{left, H - bottom - height, left + width, H - bottom};
    ok = ok && system->LockRect(&locked, &rect, D3DLOCK_READONLY) == D3D_OK;
    if (ok)
    {
        // Bottom-up: the first row locked is the last output row.
        pitch = static_cast<UINT>(GetD3D9FormatBits(desc.Format) / 8 * width);
        rows.assign(static_cast<size_t>(pitch) * height, 0);
        // The driver's pitch may exceed the packed one, so rows are copied singly. With height
        // 200, locked row 0 goes to output row 199 and locked row 199 to output row 0. For a
        // 32-bit format and width 100 each copy is 400 bytes.
        for (int y = 0; y < height; ++y)
            std::memcpy(rows.data() + static_cast<size_t>(height - 1 - y) * pitch, static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                        pitch);
        system->UnlockRect();
        format = desc.Format;
    }
    D3D9SafeRelease(system);
    D3D9SafeRelease(resolved);
    target->Release();
    return ok;
}

// Converts the read-back to R, G, B, A bytes, keeping the bottom-up row order. The buffer must
// hold width * height * 4 bytes. Formats other than the five listed, floating-point targets among
// them, return false with the buffer unwritten.
bool GfxDeviceD3D9::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    std::vector<uint8_t> rows;
    UINT pitch = 0;
    D3DFORMAT format = 0;
    if (rgba32 == nullptr || !ReadPixels(left, bottom, width, height, rows, pitch, format))
        return false;
    const size_t count = static_cast<size_t>(width) * height;
    if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8 && format != D3DFMT_R5G6B5 && format != D3DFMT_X1R5G5B5 &&
        format != D3DFMT_A1R5G5B5)
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t* out = rgba32 + i * 4;
        if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8)
        {
            // These formats lie in memory as B, G, R, A, so red and blue change places.
            const uint8_t* p = rows.data() + i * 4;
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            out[3] = p[3];
            continue;
        }
        const uint16_t v = static_cast<uint16_t>(rows[i * 2] | (rows[i * 2 + 1] << 8));
        if (format == D3DFMT_R5G6B5)
        {
            // Each channel is shifted to the top of its byte and the low bits stay zero. The value
            // 0xF800 has red 31, which becomes 248, with green and blue 0.
            out[0] = static_cast<uint8_t>(((v >> 11) & 31) << 3);
            out[1] = static_cast<uint8_t>(((v >> 5) & 63) << 2);
            out[2] = static_cast<uint8_t>((v & 31) << 3);
            out[3] = 255;
        }
        else
        {
            // Five bits per channel here, so 0x7C00 gives red 31 << 3 = 248.
            out[0] = static_cast<uint8_t>(((v >> 10) & 31) << 3);
            out[1] = static_cast<uint8_t>(((v >> 5) & 31) << 3);
            out[2] = static_cast<uint8_t>((v & 31) << 3);
            out[3] = (v & 0x8000) ? 0x80 : 0;
        }
    }
    return true;
}

// Reads a rectangle of render target 0 and writes it into the image at destX, destY, converting
// between the supported format pairs. Clipping applies to the image side only; the source
// rectangle must lie wholly inside the target or ReadPixels fails. A pair with no branch below
// leaves the image's pixels as they were and still returns true.
bool GfxDeviceD3D9::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    std::vector<uint8_t> rows;
    UINT pitch = 0;
    D3DFORMAT format = 0;
    if (!ReadPixels(left, bottom, width, height, rows, pitch, format))
        return false;
    const TextureFormat imageFormat = image.GetFormat();
    // Rows and columns are cut to the destination image.
    const int x0 = std::max(0, -destX), y0 = std::max(0, -destY);
    // The range is in source columns. With destX = -10, width = 100 and an image 64 wide, x runs
    // from 10 to 73 and dx from 0 to 63.
    const int x1 = std::min(width, image.GetWidth() - destX), y1 = std::min(height, image.GetHeight() - destY);
    // No overlap with the image counts as success with nothing to write.
    if (image.GetImageData() == nullptr || x0 >= x1 || y0 >= y1)
        return true;
    for (int y = y0; y < y1; ++y)
    {
        const uint8_t* row = rows.data() + static_cast<size_t>(y) * pitch;
        // Source row 0 is the bottom of the rectangle, so it lands in image row destY and later
        // rows follow upwards in index.
        uint8_t* out = image.GetRowPtr(destY + y);
        for (int x = x0; x < x1; ++x)
        {
            const int dx = destX + x;
            if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8)
            {
                const uint8_t* p = row + x * 4;  // B, G, R, A
                if (imageFormat == kTexFormatARGB32)
                {
                    // ARGB32 stores alpha first, which exactly reverses the B, G, R, A source
                    // bytes.
                    uint8_t* o = out + dx * 4;
                    o[0] = p[3];
                    o[1] = p[2];
                    o[2] = p[1];
                    o[3] = p[0];
                }
                else if (imageFormat == kTexFormatRGB24)
                {
                    uint8_t* o = out + dx * 3;
                    o[0] = p[2];
                    o[1] = p[1];
                    o[2] = p[0];
                }
            }
            else if (format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5)
            {
                // The two bytes are joined low byte first, and the channels are unpacked as in
                // CaptureScreenshot.
                const uint16_t v = static_cast<uint16_t>(row[x * 2] | (row[x * 2 + 1] << 8));
                uint8_t r, g, b, a;
                if (format == D3DFMT_R5G6B5)
                {
                    r = static_cast<uint8_t>(((v >> 11) & 31) << 3);
                    g = static_cast<uint8_t>(((v >> 5) & 63) << 2);
                    b = static_cast<uint8_t>((v & 31) << 3);
                    a = 255;
                }
                else
                {
                    r = static_cast<uint8_t>(((v >> 10) & 31) << 3);
                    g = static_cast<uint8_t>(((v >> 5) & 31) << 3);
                    b = static_cast<uint8_t>((v & 31) << 3);
                    a = (v & 0x8000) ? 0x80 : 0;
                }
                if (imageFormat == kTexFormatARGB32)
                {
                    uint8_t* o = out + dx * 4;
                    o[0] = a;
                    o[1] = r;
                    o[2] = g;
                    o[3] = b;
                }
                else if (imageFormat == kTexFormatRGB24)
                {
                    uint8_t* o = out + dx * 3;
                    o[0] = r;
                    o[1] = g;
                    o[2] = b;
                }
            }
            else if (format == D3DFMT_A16B16G16R16F)
            {
                const uint8_t* p = row + x * 8;
                uint16_t h[4];
                // The four halves lie in memory as R, G, B, A. The RGBAHalf case can therefore
                // copy the 8 bytes unchanged, while the float formats expand to 16 bytes.
                std::memcpy(h, p, 8);
                if (imageFormat == kTexFormatARGBFloat || imageFormat == kTexFormatRGBAFloat)
                {
                    const float rgba[4] = {HalfToFloat(h[0]), HalfToFloat(h[1]), HalfToFloat(h[2]), HalfToFloat(h[3])};
                    float* o = reinterpret_cast<float*>(out + dx * 16);
                    // Alpha moves to the front for ARGBFloat; RGBAFloat takes the unshuffled
                    // array.
                    const float ordered[4] = {rgba[3], rgba[0], rgba[1], rgba[2]};
                    std::memcpy(o, imageFormat == kTexFormatARGBFloat ? ordered : rgba, 16);
                }
                else if (imageFormat == kTexFormatRGBAHalf)
                    std::memcpy(out + dx * 8, p, 8);
            }
            else if (format == D3DFMT_A32B32G32R32F)
            {
                float rgba[4];
                std::memcpy(rgba, row + x * 16, 16);
                if (imageFormat == kTexFormatARGBFloat)
                {
                    const float ordered[4] = {rgba[3], rgba[0], rgba[1], rgba[2]};
                    std::memcpy(out + dx * 16, ordered, 16);
                }
                else if (imageFormat == kTexFormatRGBAFloat)
                    std::memcpy(out + dx * 16, rgba, 16);
                else if (imageFormat == kTexFormatRGBAHalf)
                {
                    uint16_t h[4];
                    // Each channel is narrowed to 16 bits, so values lose precision on the way
                    // from the 32-bit target.
                    for (int c = 0; c < 4; ++c)
                        h[c] = FloatToHalf(rgba[c]);
                    std::memcpy(out + dx * 8, h, 8);
                }
            }
        }
    }
    return true;
}
