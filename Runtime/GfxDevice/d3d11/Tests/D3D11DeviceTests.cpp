// The Direct3D 11 device over the in-memory Direct3D 11: creation from the options and adapter
// profiles, the capability record and log block, and the draw state as the call log shows it.
#include "Foundation/CommandLine/CommandLine.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/Tests/TestLog.h"
#include "Foundation/Tests/OutputCapture.h"
#include "GfxDevice/d3d11/D3D11Capabilities.h"
#include "GfxDevice/d3d11/D3D11Context.h"
#include "GfxDevice/d3d11/D3D11GfxDevice.h"
#include "GfxDevice/d3d11/D3D11SwapChain.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Platform/DXGI/DXGIStandIn.h"
#include "Platform/Direct3D11/D3D11StandIn.h"
#include "Platform/Windows/WinKernel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "GfxDevice/d3d11/Tests/D3D11TestSupport.h"

using namespace d3d11test;

namespace
{
// Counts the places where part occurs in text, overlapping ones included, because the search
// resumes one character after each match: "aa" in "aaa" gives 2. An empty part would match at
// every position and give text.size() + 1, so callers pass a non-empty string.
int Count(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
}  // namespace

// Runs one full create, inspect and shut down cycle per table row. The log holds the arguments of
// the most recent creation call next to a running call count, so a row that falls back describes
// its second attempt and shows the first through createCalls alone.
TEST_F(D3D11Backend, CreationFollowsTheOptionsAndTheAdapters)
{
    // Both adapters carry a LUID, but the rows here choose between them by index; the LUIDs matter
    // for the VR selection in CreationEdgeCases.
    const std::string twoAdapters = R"({"adapters": [{"name": "Main", "luid": [17, 0]}, {"name": "Headset", "luid": [42, 0]}]})";
    const std::string failing = R"({"adapters": [{"name": "Broken", "failHardwareDevice": true}]})";
    // One row: the command line and adapter profile going in, then the result and the creation
    // arguments expected in the log.
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        std::string profile;
        bool ok;
        // The feature levels in the exact order they are passed. Order matters because Direct3D
        // takes the first level in the list that the adapter supports.
        std::vector<uint32_t> levels;
        UINT flags;
        UINT driverType;
        // Paired with driverType: Direct3D 11 requires D3D_DRIVER_TYPE_UNKNOWN when an explicit
        // adapter is passed, so rows with an adapter expect UNKNOWN and rows without one expect
        // HARDWARE or WARP.
        bool hadAdapter;
        int createCalls;
        // Null skips the name check for rows where the adapter is not the point.
        const char* adapter;
    };
    const std::vector<uint32_t> standard = {0xB000, 0xA100, 0xA000};
    // Forced levels go in front of the standard three, lowest first whatever the option order, and
    // repeats stay: asking for 10.1 and then 9.3 gives 9.3, 10.1, 11.0, 10.1, 10.0. The -gpu index
    // counts from zero, so 1 is out of range with a single adapter and creation goes on with no
    // explicit adapter, while with two it means "Headset".
    const Case cases[] = {
        {"no options", {}, "", true, standard, D3D11_CREATE_DEVICE_SINGLETHREADED, D3D_DRIVER_TYPE_UNKNOWN, true, 1, "Qorva In-Memory Direct3D 11"},
        {"forced levels in fixed order", {"-force-feature-level-10-1", "-force-feature-level-9-3"}, "", true,
         {0x9300, 0xA100, 0xB000, 0xA100, 0xA000}, D3D11_CREATE_DEVICE_SINGLETHREADED, D3D_DRIVER_TYPE_UNKNOWN, true, 1, nullptr},
        {"threading options", {"-force-d3d11-no-singlethreaded", "-force-d3d11-nothreads"}, "", true, standard,
         D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS, D3D_DRIVER_TYPE_UNKNOWN, true, 1, nullptr},
        {"gpu 1 on one adapter", {"-gpu", "1"}, "", true, standard, D3D11_CREATE_DEVICE_SINGLETHREADED, D3D_DRIVER_TYPE_HARDWARE, false, 1,
         "Qorva In-Memory Direct3D 11"},
        {"gpu 1 of two", {"-gpu", "1"}, twoAdapters, true, standard, D3D11_CREATE_DEVICE_SINGLETHREADED, D3D_DRIVER_TYPE_UNKNOWN, true, 1,
         "Headset"},
        {"hardware fails outside batch mode", {}, failing, false, standard, D3D11_CREATE_DEVICE_SINGLETHREADED, D3D_DRIVER_TYPE_UNKNOWN, true, 1,
         nullptr},
        {"batch mode falls back to WARP", {"-batchmode"}, failing, true, standard, D3D11_CREATE_DEVICE_SINGLETHREADED, D3D_DRIVER_TYPE_WARP,
         false, 2, "Qorva In-Memory Software Adapter"},
        {"forced WARP skips the hardware", {"-force-driver-type-warp"}, "", true, standard, D3D11_CREATE_DEVICE_SINGLETHREADED,
         D3D_DRIVER_TYPE_WARP, false, 1, "Qorva In-Memory Software Adapter"},
    };
    for (const Case& c : cases)
    {
        Restart(c.options, c.profile);
        // Capturing starts after the restart, so the text checked below comes from the creation
        // alone.
        OutputCapture console;
        EXPECT_EQ(CreateD3D11Device(), c.ok) << c.name;
        const std::string printed = console.Stop();
        // The call counts are compared as absolute numbers, which relies on Restart beginning each
        // row with a fresh log.
        const D3D11StandInLog& log = GetD3D11StandInLog();
        EXPECT_EQ(log.createDeviceCalls, c.createCalls) << c.name;
        EXPECT_EQ(log.lastLevels, c.levels) << c.name;
        EXPECT_EQ(log.lastFlags, c.flags) << c.name;
        EXPECT_EQ(log.lastDriverType, c.driverType) << c.name;
        EXPECT_EQ(log.lastHadAdapter, c.hadAdapter) << c.name;
        if (c.adapter)
        {
            EXPECT_EQ(log.lastAdapterName, c.adapter) << c.name;
        }
        if (!c.ok)
        {
            // The message must appear exactly once, even though the row is about a failure that
            // passes through several steps.
            EXPECT_EQ(Count(printed, "d3d11: failed to create D3D11 device (0x887a0004)\n"), 1) << c.name << printed;
            EXPECT_EQ(GetD3D11Device(), nullptr);
            EXPECT_EQ(GetDXGIFactory(), nullptr) << "every global released";
        }
        else
        {
            EXPECT_NE(GetD3D11Device(), nullptr);
            EXPECT_NE(GetD3D11DeviceContext(), nullptr);
            EXPECT_NE(GetDXGIFactory2(), nullptr);
            EXPECT_NE(GetD3D11Device1(), nullptr);
        }
        if (std::string(c.name) == "forced levels in fixed order")
        {
            // The list for this row also holds 10.1 and 11.0, so getting 9.3 shows that the first
            // entry decided the device's level.
            EXPECT_EQ(GetD3D11Device()->GetFeatureLevel(), D3D_FEATURE_LEVEL_9_3);
        }
        // Also runs after the failing row, so shutting down has to cope with there being no
        // device.
        ShutdownD3D11Device();
        EXPECT_EQ(GetD3D11Device(), nullptr);
    }
}

// Covers three situations outside the table above: a runtime lacking the newer device interfaces,
// an adapter chosen by a VR service, and a system without the Direct3D 11 library.
TEST_F(D3D11Backend, CreationEdgeCases)
{
    // Without ID3D11Device1 the creation still succeeds.
    Restart({}, R"({"adapters": [{"noDevice1": true}]})");
    ASSERT_TRUE(CreateD3D11Device());
    EXPECT_EQ(GetD3D11Device1(), nullptr);
    // No ID3D11Device1 means no ID3D11Device2 either; callers must test these pointers even when
    // creation succeeded.
    EXPECT_EQ(GetD3D11Device2(), nullptr);
    EXPECT_NE(GetD3D11Device(), nullptr);
    // A second creation while the device exists makes no creation call and asks again for the newer interfaces.
    EXPECT_TRUE(CreateD3D11Device());
    // Still 1 after two successful calls: the second one reused the existing device.
    EXPECT_EQ(GetD3D11StandInLog().createDeviceCalls, 1);
    ShutdownD3D11Device();

    // A VR device's adapter LUID picks the adapter.
    Restart({}, R"({"adapters": [{"name": "Main", "luid": [17, 0]}, {"name": "Headset", "luid": [42, 0]}]})");
    // Static storage keeps the table alive for as long as its address is registered. The lambda
    // captures nothing, which is what lets it convert to the plain function pointer the table
    // holds.
    static const D3D11VRServices vr = {[](LUID* luid) {
                                           *luid = {42, 0};
                                           // Returning true reports that the LUID was filled in;
                                           // 42 in the low part matches the second adapter of the
                                           // profile.
                                           return true;
                                       },
                                       nullptr};
    SetD3D11VRServices(&vr);
    ASSERT_TRUE(CreateD3D11Device());
    // "Headset" is second in the list and no -gpu option is given, so the name shows that the LUID
    // made the choice.
    EXPECT_EQ(GetD3D11StandInLog().lastAdapterName, "Headset");
    // Unregisters the services so that later creations are not steered towards LUID 42.
    SetD3D11VRServices(nullptr);
    ShutdownD3D11Device();

    // Without "d3d11.dll" there is no device.
    Restart({}, "");
    // The registered modules are cleared before "d3d11.dll" is registered again with a null table
    // and a count of zero, which leaves it without usable entry points.
    ResetD3D11ModulesForTests();
    RegisterBuiltinModule("d3d11.dll", nullptr, 0);
    OutputCapture console;
    EXPECT_FALSE(CreateD3D11Device());
    EXPECT_EQ(Count(console.Stop(), "d3d11: no D3D11 installed\n"), 1);
    // The failure comes before any creation call, unlike the failing hardware row above, which
    // logs one.
    EXPECT_EQ(GetD3D11StandInLog().createDeviceCalls, 0);
    // Puts the in-memory Direct3D 11 back, so that whatever runs next in this process does not
    // inherit the empty module.
    ResetD3D11ModulesForTests();
    RegisterD3D11StandIn();
}

// Creates a device on three adapters of falling feature level and compares the printed block and
// the capability record with the table, then calls the memory, vendor and level helpers directly
// with edge values.
TEST_F(D3D11Backend, CapabilitiesAndTheirLogBlock)
{
    // The three text fields are whole lines of the block, indentation included and without the
    // line break; the rest are values of the capability record.
    struct Case
    {
        const char* profile;
        const char* version;
        const char* renderer;
        const char* vendor;
        int vram;
        int levelIndex, shaderCaps, maxTexture, maxCube, mrts;
        bool compute, arrays;
        bool rtFormat10;
        int singlePassStereo;
    };
    // JSON has no hexadecimal numbers, so the ids are decimal: 4318 is 0x10DE and 4660 is 0x1234.
    // The renderer line prints its id with the 0x prefix and the unknown vendor line without it. A
    // profile that leaves out deviceId prints 0x0.
    const Case cases[] = {
        {R"({"adapters": [{"name": "Small", "vendorId": 4318, "deviceId": 4660, "dedicatedVideoMemoryMB": 256, "sharedSystemMemoryMB": 1024}]})",
         "    Version:  Direct3D 11.0 [level 11.0]", "    Renderer: Small (ID=0x1234)", "    Vendor:   NVIDIA", 768, 5, 50, 16384, 16384, 8,
         true, true, true, 1},
        {R"({"adapters": [{"name": "Middle", "vendorId": 4660, "dedicatedVideoMemoryMB": 2048, "featureLevel": "10.1"}]})",
         "    Version:  Direct3D 11.0 [level 10.1]", "    Renderer: Middle (ID=0x0)", "    Vendor:   Unknown (ID=1234)", 2048, 4, 41, 8192,
         8192, 8, false, true, true, 1},
        {R"({"adapters": [{"name": "Low", "dedicatedVideoMemoryMB": 0, "sharedSystemMemoryMB": 0, "dedicatedSystemMemoryMB": 64, "featureLevel": "9.3"}]})", "    Version:  Direct3D 11.0 [level 9.3]",
         "    Renderer: Low (ID=0x0)", "    Vendor:   REFERENCE", 128, 2, 20, 4096, 4096, 4, false, false, false, 0},
    };
    for (const Case& c : cases)
    {
        // A 9.x device is only made when its level is forced.
        const bool low = std::string(c.version).find("9.3") != std::string::npos;
        // Both arms name the vector type because a braced list cannot be an operand of the
        // conditional operator.
        Restart(low ? std::vector<std::string>{"-force-feature-level-9-3"} : std::vector<std::string>{}, c.profile);
        // Must start before the next line, since constructing the helper creates the device and
        // prints the block.
        OutputCapture console;
        D3D11Device device;
        const std::string printed = console.Stop();
        ASSERT_NE(device.device, nullptr) << printed << GetD3D11StandInLog().lastResult;
        const GraphicsCapabilities& caps = GetGraphicsCapabilities();
        // The block's five lines, in order.
        const std::string block = std::string("Direct3D:\n") + c.version + "\n" + c.renderer + "\n" + c.vendor + "\n" +
                                  "    VRAM:     " + std::to_string(c.vram) + " MB\n";
        // Searching for the five lines as one string checks their order and that nothing is
        // printed between them; a count of 1 also rules out a second copy.
        EXPECT_EQ(Count(printed, block), 1) << printed;
        EXPECT_EQ(static_cast<int>(caps.videoMemoryMB), c.vram);
        // The level's position in the ascending list and not its D3D_FEATURE_LEVEL value: 9.3 is
        // 2, 10.1 is 4 and 11.0 is 5.
        EXPECT_EQ(caps.d3d11FeatureLevel, c.levelIndex);
        EXPECT_EQ(caps.shaderCaps, c.shaderCaps);
        EXPECT_EQ(caps.maxTextureSize, c.maxTexture);
        EXPECT_EQ(caps.maxRenderTextureSize, c.maxTexture);
        EXPECT_EQ(caps.maxCubeMapSize, c.maxCube);
        EXPECT_EQ(caps.maxMRTs, c.mrts);
        EXPECT_EQ(caps.hasComputeShaders, c.compute);
        EXPECT_EQ(caps.has2DArrayTextures, c.arrays);
        EXPECT_EQ(caps.supportsRenderTextureFormat[10], c.rtFormat10);
        EXPECT_EQ(caps.vertexChannelMask, 0x8Eu);
        EXPECT_TRUE(caps.hasTimerQuery);
        EXPECT_EQ(caps.antiAliasingDepthMask[0], 0xFFFFFFFFu);
        // Bit n stands for n samples, so 2, 4 and 8 samples give 4 + 16 + 256 = 0x114.
        EXPECT_EQ(caps.antiAliasingMask[0], (1u << 2) | (1u << 4) | (1u << 8)) << "the adapter's 2, 4 and 8 samples";
        EXPECT_EQ(caps.antiAliasingMask[4], 0u) << "formats without a DXGI format get no bits";
        EXPECT_TRUE(caps.hasBlendLogicOps);
        EXPECT_EQ(caps.singlePassStereo, c.singlePassStereo) << "double-wide single-pass stereo from level 10.0";
    }
    // The memory rule and the vendor table on their own.
    EXPECT_EQ(D3D11VideoMemoryMB(256ull << 20, 0, 1024ull << 20), 768.0f);
    // The arguments are dedicated video, dedicated system and shared system memory in bytes. With
    // the same 1024 MB shared, 256 MB of video memory is reported as 768, which equals 256 plus
    // half the shared size, while 2048 MB is reported unchanged.
    EXPECT_EQ(D3D11VideoMemoryMB(2048ull << 20, 0, 1024ull << 20), 2048.0f);
    EXPECT_EQ(D3D11VideoMemoryMB(0, 64ull << 20, 0), 128.0f);
    // With no dedicated memory of either kind, the shared size is reported in full.
    EXPECT_EQ(D3D11VideoMemoryMB(0, 0, 4096ull << 20), 4096.0f);
    char buffer[32];
    EXPECT_STREQ(D3D11VendorName(0x10DE, buffer, sizeof(buffer)), "NVIDIA");
    // Two different ids lead to the same vendor name.
    EXPECT_STREQ(D3D11VendorName(0x4144564E, buffer, sizeof(buffer)), "NVIDIA");
    EXPECT_STREQ(D3D11VendorName(0x1234, buffer, sizeof(buffer)), "Unknown (ID=1234)");
    // A value outside the known levels, such as 0xC000, gives index 0, the same as level 9.1, so 0
    // alone does not prove that the level was recognised.
    for (auto [level, index] : std::vector<std::pair<uint32_t, int>>{{0x9100, 0}, {0x9300, 2}, {0xA000, 3}, {0xB100, 6}, {0xC000, 0}})
        EXPECT_EQ(D3D11FeatureLevelIndex(level), index);
}

// Compares call counts before and after each step to show which state changes reach the context,
// and reads the bound objects back to check how the descriptions were translated.
TEST_F(D3D11Backend, StateObjectsAreCachedAndBoundOnlyWhenTheyChange)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11GfxDevice& device = *d.device;
    GfxBlendState blend;
    blend.srcBlend = 5;
    blend.dstBlend = 10;
    DeviceBlendState* state = device.CreateBlendState(blend);
    EXPECT_EQ(device.CreateBlendState(blend), state) << "one stored copy per description";
    // Counts are taken as differences because creating the device may already have made such
    // calls.
    const int before = CountD3D11StandInCalls("OMSetBlendState");
    // Blend state is bound right here, with no draw needed; depth, stencil and raster state wait
    // for BeforeDrawCall.
    device.SetBlendState(state);
    device.SetBlendState(state);
    EXPECT_EQ(CountD3D11StandInCalls("OMSetBlendState"), before + 1) << "a repeated blend state binds once";

    // Depth-stencil: function 0 still tests, with ALWAYS; a new stencil reference rebinds the same object.
    GfxDepthState depth;
    depth.depthFunc = 0;
    device.SetDepthState(device.CreateDepthState(depth));
    device.SetRasterState(device.CreateRasterState(GfxRasterState()));
    // Taken after the setters, so the single call counted below is made by the first
    // BeforeDrawCall; the second finds nothing changed.
    const int dsBefore = CountD3D11StandInCalls("OMSetDepthStencilState");
    device.BeforeDrawCall();
    device.BeforeDrawCall();
    EXPECT_EQ(CountD3D11StandInCalls("OMSetDepthStencilState"), dsBefore + 1);
    device.SetStencilState(device.CreateStencilState(GfxStencilState()), 5);
    device.BeforeDrawCall();
    device.SetStencilState(device.CreateStencilState(GfxStencilState()), 6);
    device.BeforeDrawCall();
    // One bind from the first BeforeDrawCall above plus one for each of the references 5 and 6
    // makes three.
    EXPECT_EQ(CountD3D11StandInCalls("OMSetDepthStencilState"), dsBefore + 3);
    DrawRecord record = DrawOnce(device);
    ASSERT_NE(record.depthStencil, nullptr);
    D3D11_DEPTH_STENCIL_DESC dsDesc{};
    record.depthStencil->GetDesc(&dsDesc);
    EXPECT_TRUE(dsDesc.DepthEnable);
    EXPECT_EQ(dsDesc.DepthFunc, D3D11_COMPARISON_ALWAYS);
    EXPECT_EQ(record.stencilRef, 6u);

    // Raster keys: the winding swap turns back-face culling into front-face culling; a forced cull mode
    // wins over the description; depth biases add up.
    struct RasterCase
    {
        // In cull, 0 is off, 1 is front and 2 is back. In forced, -1 leaves the description in
        // charge and any other value replaces it, so 0 turns culling off.
        int cull, bias;
        float slope;
        bool invertCulling;
        int forced;
        float globalBias, globalSlope;
        D3D11_CULL_MODE cullMode;
        int32_t depthBias;
        float slopeBias;
    };
    // The winding swap leaves disabled culling disabled. The last row adds both kinds of bias: 3 +
    // 2 = 5 and 0.5 + 1 = 1.5.
    const RasterCase rasters[] = {
        {2, 0, 0.0f, false, -1, 0, 0, D3D11_CULL_BACK, 0, 0.0f},  {2, 0, 0.0f, true, -1, 0, 0, D3D11_CULL_FRONT, 0, 0.0f},
        {0, 0, 0.0f, true, -1, 0, 0, D3D11_CULL_NONE, 0, 0.0f},   {2, 0, 0.0f, false, 0, 0, 0, D3D11_CULL_NONE, 0, 0.0f},
        {1, 3, 0.5f, false, -1, 2, 1, D3D11_CULL_FRONT, 5, 1.5f},
    };
    for (const RasterCase& rc : rasters)
    {
        GfxRasterState raster;
        raster.cullMode = rc.cull;
        raster.depthBias = rc.bias;
        raster.slopeScaledDepthBias = rc.slope;
        device.SetRasterState(device.CreateRasterState(raster));
        device.SetUserBackfaceMode(rc.invertCulling);
        device.SetForceCullMode(rc.forced);
        device.SetGlobalDepthBias(rc.globalBias, rc.globalSlope);
        // The overrides are device-wide and are combined with the raster description at draw time,
        // so the expected object can be read back only after a draw.
        DrawRecord r = DrawOnce(device);
        ASSERT_NE(r.raster, nullptr);
        D3D11_RASTERIZER_DESC desc{};
        r.raster->GetDesc(&desc);
        EXPECT_EQ(desc.CullMode, rc.cullMode) << rc.cull << rc.invertCulling << rc.forced;
        EXPECT_EQ(desc.DepthBias, rc.depthBias);
        EXPECT_FLOAT_EQ(desc.SlopeScaledDepthBias, rc.slopeBias);
    }
    // The last row's global biases would otherwise stay on the device and affect the draws below.
    device.SetUserBackfaceMode(false);
    device.SetForceCullMode(-1);
    device.SetGlobalDepthBias(0, 0);
    // Nothing changed: the next draw binds no raster state.
    DrawOnce(device);
    // Counted after one draw has already bound the state for the restored overrides; counting
    // earlier would include that bind.
    const int rsBefore = CountD3D11StandInCalls("RSSetState");
    DrawOnce(device);
    EXPECT_EQ(CountD3D11StandInCalls("RSSetState"), rsBefore);
}

// Checks how a sampler key becomes a Direct3D description at a low and a high feature level, that
// equal keys share one object, and what two of the built-in samplers contain.
TEST_F(D3D11Backend, SamplerKeys)
{
    struct Case
    {
        const char* level;
        D3D11SamplerKey key;
        D3D11_FILTER filter;
        D3D11_TEXTURE_ADDRESS_MODE address;
        UINT anisotropy;
        D3D11_COMPARISON_FUNC comparison;
    };
    // The first two rows use the same key: level 9.1 keeps linear filtering and compares with
    // LESS_EQUAL, while 11.0 turns an anisotropy of 8 into the anisotropic filter. The last two
    // differ only in the final value: 2 selects a comparison filter, which also drops mip blending
    // to point, and 6 stays an ordinary trilinear filter.
    const Case cases[] = {
        {"9.1", {0.0f, 1, 0, 8, 0}, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT, D3D11_TEXTURE_ADDRESS_WRAP, 8, D3D11_COMPARISON_LESS_EQUAL},
        {"11.0", {0.0f, 1, 0, 8, 0}, D3D11_FILTER_ANISOTROPIC, D3D11_TEXTURE_ADDRESS_WRAP, 8, D3D11_COMPARISON_LESS},
        {"11.0", {0.0f, 2, 1, 1, 2}, D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP, 1, D3D11_COMPARISON_LESS},
        {"11.0", {0.0f, 2, 1, 1, 6}, D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_CLAMP, 1, D3D11_COMPARISON_LESS},
    };
    for (const Case& c : cases)
    {
        const bool low = std::string(c.level) == "9.1";
        // For 9.1 the level has to be forced as well as set in the profile, because the standard
        // list ends at 10.0.
        Restart(low ? std::vector<std::string>{"-force-feature-level-9-1"} : std::vector<std::string>{},
                std::string(R"({"adapters": [{"featureLevel": ")") + c.level + "\"}]}");
        D3D11Device d;
        ASSERT_NE(d.device, nullptr);
        ID3D11SamplerState* sampler = d.device->GetResourceStore().GetSamplerState(c.key);
        ASSERT_NE(sampler, nullptr);
        EXPECT_EQ(d.device->GetResourceStore().GetSamplerState(c.key), sampler) << "cached";
        D3D11_SAMPLER_DESC desc{};
        sampler->GetDesc(&desc);
        EXPECT_EQ(desc.Filter, c.filter) << c.level;
        EXPECT_EQ(desc.AddressU, c.address);
        EXPECT_EQ(desc.AddressW, c.address);
        EXPECT_EQ(desc.MaxAnisotropy, c.anisotropy);
        EXPECT_EQ(desc.ComparisonFunc, c.comparison);
    }
    // The built-in samplers get a device of their own; the ones made in the loop went out of scope
    // with each pass.
    Restart({}, "");
    D3D11Device d;
    D3D11_SAMPLER_DESC desc{};
    d.device->GetResourceStore().GetBuiltinSamplerState(7)->GetDesc(&desc);
    EXPECT_EQ(desc.Filter, D3D11_FILTER_MIN_MAG_MIP_POINT);
    EXPECT_EQ(desc.AddressU, D3D11_TEXTURE_ADDRESS_WRAP);
    d.device->GetResourceStore().GetBuiltinSamplerState(1)->GetDesc(&desc);
    EXPECT_EQ(desc.Filter, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT);
    EXPECT_EQ(desc.AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
}

// One long sequence on a single device, where each part starts from the bindings and counts the
// previous one left behind: render targets first, then texture slots, then stereo drawing.
TEST_F(D3D11Backend, TargetsTexturesAndStereoOnTheCallLog)
{
    Restart({}, "");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11GfxDevice& device = *d.device;
    // The window comes first because the back-buffer surfaces used below stand for its swap chain.
    d.MakeWindow(64, 32);
    // The back-buffer proxy binds the swap chain's buffer.
    RenderSurfaceBase* proxy = device.GetBackBufferColorSurface().object;
    ASSERT_EQ(proxy, device.GetColorProxy());
    RenderSurfaceBase* colors[1] = {proxy};
    device.SetD3D11RenderTargets(1, colors, device.GetBackBufferDepthSurface().object, 0, -1, 0, false);
    // The device reports the proxy it was given and not the swap chain surface behind it, so
    // callers can compare surfaces by pointer.
    EXPECT_EQ(device.GetActiveRenderColorSurface(0).object, proxy);
    DrawRecord record = DrawOnce(device);
    ASSERT_EQ(record.draw.renderTargetCount, 1u);
    // The draw record keeps its targets as const void pointers, so both constness and type must be
    // cast back before calling the view.
    ID3D11RenderTargetView* bound = static_cast<ID3D11RenderTargetView*>(const_cast<void*>(record.draw.renderTargets[0]));
    ASSERT_NE(bound, nullptr);
    ID3D11Resource* resource = nullptr;
    bound->GetResource(&resource);
    EXPECT_EQ(resource, GetD3D11BackBufferSurface(0)->texture) << "the proxy stands for the swap chain's buffer";
    // GetResource adds a reference, which is given back here once the pointer has been compared.
    resource->Release();
    // Unchanged targets make no call.
    const int targets = CountD3D11StandInCalls("OMSetRenderTargets");
    device.SetD3D11RenderTargets(1, colors, device.GetBackBufferDepthSurface().object, 0, -1, 0, false);
    EXPECT_EQ(CountD3D11StandInCalls("OMSetRenderTargets"), targets);

    // Texture slots from shader data past the 32-entry tables are refused with an error.
    testlog::Start();
    // Valid indices run from 0 to 31. The first entry fails on its texture slot 40; the second has
    // a valid slot 3 but a second index of 33, so each yields one error.
    const GfxTextureParam wide[2] = {{40, 0, 1}, {3, 33, 1}};
    device.SetTextures(kShaderFragment, 2, wide);
    EXPECT_EQ(testlog::CountContaining("outside the 32 slots"), 2);

    // A texture bound at pixel slot 3 and uploaded again is first taken off that slot.
    const TextureID id = device.CreateTextureID();
    uint8_t pixels[4 * 4 * 4] = {};
    device.UploadTexture2D(id, kTexDim2D, pixels, sizeof(pixels), 4, 4, 4, 1, 0, 0, 0);
    const GfxTextureParam param = {3, 0, id};
    device.SetTextures(kShaderFragment, 1, &param);
    EXPECT_EQ(device.GetBoundTextureID(kShaderFragment, 3), static_cast<int32_t>(id));
    const int resources = CountD3D11StandInCalls("SetShaderResources");
    device.SetTextures(kShaderFragment, 1, &param);
    EXPECT_EQ(CountD3D11StandInCalls("SetShaderResources"), resources) << "the same binding makes no call";
    device.UploadTexture2D(id, kTexDim2D, pixels, sizeof(pixels), 4, 4, 4, 1, 0, 0, 0);
    // -1 means that no texture is recorded for the slot.
    EXPECT_EQ(device.GetBoundTextureID(kShaderFragment, 3), -1);
    EXPECT_EQ(CountD3D11StandInCalls("SetShaderResources"), resources + 1) << "a null view was set on the slot";
    device.InvalidateState();
    device.SetTextures(kShaderFragment, 1, &param);
    // The two calls since the count was taken are the null view set by the upload and this new
    // binding.
    EXPECT_EQ(CountD3D11StandInCalls("SetShaderResources"), resources + 2) << "after a reset the store is asked again";

    // Stereo mode 1 with both eyes draws every range twice, alternating the eye order between draws.
    device.SetStereoViewport(0, RectInt(0, 0, 32, 32));
    device.SetStereoViewport(1, RectInt(32, 0, 32, 32));
    device.SetSinglePassStereo(1);
    EXPECT_EQ(device.GetEyeSelector(), 0);
    const size_t draws = GetD3D11StandInLog().draws.size();
    const DrawBuffersRange range = {kPrimitiveTriangles, 0, 0, 0, 0, 3, 0};
    ChannelAssigns channels;
    device.DrawBuffers(nullptr, nullptr, 0, &range, 1, nullptr, channels);
    EXPECT_EQ(GetD3D11StandInLog().draws.size(), draws + 2);
    EXPECT_FLOAT_EQ(GetD3D11StandInLog().draws.back().viewport.TopLeftX, 32.0f) << "left, then right";
    // The selector now names the eye drawn last. The next draw starts with that eye, which saves a
    // viewport change, and ends on the other one.
    EXPECT_EQ(device.GetEyeSelector(), 1);
    device.DrawBuffers(nullptr, nullptr, 0, &range, 1, nullptr, channels);
    EXPECT_FLOAT_EQ(GetD3D11StandInLog().draws.back().viewport.TopLeftX, 0.0f) << "right, then left";
    // Eye viewports given in the mode (as a camera gives them after entering it) and new targets
    // apply the mode again: the next draw starts with the left eye in the viewport given.
    device.DrawBuffers(nullptr, nullptr, 0, &range, 1, nullptr, channels);
    // The selector must be 1 at this point, or its return to 0 below would show nothing.
    EXPECT_EQ(device.GetEyeSelector(), 1);
    device.SetStereoViewport(0, RectInt(2, 0, 30, 32));
    device.SetStereoViewport(1, RectInt(34, 0, 30, 32));
    EXPECT_EQ(device.GetEyeSelector(), 0);
    device.DrawBuffers(nullptr, nullptr, 0, &range, 1, nullptr, channels);
    const std::vector<D3D11StandInDraw>& recorded = GetD3D11StandInLog().draws;
    // The last two records are one stereo pair, so size() - 2 is its first eye and back() its
    // second.
    EXPECT_FLOAT_EQ(recorded[recorded.size() - 2].viewport.TopLeftX, 2.0f);
    EXPECT_FLOAT_EQ(recorded[recorded.size() - 2].viewport.Width, 30.0f);
    EXPECT_FLOAT_EQ(recorded.back().viewport.TopLeftX, 34.0f);
    GfxRenderTargetSetup setup{};
    // Value initialisation left 0 here, so -1 is set explicitly to say that no cube face is meant.
    setup.cubemapFace = static_cast<CubemapFace>(-1);
    setup.colorCount = 1;
    setup.color[0] = proxy;
    setup.depth = device.GetBackBufferDepthSurface().object;
    // These are the same surfaces that are already bound, yet setting them still starts the eye
    // order afresh.
    device.SetRenderTargets(setup);
    EXPECT_EQ(device.GetEyeSelector(), 0);
    device.DrawBuffers(nullptr, nullptr, 0, &range, 1, nullptr, channels);
    // The left edge is still 2, so the eye viewports given earlier survive the change of targets.
    EXPECT_FLOAT_EQ(recorded[recorded.size() - 2].viewport.TopLeftX, 2.0f);
    device.SetSinglePassStereo(0);
    // With the mode off the selector is 2, which is neither eye.
    EXPECT_EQ(device.GetEyeSelector(), 2);
    device.DeleteTexture(id);
}
