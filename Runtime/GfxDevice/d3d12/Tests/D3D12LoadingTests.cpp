// Loading the Direct3D 12 libraries and making the device on vkd3d and lavapipe: the option cases and
// their log lines, the facts read from the device, and the capability record with its log block.
#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Tests/OutputCapture.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/d3d12/D3D12Capabilities.h"
#include "GfxDevice/d3d12/D3D12Context.h"
#include "Platform/DXGI/DXGIStandIn.h"
#include "Platform/Direct3D12/D3D12ModuleRegistration.h"
#include "Platform/Windows/WinKernel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "D3D12TestSupport.h"

namespace
{
// These tests bring the Direct3D 12 device up and down and compare its state and its log text with
// fixed expectations. Setup depends on process-wide state: the registered modules, the Vulkan
// driver variable in the environment and the command line. The fixture therefore puts all three
// back around its tests, and a test changes them before it calls InitializeD3D12. Tests of plain
// lookup and formatting functions need no device. The capability test goes furthest: it fills a
// record, turns it into text and compares that with a golden file.
class D3D12Loading : public testing::Test
{
protected:
    void SetUp() override
    {
        UseLavapipeOnly();
        RegisterDXGIStandIn();
        RegisterD3D12Module();
    }
    // Cleanup comes first, so the device is gone before the module and driver settings change
    // under it. Tests that make a device and never call CleanupD3D12 themselves, or that stop at a
    // failed ASSERT, rely on this.
    void TearDown() override
    {
        CleanupD3D12();
        RegisterD3D12Module();
        UseLavapipeOnly();
        SetOptions({});
    }
    // The command line keeps the argument array: it lives as long as the process.
    static void SetOptions(const std::vector<std::string>& options)
    {
        // Both vectors are static because argv points into the strings of args. Each call may free
        // the strings of the call before, so the array must be rebuilt and handed over again every
        // time.
        static std::vector<std::string> args;
        static std::vector<const char*> argv;
        args = options;
        argv.assign({"", "d3d12_tests"});
        // The loop variable has to be a reference: c_str() of a copy would dangle after each turn.
        // The options {"-gpu", "5"} give four arguments, with the options starting at index 2.
        for (const std::string& option : args)
            argv.push_back(option.c_str());
        SetupARGV(static_cast<int>(argv.size()), argv.data());
    }
};
}  // namespace

// Each row is one complete start and shutdown. The loop body ends by undoing what the row changed,
// so the rows don't depend on their order.
TEST_F(D3D12Loading, OptionsAndTheirLines)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        // False replaces the registered module with an empty one before the start.
        bool module;
        const char* icd;  // null: lavapipe
        bool ok;
        // The whole console output of the start, compared exactly, so an extra line fails the row
        // too.
        const char* log;
        // Compared only in rows where the start succeeds.
        bool warp;
    };
    // The "loaded!" line reports the module alone, not a working device: "-gpu 5" logs it and
    // still fails at the adapter. An adapter index past the end is an error, while "-adapter 3"
    // with fewer outputs is ignored and the start succeeds. Asking for a debug layer that can't be
    // had fails the start instead of going on without it.
    const Case cases[] = {
        {"no module", {}, false, nullptr, false, "d3d12: no D3D12 installed.\n", false},
        {"lavapipe", {}, true, nullptr, true, "d3d12: loaded!\n", false},
        {"debug layer asked for", {"-force-d3d12-debug"}, true, nullptr, false,
         "d3d12: loaded!\nd3d12: could not get the debug interface (0x80004001).\n", false},
        {"gpu past the adapters", {"-gpu", "5"}, true, nullptr, false, "d3d12: loaded!\nd3d12: could not find an adapter (0x8000ffff).\n",
         false},
        {"gpu 0", {"-gpu", "0"}, true, nullptr, true, "d3d12: loaded!\n", false},
        {"output 3 of fewer", {"-adapter", "3"}, true, nullptr, true, "d3d12: loaded!\n", false},
        {"WARP is the CPU device", {"-force-driver-type-warp"}, true, nullptr, true, "d3d12: loaded!\n", true},
        {"no Vulkan device", {}, true, "/nonexistent/qorva_no_icd.json", false,
         "d3d12: loaded!\nd3d12: could not find an adapter (0x8000ffff).\n", false},
        {"no Vulkan device, WARP", {"-force-driver-type-warp"}, true, "/nonexistent/qorva_no_icd.json", false,
         "d3d12: loaded!\nd3d12: could not enum WARP adapter (0x887a0002).\n", false},
    };
    for (const Case& c : cases)
    {
        // EXPECT failures let the loop go on, so the row's name has to be attached to each
        // message.
        SCOPED_TRACE(c.name);
        SetOptions(c.options);
        if (!c.module)
            RegisterBuiltinModule("d3d12.dll", nullptr, 0);
        // This must be set before InitializeD3D12, because the Vulkan loader reads the variable to
        // find its drivers. The path names no driver file, which leaves no Vulkan device.
        if (c.icd)
            setenv("VK_ICD_FILENAMES", c.icd, 1);
        // The capture covers the start alone. It is stopped while the first expectation is
        // evaluated, so the test's own failure messages aren't swallowed.
        OutputCapture console;
        const bool ok = InitializeD3D12();
        EXPECT_EQ(c.log, console.Stop());
        EXPECT_EQ(c.ok, ok);
        EXPECT_EQ(c.ok, GetD3D12Device() != nullptr);
        // On success both queues must exist. On failure the joined condition only asks that at
        // least one of them is null, and the adapter and factory check works the same way.
        EXPECT_EQ(c.ok, GetD3D12DirectQueue() != nullptr && GetD3D12CopyQueue() != nullptr);
        EXPECT_EQ(c.ok, GetD3D12DXGIAdapter() != nullptr && GetD3D12DXGIFactory() != nullptr);
        if (ok)
        {
            EXPECT_EQ(c.warp, IsD3D12WarpAdapter());
            EXPECT_FALSE(IsD3D12DebugLayerOn());
            EXPECT_FALSE(IsD3D12TearingSupported());
            // No option pins no output, and neither does an index past the monitors.
            EXPECT_EQ(nullptr, GetD3D12Output());
            EXPECT_NE(nullptr, GetD3D12SerializeRootSignature());
        }
        // Cleanup also runs after a failed start, and the getters must return null afterwards in
        // both cases.
        CleanupD3D12();
        EXPECT_EQ(nullptr, GetD3D12Device());
        EXPECT_EQ(nullptr, GetD3D12DirectQueue());
        EXPECT_EQ(nullptr, GetD3D12DXGIAdapter());
        // Undoes the empty module and the driver path of this row before the next one starts.
        RegisterD3D12Module();
        UseLavapipeOnly();
    }
}

TEST_F(D3D12Loading, FactsReadFromLavapipe)
{
    ASSERT_TRUE(InitializeD3D12());
    // lavapipe through vkd3d 1.2: feature level 11.0, binding tier 3, 32-byte view and sampler
    // descriptors, 48-byte target descriptors.
    EXPECT_EQ(0xb000, GetD3D12FeatureLevel());
    EXPECT_EQ(3, GetD3D12ResourceBindingTier());
    EXPECT_EQ(32u, GetD3D12DescriptorIncrementSize(0));
    EXPECT_EQ(32u, GetD3D12DescriptorIncrementSize(1));
    EXPECT_EQ(48u, GetD3D12DescriptorIncrementSize(2));
    EXPECT_EQ(48u, GetD3D12DescriptorIncrementSize(3));
    // Direct3D 12 has four descriptor heap types, numbered 0 to 3, so 4 is the first invalid one
    // and yields 0.
    EXPECT_EQ(0u, GetD3D12DescriptorIncrementSize(4));
    DXGI_ADAPTER_DESC1 desc{};
    // An HRESULT is a success when it isn't negative, hence the comparison with 0. Without a
    // filled description the next two checks would mean nothing.
    ASSERT_GE(GetD3D12DXGIAdapter()->GetDesc1(&desc), 0);
    EXPECT_EQ(UINT(DXGI_ADAPTER_FLAG_SOFTWARE), desc.Flags);
    EXPECT_EQ(0x10005u, desc.VendorId);
    // An output index of 0 pins nothing, whatever the adapter has.
    EXPECT_EQ(nullptr, GetD3D12OutputForMonitor(GetD3D12DXGIAdapter(), 0));
    // An index past the outputs and a null adapter both give null, so callers can treat them like
    // "no output pinned".
    EXPECT_EQ(nullptr, GetD3D12OutputForMonitor(GetD3D12DXGIAdapter(), 3));
    EXPECT_EQ(nullptr, GetD3D12OutputForMonitor(nullptr, 1));
}

// The function under test takes the query's result and value as arguments, which lets failures be
// tried that a real device wouldn't give.
TEST_F(D3D12Loading, FeatureLevelQuery)
{
    struct Case
    {
        HRESULT result;
        int reported;
        int level;
        const char* log;
    };
    // Only a result of exactly 0 lets the reported level through. The last row has result 1, which
    // is not negative and so counts as a success code, yet 0xc000 is dropped for 0xb000 and the
    // line is logged.
    const Case cases[] = {
        {0, 0xc100, 0xc100, ""},
        {0, 0xb100, 0xb100, ""},
        {static_cast<HRESULT>(0x80004005u), 0xc000, 0xb000, "d3d12: failed to get the feature level (0x80004005). Defaulting to 11.0.\n"},
        {1, 0xc000, 0xb000, "d3d12: failed to get the feature level (0x00000001). Defaulting to 11.0.\n"},
    };
    for (const Case& c : cases)
    {
        OutputCapture console;
        EXPECT_EQ(c.level, ChooseD3D12FeatureLevel(c.result, c.reported));
        EXPECT_EQ(c.log, console.Stop());
    }
}

TEST(D3D12Capabilities, TablesAndTexts)
{
    struct LevelCase
    {
        int level;
        int index;
        const char* text;
    };
    // The last row shows that index and text part ways below 11.0: 0xa100 gets index 5, the same
    // as 0xb000, while its text still says 10.1.
    for (const LevelCase& c : {LevelCase{0xb000, 5, "Direct3D 12 [level 11.0]"}, LevelCase{0xb100, 6, "Direct3D 12 [level 11.1]"},
                               LevelCase{0xc000, 7, "Direct3D 12 [level 12.0]"}, LevelCase{0xc100, 8, "Direct3D 12 [level 12.1]"},
                               LevelCase{0xa100, 5, "Direct3D 12 [level 10.1]"}})
    {
        EXPECT_EQ(c.index, D3D12FeatureLevelIndex(c.level));
        char text[64];
        FormatD3D12VersionText(c.level, text, sizeof(text));
        EXPECT_STREQ(c.text, text);
    }
    char buffer[64];
    // An id without a known name is printed in lower-case hexadecimal without a prefix, so 0x80EE
    // becomes "80ee". The buffer is shared, so each name is compared before the next call.
    EXPECT_STREQ("Unknown (ID=1234)", D3D12VendorName(0x1234, buffer, sizeof(buffer)));
    EXPECT_STREQ("Microsoft", D3D12VendorName(0x1414, buffer, sizeof(buffer)));
    EXPECT_STREQ("NVIDIA", D3D12VendorName(0x4144564E, buffer, sizeof(buffer)));
    EXPECT_STREQ("Unknown (ID=80ee)", D3D12VendorName(0x80EE, buffer, sizeof(buffer)));
    const uint64_t MiB = 1ull << 20;
    EXPECT_EQ(4352.0f, D3D12VideoMemoryMB(256 * MiB, 0, 8192 * MiB));
    EXPECT_EQ(1024.0f, D3D12VideoMemoryMB(1024 * MiB, 0, 8192 * MiB));
    EXPECT_EQ(64.0f, D3D12VideoMemoryMB(0, 64 * MiB, 8192 * MiB));
    EXPECT_EQ(2048.0f, D3D12VideoMemoryMB(0, 0, 2048 * MiB));
}

namespace
{
// The record's fields that the Direct3D 12 capabilities set, one "name value" line each.
std::string DescribeCapabilities(const GraphicsCapabilities& caps)
{
    // The golden file holds this text, so names, order and spacing are part of the test: a new
    // field or format needs the golden changed with it. The strings must be set and still alive,
    // since streaming a null character pointer is undefined.
    std::ostringstream out;
    out << "rendererString " << caps.rendererString << "\nvendorString " << caps.vendorString << "\nvendorID " << caps.vendorID
        << "\nrendererID " << caps.rendererID << "\nfixedVersionString " << caps.fixedVersionString << "\ndriverVersionString '"
        << caps.driverVersionString << "'\nshaderCaps " << caps.shaderCaps << "\nmaxTextureSize " << caps.maxTextureSize
        << "\nmaxRenderTextureSize " << caps.maxRenderTextureSize << "\nmaxCubeMapSize " << caps.maxCubeMapSize
        << "\nmaxTextureArraySlices " << caps.maxTextureArraySlices << "\nmaxMRTs " << caps.maxMRTs << "\nmaxTexUnits " << caps.maxTexUnits
        << "\nmaxTexImageUnits " << caps.maxTexImageUnits << "\nmaxTexCoords " << caps.maxTexCoords << "\nmaxAnisoLevel "
        << caps.maxAnisoLevel << "\nnpot " << caps.npotTextureSupport << " " << caps.npotRenderTextureSupport << "\nvertexChannelMask "
        << caps.vertexChannelMask << "\ncopyTextureSupport " << caps.copyTextureSupport << "\nsparseTextureTier " << caps.sparseTextureTier
        << "\nflags";
    // Flags are told apart only by position, so one inserted in the middle shifts all that follow.
    for (bool flag : {caps.hasAnisoFilter, caps.hasMipLevelBias, caps.has3DTextures, caps.has2DArrayTextures, caps.hasS3TCCompression,
                      caps.hasSeparateAlphaBlend, caps.hasBlendSub, caps.hasBlendMinMax, caps.hasBlendLogicOps, caps.hasRenderTo3D,
                      caps.hasRenderTargetStencil, caps.hasDepthRenderTextures, caps.hasNativeShadowMap, caps.hasShadowMapRenderTextures,
                      caps.hasSRGBReadWrite, caps.hasComputeShaders, caps.hasInstancing, caps.hasMultiSample,
                      caps.hasMultiSampledRenderTextures, caps.hasMixedBitDepthMRTs, caps.needsToSwizzleVertexColors,
                      caps.hasStereoWindowed})
        out << ' ' << int(flag);
    out << "\nrenderTextureFormats";
    for (int r = 0; r < kRenderTextureFormatCount; ++r)
        out << ' ' << int(caps.supportsRenderTextureFormat[r]);
    out << "\nantiAliasingMask";
    for (int r = 0; r < kRenderTextureFormatCount; ++r)
        out << ' ' << caps.antiAliasingMask[r];
    out << "\nantiAliasingMaskSRGB";
    for (int r = 0; r < kRenderTextureFormatCount; ++r)
        out << ' ' << caps.antiAliasingMaskSRGB[r];
    out << "\nantiAliasingDepthMask";
    for (int d = 0; d < kAntiAliasingDepthKindCount; ++d)
        out << ' ' << caps.antiAliasingDepthMask[d];
    out << "\n";
    return out.str();
}
}  // namespace

TEST_F(D3D12Loading, CapabilitiesOfLavapipeAndTheirLogBlock)
{
    ASSERT_TRUE(InitializeD3D12());
    GraphicsCapabilities caps;
    // The pointers start as null, so nothing reads an indeterminate one if initialization leaves
    // it unset.
    caps.rendererString = caps.vendorString = caps.fixedVersionString = caps.driverVersionString = caps.driverLibraryString = nullptr;
    OutputCapture console;
    InitD3D12GraphicsCaps(caps);
    const std::string log = console.Stop();
    // The text is taken before ClearDeviceStrings, after which the record's strings can't be
    // relied on.
    const std::string described = DescribeCapabilities(caps);
    caps.ClearDeviceStrings();
    // The block names the device (its memory comes from the machine, so the VRAM lines are read, not fixed).
    EXPECT_EQ(0u, log.find("Direct3D:\n    Version:         Direct3D 12 [level 11.0]\n    Renderer:        llvmpipe ")) << log;
    // The expected pieces stop right before a memory figure and resume at " MB", which skips the
    // numbers that differ between machines.
    EXPECT_NE(std::string::npos, log.find(" (ID=0x0)\n    Vendor:          Unknown (ID=10005)\n    VRAM:            ")) << log;
    EXPECT_NE(std::string::npos, log.find(" MB\n    App VRAM Budget: ")) << log;
    EXPECT_NE(std::string::npos, log.find(" MB\n    Unified Memory Architecture\n    Cache Coherent UMA\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("Tile Based Renderer")) << log;

    // The rest of the record against the golden (the renderer's LLVM version line is cut off first).
    std::string expected;
    {
        std::ifstream in(std::string(QORVA_D3D12_TEST_DATA) + "/lavapipe_caps.txt");
        std::stringstream text;
        text << in.rdbuf();
        expected = text.str();
    }
    // A file that can't be opened reads as empty text, so this separates a missing golden from a
    // real difference.
    ASSERT_FALSE(expected.empty());
    std::string actual = described;
    const size_t llvm = actual.find("llvmpipe (");
    ASSERT_NE(std::string::npos, llvm);
    // Keeps the 8 letters of "llvmpipe" and removes the rest of the line up to its newline. The
    // name starts at offset 15, after "rendererString ", so the cut starts at 23.
    actual.erase(llvm + 8, actual.find('\n', llvm) - llvm - 8);
    EXPECT_EQ(expected, actual);
}
