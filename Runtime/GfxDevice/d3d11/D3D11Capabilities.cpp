/*
 * Turns the created Direct3D 11 device into a filled capability record and a log block. The
 * feature level is first reduced to a small index, and that index selects entries from the
 * constant tables and decides most of the yes/no features by comparison with 3 (level 10.0) or 5
 * (level 11.0). What the level does not settle is asked of the device itself: optional features,
 * timer queries and multisample counts. Adapter data supplies the names, ids and memory size. The
 * device must exist before the record is filled, and some later fields are copied from ones set
 * earlier, so the order of assignments matters.
 */
#include "GfxDevice/d3d11/D3D11Capabilities.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/d3d11/D3D11Context.h"
#include "GfxDevice/d3d11/D3D11Formats.h"
#include "GfxDevice/d3d11/D3D11Textures.h"
#include "Platform/Windows/WinKernel.h"

#include <cstdio>
#include <cstring>

namespace
{
// The lookup takes the first entry whose id matches. Id 0 is a real entry, so an adapter
// description that stayed zeroed is reported as "REFERENCE" and not as unknown.
const struct
{
    uint32_t id;
    const char* name;
} kVendors[] = {{0x0000, "REFERENCE"}, {0x3D3D, "3dLabs"},   {0x102B, "Matrox"},  {0x5333, "S3"},       {0x1039, "SIS"},
                {0x18CA, "XGI"},       {0x8086, "Intel"},    {0x1002, "ATI"},     {0x10DE, "NVIDIA"},   {0x1023, "Trident"},
                {0x104A, "Imagination Technologies"}, {0x1106, "VIA/S3"}, {0x121A, "3dfx"}, {0x1AB8, "Parallels"},
                {0x1414, "Microsoft"}, {0x15AD, "VMWare"},   {0x80EE, "VirtualBox"}, {0x4D4F4351, "Qualcomm"}, {0x4144564E, "NVIDIA"}};

// These tables are indexed by the result of D3D11FeatureLevelIndex, so their columns must stay in
// that order. Level 10.0 gives index 3, hence shader caps 40, 8192 texels for textures and cubes,
// and 8 render targets.
const int kShaderCaps[8] = {20, 20, 20, 40, 41, 50, 50, 50};
const int kMaxTextureSize[8] = {2048, 2048, 4096, 8192, 8192, 16384, 16384, 16384};
const int kMaxCubeSize[8] = {512, 512, 4096, 8192, 8192, 16384, 16384, 16384};
const int kMaxAniso[8] = {2, 16, 16, 16, 16, 16, 16, 16};
const int kMaxMRTs[8] = {1, 1, 4, 8, 8, 8, 8, 8};
// Lowest feature level index at which each render texture format counts as supported. 0 means at
// every level, 3 means from 10.0 on, and 9 lies above the highest index of 6, so it is never met.
// A format added without an entry here would be zero-initialised and so count as supported
// everywhere.
const int kRenderTextureMinLevel[kRenderTextureFormatCount] = {0, 3, 2, 3, 9, 9, 9, 9, 3, 9, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 9, 3};
}  // namespace

int D3D11FeatureLevelIndex(uint32_t level)
{
    switch (level)
    {
        case D3D_FEATURE_LEVEL_9_1: return 0;
        case D3D_FEATURE_LEVEL_9_2: return 1;
        case D3D_FEATURE_LEVEL_9_3: return 2;
        case D3D_FEATURE_LEVEL_10_0: return 3;
        case D3D_FEATURE_LEVEL_10_1: return 4;
        case D3D_FEATURE_LEVEL_11_0: return 5;
        case D3D_FEATURE_LEVEL_11_1: return 6;
        // An unlisted level gets the index of 9.1, which selects the smallest limits in the
        // tables.
        default: return 0;
    }
}

// The result points either into the static table or into the caller's buffer, so the buffer must
// live as long as the returned name is used. An unlisted id 0x1234 yields "Unknown (ID=1234)", cut
// short if the buffer is too small.
const char* D3D11VendorName(uint32_t vendorId, char* buffer, size_t size)
{
    for (const auto& vendor : kVendors)
        if (vendor.id == vendorId)
            return vendor.name;
    std::snprintf(buffer, size, "Unknown (ID=%x)", vendorId);
    return buffer;
}

float D3D11VideoMemoryMB(uint64_t dedicatedVideo, uint64_t dedicatedSystem, uint64_t sharedSystem)
{
    uint64_t mb = dedicatedVideo >> 20;
    // Small dedicated memory is topped up with half the shared memory: a shift by 21 converts
    // bytes to MB and halves them. 256 MB dedicated with 2048 MB shared gives 256 + 1024 = 1280,
    // while 512 MB or more is reported as it is.
    if (mb != 0 && mb < 512)
        mb += sharedSystem >> 21;
    // Without a whole MB of dedicated video memory, dedicated system memory counts instead, and
    // after that the full shared size, not half of it.
    if (mb == 0)
    {
        mb = dedicatedSystem >> 20;
        if (mb == 0)
            mb = sharedSystem >> 20;
    }
    float result = static_cast<float>(mb);
    return result < 128.0f ? 128.0f : result;
}

void FillD3D11Capabilities(GraphicsCapabilities& caps)
{
    ID3D11Device* device = GetD3D11Device();
    // Without a device the record is left exactly as the caller passed it.
    if (device == nullptr)
        return;

    DXGI_ADAPTER_DESC desc;
    // Zeroing covers a failed adapter query: the name is then empty, the ids are 0 and the memory
    // size falls to the 128 MB minimum.
    std::memset(&desc, 0, sizeof(desc));
    IDXGIDevice* dxgiDevice = nullptr;
    if (device->QueryInterface(IID_IDXGIDevice, reinterpret_cast<void**>(&dxgiDevice)) >= 0 && dxgiDevice)
    {
        IDXGIAdapter* adapter = nullptr;
        // QueryInterface and GetAdapter each hand over a reference, so each successful call is
        // paired with its own Release.
        if (dxgiDevice->GetAdapter(&adapter) >= 0 && adapter)
        {
            adapter->GetDesc(&desc);
            adapter->Release();
        }
        dxgiDevice->Release();
    }

    char name[1024];
    PlatformUtf16ToUtf8(desc.Description, name, sizeof(name));
    // Must outlive the last use of vendor in the log block below, because vendor may point into
    // it.
    char unknownVendor[64];
    const char* vendor = D3D11VendorName(desc.VendorId, unknownVendor, sizeof(unknownVendor));
    GraphicsCapabilities::SetString(caps.rendererString, name);
    GraphicsCapabilities::SetString(caps.vendorString, vendor);
    caps.vendorID = static_cast<int>(desc.VendorId);
    caps.rendererID = static_cast<int>(desc.DeviceId);

    const uint32_t level = device->GetFeatureLevel();
    const int index = D3D11FeatureLevelIndex(level);
    caps.d3d11FeatureLevel = index;
    char version[64];
    // The raw level holds the major version in bits 12 to 15 and the minor in bits 8 to 11: 0xB100
    // prints as 11.1. Using the level and not the index keeps the text right for a level that the
    // index maps to 0.
    std::snprintf(version, sizeof(version), "Direct3D 11.0 [level %i.%i]", static_cast<int>((level >> 12) & 0xF),
                  static_cast<int>((level >> 8) & 0xF));
    GraphicsCapabilities::SetString(caps.fixedVersionString, version);
    GraphicsCapabilities::SetString(caps.driverVersionString, version);
    GraphicsCapabilities::SetString(caps.driverLibraryString, "d3d11.dll");

    caps.videoMemoryMB = D3D11VideoMemoryMB(desc.DedicatedVideoMemory, desc.DedicatedSystemMemory, desc.SharedSystemMemory);

    printf_console("Direct3D:\n");
    printf_console("    Version:  %s\n", version);
    printf_console("    Renderer: %s (ID=0x%x)\n", name, desc.DeviceId);
    printf_console("    Vendor:   %s\n", vendor);
    printf_console("    VRAM:     %i MB\n", static_cast<int>(caps.videoMemoryMB));

    caps.shaderCaps = kShaderCaps[index];
    caps.maxTextureSize = kMaxTextureSize[index];
    caps.maxRenderTextureSize = kMaxTextureSize[index];
    caps.maxCubeMapSize = kMaxCubeSize[index];
    caps.maxAnisoLevel = kMaxAniso[index];
    caps.hasAnisoFilter = true;
    caps.hasMipLevelBias = true;
    caps.maxMRTs = kMaxMRTs[index] < 8 ? kMaxMRTs[index] : 8;
    caps.maxTextureArraySlices = index >= 3 ? 2048 : 0;
    caps.vertexChannelMask = 0x8E;
    caps.maxTexturesPerProgram = index >= 3 ? 32 : 16;
    caps.maxTexUnits = 16;
    caps.maxTexImageUnits = index >= 3 ? 32 : 16;
    caps.maxTexCoords = 8;

    caps.npotTextureSupport = index >= 3 ? 2 : 1;
    caps.npotRenderTextureSupport = index >= 3 ? 2 : 1;
    caps.has3DTextures = true;
    caps.has2DArrayTextures = index >= 3;
    caps.hasInstancing = index >= 3;
    caps.hasComputeShaders = index >= 5;
    caps.hasRenderTo3D = index >= 5;
    caps.hasRenderToTexture = true;
    caps.hasRenderToCubemap = true;
    caps.hasDXTSupport = true;
    caps.hasS3TCCompression = true;
    caps.hasMipMappedRenderTextures = true;
    // False only when both conditions hold: index 2 on version 620 gives false, index 3 on the
    // same version gives true.
    caps.hasMipMappedCubeRenderTextures = !(index < 3 && GetD3D11OSVersionNumber() < 630);
    caps.hasMipMapped3DRenderTextures = index >= 3;
    caps.copyTextureSupport = 31;
    caps.hasStencil = true;
    caps.hasRenderTargetStencil = true;
    caps.hasTwoSidedStencil = true;
    caps.hasMultiSample = true;
    caps.hasMultiSampledRenderTextures = true;
    caps.hasSRGBReadWrite = true;
    caps.hasNativeShadowMap = index >= 3;
    caps.hasComparisonSampler = index >= 3;
    caps.hasShadowSampler = index >= 3;
    caps.hasSampleableDepthBuffer = index >= 3;
    caps.hasHalfFiltering = true;
    caps.hasFloatFiltering = index >= 3;
    caps.hasDepthFiltering = index >= 3;
    caps.hasBlendSrcColor = true;
    caps.hasBlendDstColor = true;
    caps.hasSeparateAlphaBlend = true;
    caps.hasBlendSub = true;
    caps.hasBlendMinMax = true;
    caps.hasBlendAdvanced = false;
    caps.hasMixedBitDepthMRTs = index >= 3;
    caps.usesOpenGLTextureCoords = false;
    caps.usesHalfTexelOffset = false;
    caps.needsToSwizzleVertexColors = true;
    caps.hasNativeQuads = false;
    caps.clearHonoursViewport = false;
    caps.useDynamicVBOForImmediate = true;
    caps.hasBlockCompressionBC6H7 = index >= 5;

    // The option structures start zeroed and the results are used only if the call succeeds, since
    // a runtime that does not know a feature query fails it. Tiers above 2 are stored as 2.
    D3D11_FEATURE_DATA_D3D11_OPTIONS1 options1{};
    caps.sparseTextureTier = 0;
    if (device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS1, &options1, sizeof(options1)) >= 0)
        caps.sparseTextureTier = options1.TiledResourcesTier == 0 ? 0 : options1.TiledResourcesTier == 1 ? 1 : 2;
    caps.hasBlendLogicOps = false;
    D3D11_FEATURE_DATA_D3D11_OPTIONS options{};
    if (GetD3D11Device1() != nullptr && device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS, &options, sizeof(options)) >= 0)
        caps.hasBlendLogicOps = options.OutputMergerLogicOp != 0;
    D3D11_FEATURE_DATA_D3D11_OPTIONS3 options3{};
    caps.hasRenderTargetArrayIndexFromAnyShader =
        device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS3, &options3, sizeof(options3)) >= 0 &&
        options3.VPAndRTArrayIndexFromAnyShaderFeedingRasterizer != 0;
    caps.hasStereoWindowed = GetDXGIFactory2() != nullptr && GetDXGIFactory2()->IsWindowedStereoEnabled() != 0;
    // Both eyes side by side in one pass (stereo render mode 1: each draw once per eye, the eye's
    // viewport and constant buffers switched between them), from feature level 10.0 on.
    caps.singlePassStereo = index >= 3 ? 1 : 0;

    caps.hasTimerQuery = false;
    // The probe is skipped only below level 10.0 on an adapter whose name contains "Capture
    // Adapter"; hasTimerQuery then stays false.
    if (index >= 3 || std::strstr(name, "Capture Adapter") == nullptr)
    {
        ID3D11Query* disjoint = nullptr;
        ID3D11Query* stamp = nullptr;
        D3D11_QUERY_DESC q{D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
        const bool a = device->CreateQuery(&q, &disjoint) >= 0 && disjoint;
        q.Query = D3D11_QUERY_TIMESTAMP;
        const bool b = device->CreateQuery(&q, &stamp) >= 0 && stamp;
        // Both kinds are needed, because timestamps become times only through the frequency that
        // the disjoint query reports. The two queries are test objects and are released at once.
        caps.hasTimerQuery = a && b;
        SafeRelease(disjoint);
        SafeRelease(stamp);
    }

    caps.hasDepthSampling9x = false;
    caps.disableDepthBias = false;

    for (int f = 0; f < 22; ++f)
        caps.supportsTextureFormat[f] = true;
    // These formats depend on the device, so their answers replace the blanket true set just
    // above; the order of the two loops matters.
    for (int f : {6, 7, 15, 16, 17, 18, 19, 20})
        caps.supportsTextureFormat[f] = IsD3D11TextureFormatSupported(f);
    caps.supportsTextureFormat[9] = true;

    for (int j = 0; j < kRenderTextureFormatCount; ++j)
    {
        // The entries for these two formats keep whatever the record held before the call.
        if (j == 7 || j == 9)
            continue;
        caps.supportsRenderTextureFormat[j] = index >= kRenderTextureMinLevel[j];
    }
    // Read back from the table filled just above, so this has to follow the loop.
    caps.hasDepthRenderTextures = caps.supportsRenderTextureFormat[kRTFormatDepth];
    caps.deferredProvidesDepthTexture = true;  // the deferred loops resolve their depth into the camera depth texture
    caps.hasShadowMapRenderTextures = caps.supportsRenderTextureFormat[kRTFormatShadowMap];

    std::memset(caps.antiAliasingMask, 0, sizeof(caps.antiAliasingMask));
    std::memset(caps.antiAliasingMaskSRGB, 0, sizeof(caps.antiAliasingMaskSRGB));
    std::memset(caps.antiAliasingDepthMask, 0, sizeof(caps.antiAliasingDepthMask));
    // Entry 0 is not probed below; with every bit set it rules out no sample count.
    caps.antiAliasingDepthMask[0] = 0xFFFFFFFFu;
    // Bit n of a mask stands for n samples, not for the nth choice: support for 2 and 4 samples
    // gives 4 + 16 = 20.
    for (UINT n : {2u, 4u, 8u})
    {
        UINT levels = 0;
        for (int j = 0; j < kRenderTextureFormatCount; ++j)
        {
            // The call can succeed and still report zero quality levels, which means the format
            // lacks that sample count, so both tests are needed.
            if (device->CheckMultisampleQualityLevels(D3D11ColorFormatForRenderTextureFormat(j, false), n, &levels) >= 0 && levels > 0)
                caps.antiAliasingMask[j] |= 1u << n;
            if (device->CheckMultisampleQualityLevels(D3D11ColorFormatForRenderTextureFormat(j, true), n, &levels) >= 0 && levels > 0)
                caps.antiAliasingMaskSRGB[j] |= 1u << n;
        }
        for (int depth = 1; depth <= 2; ++depth)
        {
            const DXGI_FORMAT format = D3D11DepthFormatForDepthBits(depth);
            if (device->CheckMultisampleQualityLevels(format, n, &levels) >= 0 && levels > 0)
                caps.antiAliasingDepthMask[depth] |= 1u << n;
        }
    }

    caps.isAdreno = index < 3 && std::strstr(name, "Adreno 3") != nullptr;
}
