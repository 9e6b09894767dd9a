/*
 * Finds out what the Direct3D 9 adapter can do and records it twice: in the caller's engine-wide
 * GraphicsCapabilities and in a Direct3D 9 record shared through GetD3D9Capabilities.
 * InitD3D9GraphicsCaps drives it all: it reads the device caps and adapter identity, derives the
 * flags, lets the vendor rules override some of them, then clamps the sizes and logs the result.
 * Many flags build on earlier ones, so the order of the assignments matters. Two tables translate
 * engine format numbers to D3DFORMAT, with 0 for no equivalent, which the format check answers
 * with false.
 */
#include "GfxDevice/d3d9/D3D9Capabilities.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/VideoMemory.h"
#include "GfxDevice/d3d9/D3D9Context.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Refilled in place by each InitD3D9GraphicsCaps call, so a reference taken earlier stays valid
// and sees the new values.
D3D9Capabilities gD3D9Caps;

// Asks whether a resource of this type and usage can have the format while the adapter runs in its
// current display format. Format 0 and a missing Direct3D object give false, so loops can pass
// table gaps without a test of their own.
bool CheckD3D9Format(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format)
{
    const D3D9State& state = GetD3D9State();
    return format != 0 && state.d3d != nullptr &&
           state.d3d->CheckDeviceFormat(state.adapter, state.deviceType, GetD3D9AdapterFormat(), usage, type, format) == D3D_OK;
}

// Returns null for an unlisted id, and the caller then prints the number instead. An identifier
// left at zero matches the first row and reads as REFERENCE.
const char* D3D9VendorName(int vendor)
{
    static const struct
    {
        int id;
        const char* name;
    } kVendors[] = {{0x0000, "REFERENCE"}, {0x3D3D, "3dLabs"},    {0x102B, "Matrox"},    {0x5333, "S3"},
                    {0x1039, "SIS"},       {0x18CA, "XGI"},       {0x8086, "Intel"},     {0x1002, "ATI"},
                    {0x10DE, "NVIDIA"},    {0x1023, "Trident"},   {0x104A, "Imagination Technologies"}, {0x1106, "VIA/S3"},
                    {0x121A, "3dfx"},      {0x1AB8, "Parallels"}, {0x1414, "Microsoft"}, {0x15AD, "VMWare"}};
    for (const auto& entry : kVendors)
        if (entry.id == vendor)
            return entry.name;
    return nullptr;
}
}  // namespace

D3D9Capabilities& GetD3D9Capabilities()
{
    return gD3D9Caps;
}

// Out of range numbers and the gaps at 0 and 14 give 0. Several numbers share a Direct3D format (3
// and 8, 4 and 5, 2 and 13, 6 and 20), so the mapping cannot be turned round to find the engine
// format.
D3DFORMAT GetD3D9TextureFormat(int format)
{
    static const D3DFORMAT kFormats[22] = {0,
                                           D3DFMT_A8,
                                           D3DFMT_A4R4G4B4,
                                           D3DFMT_X8R8G8B8,
                                           D3DFMT_A8R8G8B8,
                                           D3DFMT_A8R8G8B8,
                                           D3DFMT_A32B32G32R32F,
                                           D3DFMT_R5G6B5,
                                           D3DFMT_X8R8G8B8,
                                           D3DFMT_L16,
                                           D3DFMT_DXT1,
                                           D3DFMT_DXT3,
                                           D3DFMT_DXT5,
                                           D3DFMT_A4R4G4B4,
                                           0,
                                           D3DFMT_R16F,
                                           D3DFMT_G16R16F,
                                           D3DFMT_A16B16G16R16F,
                                           D3DFMT_R32F,
                                           D3DFMT_G32R32F,
                                           D3DFMT_A32B32G32R32F,
                                           D3DFMT_G8R8_G8B8};
    return format >= 0 && format < 22 ? kFormats[format] : 0;
}

// Numbers 7, 9 and 17 to 22 have no entry and give 0, as do numbers out of range. Number 3 is the
// one depth format in the table; the others that have an entry are colour formats.
D3DFORMAT GetD3D9RenderTextureFormat(int format)
{
    static const D3DFORMAT kFormats[23] = {D3DFMT_A8R8G8B8,     D3DFMT_R32F,     D3DFMT_A16B16G16R16F, D3DFMT_D16,     D3DFMT_R5G6B5,
                                           D3DFMT_A4R4G4B4,     D3DFMT_A1R5G5B5, 0,                    D3DFMT_A2R10G10B10, 0,
                                           D3DFMT_A16B16G16R16, D3DFMT_A32B32G32R32F, D3DFMT_G32R32F,  D3DFMT_G16R16F, D3DFMT_R32F,
                                           D3DFMT_R16F,         D3DFMT_L8,       0,                    0,               0,
                                           0,                   0,               0};
    return format >= 0 && format < 23 ? kFormats[format] : 0;
}

// Tells whether the sampler can convert the format from sRGB to linear on reading; writing is a
// separate query.
bool IsD3D9SRGBReadFormat(D3DFORMAT format)
{
    return format != 0 && CheckD3D9Format(D3DUSAGE_QUERY_SRGBREAD, D3DRTYPE_TEXTURE, format);
}

void InitD3D9GraphicsCaps(GraphicsCapabilities& caps)
{
    D3D9Capabilities& d3d9 = gD3D9Caps;
    // Starts from defaults so nothing survives from an earlier device. This matters for
    // fullscreenAAWorkaround, which the vendor rules set but do not clear.
    d3d9 = D3D9Capabilities();
    const D3D9State& state = GetD3D9State();
    // Zeroed because the strings below are built from it even when there is no Direct3D object to
    // fill it in.
    D3DADAPTER_IDENTIFIER9 identifier{};
    if (state.d3d != nullptr)
    {
        state.d3d->GetDeviceCaps(state.adapter, state.deviceType, &d3d9.caps);
        state.d3d->GetAdapterIdentifier(state.adapter, 0, &identifier);
    }
    const D3DCAPS9& c = d3d9.caps;
    const bool reference = state.deviceType == D3DDEVTYPE_REF;

    char text[1200];
    std::snprintf(text, sizeof(text), "%s%s", reference ? "REF on " : "", identifier.Description);
    GraphicsCapabilities::SetString(caps.rendererString, text);
    const int vendor = static_cast<int>(identifier.VendorId);
    if (const char* name = D3D9VendorName(vendor))
        GraphicsCapabilities::SetString(caps.vendorString, name);
    else
    {
        std::snprintf(text, sizeof(text), "Unknown (ID=%x)", vendor);
        GraphicsCapabilities::SetString(caps.vendorString, text);
    }
    // Each half packs two 16-bit numbers: high 0x0006000E and low 0x000A23BB print as
    // 6.14.10.9147.
    const uint32_t high = identifier.DriverVersionHighPart, low = identifier.DriverVersionLowPart;
    std::snprintf(text, sizeof(text), "%s %i.%i.%i.%i", identifier.Driver, static_cast<int>(high >> 16), static_cast<int>(high & 0xFFFF),
                  static_cast<int>(low >> 16), static_cast<int>(low & 0xFFFF));
    GraphicsCapabilities::SetString(caps.driverVersionString, text);
    // Larger than text on purpose: up to 1199 characters plus the 16 added around them still fit.
    // At this point text holds the driver name and version, no longer the renderer.
    char version[1300];
    std::snprintf(version, sizeof(version), "Direct3D 9.0c [%s]", text);
    GraphicsCapabilities::SetString(caps.fixedVersionString, version);
    GraphicsCapabilities::SetString(caps.driverLibraryString, "d3d9.dll");
    caps.vendorID = vendor;
    caps.rendererID = static_cast<int>(identifier.DeviceId);
    // Stays an empty string for the reference device, where the memory is a fixed 128 MB and no
    // query is made; the log line below prints it either way.
    const char* method = "";
    if (reference)
        caps.videoMemoryMB = 128.0f;
    else
        caps.videoMemoryMB = static_cast<float>(GetVideoMemoryMB(nullptr, &method));
    // The low 16 bits hold major and minor version, so 0xFFFE0300 becomes 0x0300, shader version
    // 3.0. The upper half just marks the shader type and would spoil comparisons.
    caps.d3d9VertexShaderVersion = static_cast<uint16_t>(c.VertexShaderVersion & 0xFFFF);
    caps.d3d9PixelShaderVersion = static_cast<uint16_t>(c.PixelShaderVersion & 0xFFFF);

    printf_console("Direct3D:\n");
    printf_console("    Version:  %s\n", version);
    printf_console("    Renderer: %s\n", caps.rendererString);
    printf_console("    Vendor:   %s\n", caps.vendorString);
    printf_console("    VRAM:     %i MB (via %s)\n", static_cast<int>(caps.videoMemoryMB), method ? method : "");

    // The rules of the record, in their order.
    d3d9.maxVSyncInterval = 0;
    // Interval two counts only on top of interval one: a device with both gets 2, one with just
    // the first gets 1, and one without the first gets 0.
    if (c.PresentationIntervals & D3DPRESENT_INTERVAL_ONE)
        d3d9.maxVSyncInterval = (c.PresentationIntervals & D3DPRESENT_INTERVAL_TWO) ? 2 : 1;
    // Format 2 vertex colours are declared as D3DCOLOR, whose bytes lie in memory as blue, green,
    // red, alpha.
    caps.needsToSwizzleVertexColors = true;
    caps.vertexChannelMask = 134;
    // Both types are required, since the vertex declarations use the two-component and the
    // four-component half float.
    d3d9.has16BitFloatVertex = (c.DeclTypes & D3DDTCAPS_FLOAT16_2) && (c.DeclTypes & D3DDTCAPS_FLOAT16_4);
    caps.maxTexUnits = 16;
    caps.maxTexImageUnits = static_cast<int>(c.MaxSimultaneousTextures);
    // A device with 16 simultaneous textures gets 8 coordinate sets, one with 4 gets 4.
    caps.maxTexCoords = std::min(8, static_cast<int>(c.MaxSimultaneousTextures));
    // The smaller side is taken so that a square texture of this size fits: 8192 by 4096 gives
    // 4096.
    caps.maxTextureSize = static_cast<int>(std::min(c.MaxTextureWidth, c.MaxTextureHeight));
    caps.maxCubeMapSize = caps.maxRenderTextureSize = caps.maxTextureSize;
    caps.has3DTextures = (c.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP) != 0;
    // Shader version 3.0 is the first with texture reads in the vertex shader; R16F stands as the
    // probe for whether any format can actually be read there.
    d3d9.hasVertexTextures = (c.VertexShaderVersion & 0xFFFF) >= 0x0300 && CheckD3D9Format(D3DUSAGE_QUERY_VERTEXTEXTURE, D3DRTYPE_TEXTURE, D3DFMT_R16F);
    caps.hasAnisoFilter = (c.RasterCaps & D3DPRASTERCAPS_ANISOTROPY) != 0;
    // Level 1 means no anisotropy, so code using the level needs no separate test of the flag.
    caps.maxAnisoLevel = caps.hasAnisoFilter ? static_cast<int>(c.MaxAnisotropy) : 1;
    caps.hasMipLevelBias = (c.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS) != 0;
    for (int f = 0; f < 22; ++f)
    {
        d3d9.supportsTextureFormat[f] = CheckD3D9Format(0, D3DRTYPE_TEXTURE, GetD3D9TextureFormat(f));
        caps.supportsTextureFormat[f] = d3d9.supportsTextureFormat[f];
    }
    // One flag covers the three compressed formats, so a device lacking any of them reports no
    // support at all.
    caps.hasS3TCCompression = CheckD3D9Format(0, D3DRTYPE_TEXTURE, D3DFMT_DXT1) && CheckD3D9Format(0, D3DRTYPE_TEXTURE, D3DFMT_DXT3) &&
                              CheckD3D9Format(0, D3DRTYPE_TEXTURE, D3DFMT_DXT5);
    caps.hasDXTSupport = caps.hasS3TCCompression;
    d3d9.hasA8 = CheckD3D9Format(0, D3DRTYPE_TEXTURE, D3DFMT_A8);
    d3d9.hasL8 = CheckD3D9Format(0, D3DRTYPE_TEXTURE, D3DFMT_L8);
    d3d9.hasA8L8 = CheckD3D9Format(0, D3DRTYPE_TEXTURE, D3DFMT_A8L8);
    d3d9.hasL16 = CheckD3D9Format(0, D3DRTYPE_TEXTURE, D3DFMT_L16);
    // The POW2 bit is a restriction, so its absence means full support (2). With it, the
    // conditional bit allows other sizes under limits such as clamped addressing and no mip chain
    // (1); without that bit, sizes must be powers of two (0).
    if (!(c.TextureCaps & D3DPTEXTURECAPS_POW2))
        caps.npotTextureSupport = 2;
    else
        caps.npotTextureSupport = (c.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) ? 1 : 0;
    caps.npotRenderTextureSupport = caps.npotTextureSupport;
    // One failure turns the whole flag off: writing to A8R8G8B8 and reading all the listed formats
    // must work. The seven numbers come down to five Direct3D formats, X8R8G8B8, A8R8G8B8 and the
    // three DXT ones.
    bool srgb = CheckD3D9Format(D3DUSAGE_QUERY_SRGBWRITE, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8);
    for (int f : {3, 4, 5, 8, 10, 11, 12})
        srgb = srgb && IsD3D9SRGBReadFormat(GetD3D9TextureFormat(f));
    caps.hasSRGBReadWrite = srgb;
    caps.hasInstancing = false;
    d3d9.hasBlendSquare = (c.SrcBlendCaps & D3DPBLENDCAPS_SRCCOLOR) && (c.DestBlendCaps & D3DPBLENDCAPS_DESTCOLOR);
    caps.hasBlendSrcColor = (c.SrcBlendCaps & D3DPBLENDCAPS_SRCCOLOR) != 0;
    caps.hasBlendDstColor = (c.DestBlendCaps & D3DPBLENDCAPS_DESTCOLOR) != 0;
    caps.hasBlendSub = caps.hasBlendMinMax = (c.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP) != 0;
    caps.hasSeparateAlphaBlend = (c.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND) != 0;
    d3d9.hasAutoMipMapGeneration = (c.Caps2 & D3DCAPS2_CANAUTOGENMIPMAP) != 0;
    // 3 is left out because D16 is a depth format and cannot be a render target; 7 and 9 have no
    // table entry and are set by hand below. The gaps from 17 on come out false by themselves.
    for (int r = 0; r < 23; ++r)
        if (r != 3 && r != 7 && r != 9)
            caps.supportsRenderTextureFormat[r] = CheckD3D9Format(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, GetD3D9RenderTextureFormat(r));
    caps.supportsRenderTextureFormat[9] = false;  // no Direct3D 9 format
    caps.hasRenderTargetStencil = true;
    // Has to follow the loop, since slot 0 (A8R8G8B8) decides render to texture, cube maps and the
    // answer for slot 7.
    caps.hasRenderToTexture = caps.hasRenderToCubemap = caps.supportsRenderTextureFormat[0];
    caps.supportsRenderTextureFormat[7] = caps.supportsRenderTextureFormat[0];
    // Render textures keep their mip chains (the render-target creation makes every level and binds
    // any face and mip): 2D ones when the device mips textures, cube ones when it mips cube maps;
    // 3D render textures do not exist on Direct3D 9.
    caps.hasMipMappedRenderTextures = caps.hasRenderToTexture && (c.TextureCaps & D3DPTEXTURECAPS_MIPMAP) != 0;
    caps.hasMipMappedCubeRenderTextures = caps.hasMipMappedRenderTextures && (c.TextureCaps & D3DPTEXTURECAPS_MIPCUBEMAP) != 0;
    caps.hasMipMapped3DRenderTextures = false;
    caps.hasTwoSidedStencil = (c.StencilCaps & D3DSTENCILCAPS_TWOSIDED) != 0;
    // Several targets count only if the device can still blend after the pixel shader with them
    // bound; otherwise the answer is 1. A device with four targets and that bit gives 4, and
    // nothing goes above 8.
    caps.maxMRTs = c.NumSimultaneousRTs > 0 && (c.PrimitiveMiscCaps & D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING)
                       ? static_cast<int>(std::min<DWORD>(8, c.NumSimultaneousRTs))
                       : 1;
    d3d9.hasIndependentMRTBitDepths = (c.PrimitiveMiscCaps & D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS) != 0;
    caps.hasMixedBitDepthMRTs = d3d9.hasIndependentMRTBitDepths;
    // DF16, INTZ, NULL, RESZ and ATOC are driver extensions outside the D3DFORMAT enumeration. A
    // driver announces each by accepting its code in the ordinary format check, so these probes
    // are the way to detect them.
    d3d9.hasDF16 = CheckD3D9Format(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_DF16);
    d3d9.hasINTZ = CheckD3D9Format(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_INTZ);
    // Either format is enough for a readable depth texture; with neither, the slot keeps the value
    // it already had.
    if (d3d9.hasDF16 || d3d9.hasINTZ)
        caps.supportsRenderTextureFormat[kRTFormatDepth] = true;
    d3d9.hasNULL = CheckD3D9Format(D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_NULL);
    d3d9.hasRESZ = CheckD3D9Format(D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_RESZ);
    // The deferred loops resolve the depth buffer into an INTZ texture through RESZ.
    caps.hasINTZ = d3d9.hasINTZ;
    caps.hasRESZ = d3d9.hasRESZ;
    d3d9.hasATOC = CheckD3D9Format(0, D3DRTYPE_SURFACE, D3DFMT_ATOC);
    d3d9.isATI = vendor == 0x1002;
    d3d9.hasNativeDepthTexture = d3d9.hasDF16 || d3d9.hasINTZ;
    // INTZ carries stencil next to its depth, while DF16 is 16 bits of depth alone, so this
    // follows INTZ and not hasNativeDepthTexture.
    d3d9.hasStencilInDepthTexture = d3d9.hasINTZ;
    // D16 accepted as a texture, and not just as a surface, is taken as the sign that the hardware
    // can compare against depth while sampling.
    caps.hasNativeShadowMap = CheckD3D9Format(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D16);
    d3d9.hasShadows = caps.hasNativeShadowMap;
    // Needs a colour target too, so a device with native shadow maps but no A8R8G8B8 render
    // textures reports false.
    caps.supportsRenderTextureFormat[kRTFormatShadowMap] = caps.hasNativeShadowMap && caps.supportsRenderTextureFormat[0];
    d3d9.hasRawShadowDepth = false;
    caps.copyTextureSupport = 5;
    d3d9.lacksINTZ = !d3d9.hasINTZ;
    caps.hasMultiSample = true;
    // The two further flags: pixel centres on whole coordinates, and clears that honour the viewport.
    caps.usesHalfTexelOffset = true;
    caps.clearHonoursViewport = true;

    // Comes after the derived flags, because it reads hasRESZ and overwrites several of them, and
    // before the log line below, which thus shows the final values.
    ApplyD3D9VendorWorkarounds(caps, vendor, high, low);

    // Keeps the cube map and render texture limits from exceeding the plain texture limit,
    // whatever the rules above left in them.
    caps.maxCubeMapSize = std::min(caps.maxCubeMapSize, caps.maxTextureSize);
    caps.maxRenderTextureSize = std::min(caps.maxRenderTextureSize, caps.maxTextureSize);
    // Decided by the pixel shader version alone: 0x0300 gives 30, while 0x0200 and 0x0201 both
    // give 20.
    caps.shaderCaps = (c.PixelShaderVersion & 0xFFFF) >= 0x0300 ? 30 : 20;
    printf_console("    Caps:     Shader=%i DepthRT=%i NativeDepth=%i NativeShadow=%i DF16=%i INTZ=%i NULL=%i RESZ=%i SlowINTZ=%i ATOC=%i\n",
                   caps.shaderCaps, caps.supportsRenderTextureFormat[kRTFormatDepth] ? 1 : 0, d3d9.hasNativeDepthTexture ? 1 : 0,
                   caps.hasNativeShadowMap ? 1 : 0, d3d9.hasDF16 ? 1 : 0, d3d9.hasINTZ ? 1 : 0, d3d9.hasNULL ? 1 : 0, d3d9.hasRESZ ? 1 : 0,
                   d3d9.slowINTZ ? 1 : 0, d3d9.hasATOC ? 1 : 0);
}

// Works on the shared record as well as on caps, and reads the pixel shader version from it, so
// the record must already hold the device caps when this is called.
void ApplyD3D9VendorWorkarounds(GraphicsCapabilities& caps, int vendorID, uint32_t driverVersionHigh, uint32_t driverVersionLow)
{
    D3D9Capabilities& d3d9 = gD3D9Caps;
    d3d9.slowINTZ = false;
    // 0x10DE is listed as NVIDIA in the vendor table; a pixel shader version below 3.0 is how the
    // older chips are told apart, without a list of device ids.
    if (vendorID == 0x10DE && (d3d9.caps.PixelShaderVersion & 0xFFFF) < 0x0300)
    {
        printf_console("D3D: disabling render to cubemap on pre-GeForce6\n");
        caps.hasRenderToCubemap = false;
        printf_console("D3D: disabling shadows on pre-GeForce6\n");
        caps.hasNativeShadowMap = false;
        d3d9.hasNativeDepthTexture = false;
        d3d9.hasShadows = false;
        caps.supportsRenderTextureFormat[kRTFormatDepth] = false;
        if (driverVersionHigh < 0x0006000E || (driverVersionHigh == 0x0006000E && driverVersionLow <= 0x000A23BB))
        {
            printf_console("D3D: disabling fullscreen AA (buggy pre-GeForce6 driver)\n");
            d3d9.fullscreenAAWorkaround = true;
        }
    }
    else if (vendorID == 0x1002 && d3d9.hasRESZ)
        d3d9.slowINTZ = true;
    // Sets a floor for code that sizes things by video memory: 16 MB, or 0 from a query that found
    // nothing, becomes 32. InitD3D9GraphicsCaps has logged the VRAM line by then, so the log shows
    // the figure before it is raised.
    if (caps.videoMemoryMB < 32.0f)
    {
        printf_console("D3D: VRAM amount suspiciously low (less than 32MB)\n");
        caps.videoMemoryMB = 32.0f;
    }
}
