/*
 * Fills the engine's capability record for the Direct3D 12 device and prints the adapter block to
 * the log. InitD3D12GraphicsCaps takes the device, adapter and feature level from the module
 * state, writes the identification strings and the memory size, then turns the level into an index
 * that picks limits from the constant tables. Logic operations and multisampling are asked of the
 * device itself, format by format for the latter. The conversion functions before it work from
 * their arguments and the vendor table alone.
 */
#include "GfxDevice/d3d12/D3D12Capabilities.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/d3d11/D3D11Formats.h"
#include "GfxDevice/d3d12/D3D12Context.h"
#include "Platform/Windows/WinKernel.h"

#include <cstdio>
#include <cstring>

namespace
{
// Searched from the front by D3D12VendorName. No id occurs twice, so the order does not affect the
// result, though two ids share the name NVIDIA.
const struct
{
    uint32_t id;
    const char* name;
} kVendors[] = {{0x0000, "REFERENCE"}, {0x3D3D, "3dLabs"}, {0x102B, "Matrox"},    {0x5333, "S3"},     {0x1039, "SIS"},
                {0x18CA, "XGI"},       {0x8086, "Intel"},  {0x1002, "ATI"},       {0x10DE, "NVIDIA"}, {0x1023, "Trident"},
                {0x104A, "Imagination Technologies"}, {0x1106, "VIA/S3"}, {0x121A, "3dfx"}, {0x1AB8, "Parallels"},
                {0x1414, "Microsoft"}, {0x15AD, "VMWare"}, {0x4D4F4351, "Qualcomm"}, {0x4144564E, "NVIDIA"}};

// These tables have nine entries, one for each feature-level index. D3D12FeatureLevelIndex returns
// 5 to 8, so this back end reads the last four.
const int kMaxTextureSize[9] = {2048, 2048, 4096, 8192, 8192, 16384, 16384, 16384, 16384};
const int kMaxCubeSize[9] = {512, 512, 4096, 8192, 8192, 16384, 16384, 16384, 16384};
const int kMaxAniso[9] = {2, 16, 16, 16, 16, 16, 16, 16, 16};
const int kMaxMRTs[9] = {1, 1, 4, 8, 8, 8, 8, 8, 8};
const int kShaderCaps[9] = {20, 20, 20, 40, 41, 50, 50, 50, 50};
// The lowest feature-level index at which each render-texture format renders (9: never; 7 and 9 are
// not set by this back end).
const int kRenderTextureMinLevel[kRenderTextureFormatCount] = {0, 3, 2, 3, 9, 9, 9, 7, 3, 9, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 9, 3};
}  // namespace

// The result stays between 5 and 8, which lets callers index the nine-entry tables without a range
// check. A level that is not listed gets the lowest index, and so the most modest limits.
int D3D12FeatureLevelIndex(int level)
{
    switch (level)
    {
        case d3d12::D3D_FEATURE_LEVEL_11_1: return 6;
        case d3d12::D3D_FEATURE_LEVEL_12_0: return 7;
        case d3d12::D3D_FEATURE_LEVEL_12_1: return 8;
        default: return 5;
    }
}

// The result points either into the constant table or at the caller's buffer, so it must not
// outlive that buffer.
const char* D3D12VendorName(uint32_t vendorId, char* buffer, size_t size)
{
    for (const auto& vendor : kVendors)
        if (vendor.id == vendorId)
            return vendor.name;
    std::snprintf(buffer, size, "Unknown (ID=%x)", vendorId);
    return buffer;
}

float D3D12VideoMemoryMB(uint64_t dedicatedVideo, uint64_t dedicatedSystem, uint64_t sharedSystem)
{
    uint64_t mb = dedicatedVideo >> 20;
    // A small dedicated amount is topped up with half of the shared memory: 256 MiB dedicated and
    // 8192 MiB shared give 256 + 4096 = 4352. From 512 MiB up the dedicated amount stands alone.
    if (mb != 0 && mb < 512)
        mb += (sharedSystem >> 20) / 2;
    // With less than one whole MiB of dedicated video memory, the dedicated system memory counts,
    // and failing that the full shared amount: 0, 0 and 4096 MiB give 4096.
    if (mb == 0)
    {
        mb = dedicatedSystem >> 20;
        if (mb == 0)
            mb = sharedSystem >> 20;
    }
    return static_cast<float>(mb);
}

void FormatD3D12VersionText(int level, char* buffer, size_t size)
{
    // The major number sits in the bits from 12 up and the minor in the four below: 0xB100 gives
    // 0xB = 11 and 0xB1 & 15 = 1, so "level 11.1".
    std::snprintf(buffer, size, "Direct3D 12 [level %i.%i]", (level >> 12), (level >> 8) & 15);
}

void InitD3D12GraphicsCaps(GraphicsCapabilities& caps)
{
    d3d12::ID3D12Device* device = GetD3D12Device();
    IDXGIAdapter3* adapter = GetD3D12DXGIAdapter();
    // Without a device or adapter the record keeps what it held and nothing is logged.
    if (device == nullptr || adapter == nullptr)
        return;

    DXGI_ADAPTER_DESC desc;
    // Zeroed first, so a failed GetDesc leaves defined values: vendor id 0 and no memory rather
    // than stack contents.
    std::memset(&desc, 0, sizeof(desc));
    adapter->GetDesc(&desc);
    char name[1024];
    PlatformUtf16ToUtf8(desc.Description, name, sizeof(name));
    char unknownVendor[64];
    // The name may lie in unknownVendor, which therefore has to live until the log lines below
    // have used it.
    const char* vendor = D3D12VendorName(desc.VendorId, unknownVendor, sizeof(unknownVendor));
    GraphicsCapabilities::SetString(caps.rendererString, name);
    GraphicsCapabilities::SetString(caps.vendorString, vendor);
    caps.vendorID = static_cast<int>(desc.VendorId);
    caps.rendererID = static_cast<int>(desc.DeviceId);
    GraphicsCapabilities::SetString(caps.driverVersionString, "");
    GraphicsCapabilities::SetString(caps.driverLibraryString, "");
    const int level = GetD3D12FeatureLevel();
    char version[64];
    FormatD3D12VersionText(level, version, sizeof(version));
    GraphicsCapabilities::SetString(caps.fixedVersionString, version);
    caps.videoMemoryMB = D3D12VideoMemoryMB(desc.DedicatedVideoMemory, desc.DedicatedSystemMemory, desc.SharedSystemMemory);

    // Starts as zeros, so if the query fails none of the three architecture lines is printed.
    d3d12::D3D12_FEATURE_DATA_ARCHITECTURE architecture{};
    architecture.NodeIndex = 0;
    device->CheckFeatureSupport(d3d12::D3D12_FEATURE_ARCHITECTURE, &architecture, sizeof(architecture));
    // Also zeroed: a failed query logs a budget of 0 MB. Budget is in bytes and is shifted to MiB
    // when printed.
    DXGI_QUERY_VIDEO_MEMORY_INFO memory{};
    adapter->QueryVideoMemoryInfo(0, DXGI_MEMORY_SEGMENT_GROUP_LOCAL, &memory);

    printf_console("Direct3D:\n");
    printf_console("    Version:         %s\n", version);
    printf_console("    Renderer:        %s (ID=0x%x)\n", name, desc.DeviceId);
    printf_console("    Vendor:          %s\n", vendor);
    printf_console("    VRAM:            %i MB\n", static_cast<int>(caps.videoMemoryMB));
    printf_console("    App VRAM Budget: %i MB\n", static_cast<int>(memory.Budget >> 20));
    if (architecture.TileBasedRenderer)
        printf_console("    Tile Based Renderer\n");
    if (architecture.UMA)
        printf_console("    Unified Memory Architecture\n");
    if (architecture.CacheCoherentUMA)
        printf_console("    Cache Coherent UMA\n");

    const int index = D3D12FeatureLevelIndex(level);
    caps.needsToSwizzleVertexColors = false;
    caps.vertexChannelMask = 142;
    caps.maxTextureSize = kMaxTextureSize[index];
    caps.maxRenderTextureSize = kMaxTextureSize[index];
    caps.maxCubeMapSize = kMaxCubeSize[index];
    caps.maxTextureArraySlices = 2048;
    caps.has3DTextures = true;
    caps.has2DArrayTextures = true;
    caps.maxTexUnits = 32;
    caps.maxTexImageUnits = 32;
    caps.maxTexCoords = 8;
    caps.hasAnisoFilter = true;
    caps.hasMipLevelBias = true;
    caps.maxAnisoLevel = kMaxAniso[index];
    caps.hasS3TCCompression = true;
    caps.hasDXTSupport = true;
    caps.npotTextureSupport = 2;
    caps.npotRenderTextureSupport = 2;
    caps.hasSeparateAlphaBlend = true;
    caps.hasBlendSub = true;
    caps.hasBlendMinMax = true;
    caps.hasMultiSampledRenderTextures = true;
    d3d12::D3D12_FEATURE_DATA_D3D12_OPTIONS options{};
    // The call on the left fills options before the right side reads it. A negative result is a
    // failure and leaves the feature off.
    caps.hasBlendLogicOps = device->CheckFeatureSupport(d3d12::D3D12_FEATURE_D3D12_OPTIONS, &options, sizeof(options)) >= 0 &&
                            options.OutputMergerLogicOp != 0;
    for (int f = 0; f < 22; ++f)
        caps.supportsTextureFormat[f] = true;
    // Formats 7 and 9 are skipped and keep the record's earlier value. As the index is at least 5,
    // entries of 0 to 4 come out true and entries of 9 (formats 4, 5, 6 and 21) false.
    for (int r = 0; r < kRenderTextureFormatCount; ++r)
        if (r != 7 && r != 9)
            caps.supportsRenderTextureFormat[r] = index >= kRenderTextureMinLevel[r];
    caps.hasRenderTo3D = true;
    caps.hasRenderTargetStencil = true;
    // This and the shadow map fields below read supportsRenderTextureFormat, so they have to stay
    // after the loop that fills it.
    caps.hasDepthRenderTextures = caps.supportsRenderTextureFormat[kRTFormatDepth];
    caps.deferredProvidesDepthTexture = true;  // the deferred loops resolve their depth into the camera depth texture
    caps.hasNativeShadowMap = caps.supportsRenderTextureFormat[kRTFormatShadowMap];
    caps.hasShadowMapRenderTextures = caps.supportsRenderTextureFormat[kRTFormatShadowMap];
    caps.hasSRGBReadWrite = true;
    caps.hasComputeShaders = true;
    caps.hasInstancing = true;
    caps.hasMultiSample = true;

    // The masks are cleared because the loops below only add bits. Bit n stands for n samples, so
    // 4 samples is 1 << 4 = 0x10.
    std::memset(caps.antiAliasingMask, 0, sizeof(caps.antiAliasingMask));
    std::memset(caps.antiAliasingMaskSRGB, 0, sizeof(caps.antiAliasingMaskSRGB));
    std::memset(caps.antiAliasingDepthMask, 0, sizeof(caps.antiAliasingDepthMask));
    // Entry 0 is not queried. With every bit set it removes nothing from a mask it is ANDed with.
    caps.antiAliasingDepthMask[0] = 0xFFFFFFFFu;
    // True when the device offers at least one quality level for the format at that sample count.
    // Formats without a DXGI equivalent are turned away before the query, and a failed query
    // counts as no.
    auto hasQualityLevel = [device](uint32_t format, UINT samples) {
        if (format == DXGI_FORMAT_NONE || format == DXGI_FORMAT_UNKNOWN)
            return false;
        d3d12::D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS query{};
        query.Format = static_cast<d3d12::DXGI_FORMAT>(format);
        query.SampleCount = samples;
        return device->CheckFeatureSupport(d3d12::D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS, &query, sizeof(query)) >= 0 &&
               query.NumQualityLevels > 0;
    };
    // A format that works with 2 and 4 samples but not 8 ends with 0x4 | 0x10 = 0x14. The linear
    // and sRGB variants are asked separately, as their DXGI formats can differ.
    for (UINT n : {2u, 4u, 8u})
    {
        for (int r = 0; r < kRenderTextureFormatCount; ++r)
        {
            const RenderTextureFormat format = static_cast<RenderTextureFormat>(r);
            if (hasQualityLevel(D3D11ColorFormatForRenderTextureFormat(format, false), n))
                caps.antiAliasingMask[r] |= 1u << n;
            if (hasQualityLevel(D3D11ColorFormatForRenderTextureFormat(format, true), n))
                caps.antiAliasingMaskSRGB[r] |= 1u << n;
        }
        for (int depth = 1; depth <= 2; ++depth)
            if (hasQualityLevel(D3D11DepthFormatForDepthBits(static_cast<DepthBufferFormat>(depth)), n))
                caps.antiAliasingDepthMask[depth] |= 1u << n;
    }
    caps.hasMixedBitDepthMRTs = true;
    caps.maxMRTs = kMaxMRTs[index] < 8 ? kMaxMRTs[index] : 8;
    caps.shaderCaps = kShaderCaps[index];
    // Asked as the record asks it; the answer is not used.
    GetD3D12DXGIFactory()->IsWindowedStereoEnabled();
    caps.hasStereoWindowed = false;
    caps.sparseTextureTier = 0;
    caps.copyTextureSupport = 31;
}
