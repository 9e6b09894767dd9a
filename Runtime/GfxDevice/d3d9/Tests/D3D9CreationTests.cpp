// Creation, reset and capabilities of the Direct3D 9 device over the in-memory runtime: the format
// combinations of a profile, the presentation parameters' scoring, the offscreen surface of a window
// larger than the rendering size, the "PerfHUD" adapter, a missing reference rasterizer, and the
// capability records and log blocks with the vendor workarounds.
#include "D3D9TestSupport.h"

#include "GfxDevice/PluginDeviceEvents.h"
#include "GfxDevice/VideoMemory.h"

#include <sys/wait.h>
#include <unistd.h>

using namespace d3d9test;

TEST_F(D3D9Backend, CombosComeFromTheProfilesFormatsDepthsAndSampleCounts)
{
    D3D9AdapterProfile profile = MakeProfile();
    // The profile's sample count and the two missing depth formats must show up in the list: 4 is
    // added after 0 (no multisampling), and D24X4S4 and D32 are absent from the depth formats.
    profile.sampleCounts = {4};
    profile.unsupportedFormats = {D3DFMT_D24X4S4, D3DFMT_D32};
    // The profile has to be installed before the runtime object is created and asked for its
    // formats.
    Use({profile});
    IDirect3D9* d3d = D3D9StandInCreate(D3D_SDK_VERSION);
    D3D9FormatComboList list;
    ASSERT_TRUE(EnumerateD3D9AdapterFormats(d3d, 0, D3DDEVTYPE_HAL, list));
    d3d->Release();
    EXPECT_EQ(static_cast<D3DFORMAT>(D3DFMT_X8R8G8B8), list.adapterFormat);
    // X8R8G8B8 takes A8R8G8B8 and X8R8G8B8 back buffers in both modes; R5G6B5 only full screen (not the desktop format).
    struct Expected
    {
        D3DFORMAT adapter, backBuffer;
        bool windowed;
    };
    // The comparison goes by index, so the order counts too: for each back buffer the full-screen
    // entry comes before the windowed one.
    const Expected expected[] = {{D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, false}, {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, true},
                                 {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, false}, {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true},
                                 {D3DFMT_R5G6B5, D3DFMT_R5G6B5, false}};
    // Fatal, because the loop below indexes the expected table by the position in the list.
    ASSERT_EQ(std::size(expected), list.combos.size());
    for (size_t i = 0; i < list.combos.size(); ++i)
    {
        const D3D9FormatCombo& combo = list.combos[i];
        EXPECT_EQ(expected[i].adapter, combo.adapterFormat) << i;
        EXPECT_EQ(expected[i].backBuffer, combo.backBufferFormat) << i;
        EXPECT_EQ(expected[i].windowed, combo.windowed) << i;
        EXPECT_EQ((std::vector<D3DFORMAT>{D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16, D3DFMT_D15S1}), combo.depthStencilFormats) << i;
        EXPECT_EQ((std::vector<D3DMULTISAMPLE_TYPE>{0, 4}), combo.multiSampleTypes) << i;
    }
}

TEST_F(D3D9Backend, PresentParametersScoreDesktopMatchAlphaAndIntervals)
{
    // No device is made in this test, so the capabilities it relies on are set by hand.
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    caps.hasRenderToTexture = true;
    caps.videoMemoryMB = 256.0f;
    auto combo = [](D3DFORMAT adapter, D3DFORMAT backBuffer, bool windowed, DWORD intervals, std::vector<D3DFORMAT> depths,
                    std::vector<D3DMULTISAMPLE_TYPE> samples) {
        return D3D9FormatCombo{adapter, backBuffer, windowed, intervals, depths, samples};
    };
    const DWORD all = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO | D3DPRESENT_INTERVAL_IMMEDIATE;
    D3D9FormatComboList list;
    // The list is built by hand so that the choices compete. The first entry equals a 32-bit
    // desktop exactly, yet the second, with alpha, has to beat it. The third has neither an
    // immediate interval nor multisampling, and the fourth is the only full-screen one.
    list.combos = {combo(D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true, all, {D3DFMT_D24S8}, {0, 2}),
                   combo(D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, true, all, {D3DFMT_D24X8, D3DFMT_D16}, {0, 4, 8}),
                   combo(D3DFMT_R5G6B5, D3DFMT_R5G6B5, true, D3DPRESENT_INTERVAL_ONE, {D3DFMT_D16}, {0}),
                   combo(D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, false, D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO, {D3DFMT_D24S8}, {0, 2, 4})};
    struct Case
    {
        const char* name;
        D3DFORMAT desktop;
        bool windowed;
        int vsync, antiAliasing;
        D3DFORMAT backBuffer, depth;
        UINT interval;
        D3DMULTISAMPLE_TYPE samples;
    };
    // A request for 6 samples against {0, 4, 8} gives 4. With {0} alone, a request for 4 gives 0.
    // Vsync 0 gives the immediate interval only where the combo offers it, and the default one
    // otherwise. If no combo fits the desktop, the desktop format itself is used with D16, the
    // default interval and no multisampling.
    const Case cases[] = {
        {"the alpha variant of the desktop wins", D3DFMT_X8R8G8B8, true, 0, 0, D3DFMT_A8R8G8B8, D3DFMT_D24X8, D3DPRESENT_INTERVAL_IMMEDIATE, 0},
        {"vsync 2 in a window is 1", D3DFMT_X8R8G8B8, true, 2, 0, D3DFMT_A8R8G8B8, D3DFMT_D24X8, D3DPRESENT_INTERVAL_ONE, 0},
        {"the largest sample count not above the request", D3DFMT_X8R8G8B8, true, 1, 6, D3DFMT_A8R8G8B8, D3DFMT_D24X8, D3DPRESENT_INTERVAL_ONE, 4},
        {"a 16-bit desktop", D3DFMT_R5G6B5, true, 0, 4, D3DFMT_R5G6B5, D3DFMT_D16, D3DPRESENT_INTERVAL_DEFAULT, 0},
        {"no combo for the desktop", D3DFMT_X1R5G5B5, true, 1, 4, D3DFMT_X1R5G5B5, D3DFMT_D16, D3DPRESENT_INTERVAL_DEFAULT, 0},
        {"full screen keeps vsync 2", D3DFMT_X8R8G8B8, false, 2, 2, D3DFMT_A8R8G8B8, D3DFMT_D24S8, D3DPRESENT_INTERVAL_TWO, 2},
        {"full screen without immediate", D3DFMT_X8R8G8B8, false, 0, 0, D3DFMT_A8R8G8B8, D3DFMT_D24S8, D3DPRESENT_INTERVAL_DEFAULT, 0},
    };
    for (const Case& c : cases)
    {
        // Zeroed for each case, so a field the selection leaves alone cannot carry over a value
        // from the case before.
        D3DPRESENT_PARAMETERS pp{};
        list.SelectPresentParams(320, 240, c.desktop, c.windowed, c.vsync, c.antiAliasing, pp);
        EXPECT_EQ(c.backBuffer, pp.BackBufferFormat) << c.name;
        EXPECT_EQ(c.depth, pp.AutoDepthStencilFormat) << c.name;
        EXPECT_EQ(c.interval, pp.PresentationInterval) << c.name;
        EXPECT_EQ(c.samples, pp.MultiSampleType) << c.name;
    }
}

TEST_F(D3D9Backend, AWindowLargerThanTheRenderingSizeRendersOffscreenAndStretches)
{
    ASSERT_NE(Make(), nullptr);
    const D3DPRESENT_PARAMETERS created = GetD3D9StandInLog().lastParameters;
    EXPECT_EQ(640u, created.BackBufferWidth);
    // FPU_PRESERVE keeps Direct3D from lowering the calling thread's floating-point precision,
    // which would affect calculations elsewhere in the process.
    EXPECT_EQ(static_cast<DWORD>(D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE), GetD3D9StandInLog().lastBehaviorFlags);
    // Set after Make, because creating the device fills in the capability record and would
    // overwrite it.
    GetGraphicsCapabilities().videoMemoryMB = 256.0f;
    int values[4] = {};
    // An arbitrary non-null handle; no real window lies behind it.
    HWND window = reinterpret_cast<HWND>(static_cast<intptr_t>(0x9000));
    // The window is 800x600 and the rendering size 640x480. This mismatch is what brings in the
    // offscreen surface; the last number before the output array asks for 4 samples.
    ASSERT_TRUE(SwitchD3D9Resolution(window, 800, 600, 640, 480, 60, false, false, 1, 4, values));
    EXPECT_EQ(4, values[0]);
    EXPECT_EQ(4, values[1]);
    EXPECT_EQ(4, values[2]);
    EXPECT_EQ(0, values[3]) << "the swap chain itself has one sample";
    const D3D9State& state = GetD3D9State();
    EXPECT_TRUE(state.renderToOffscreen);
    EXPECT_EQ(800, state.windowColor->width);
    // Fatal, since the surface is dereferenced just below.
    ASSERT_NE(state.mainColor->surface, nullptr);
    D3DSURFACE_DESC desc{};
    state.mainColor->surface->GetDesc(&desc);
    EXPECT_EQ(640u, desc.Width);
    EXPECT_EQ(480u, desc.Height);
    EXPECT_EQ(4u, desc.MultiSampleType) << "anti-aliasing applies to the offscreen surface";
    ASSERT_NE(state.resolveColor->surface, nullptr);
    EXPECT_EQ(640, device->GetColorProxy()->width);
    // Each present resolves the offscreen surface, then stretches it over the window.
    const size_t mark = Mark();
    device->BeginFrame();
    // The clear colour is traced to the presented picture at the end: 0.25 * 255 = 63.75 becomes
    // 64, 0.5 * 255 = 127.5 becomes 128, and 1.0 becomes 255.
    device->Clear(kGfxClearAll, ColorRGBAf(0.25f, 0.5f, 1.0f, 1.0f), 1.0f, 0);
    device->EndFrame();
    device->PresentFrame();
    const std::vector<std::string> calls = CallsSince(mark);
    // The resolve keeps the size at 640x480 and uses point filtering (1). The second call scales
    // by 1.25 to 800x600 and uses linear filtering (2). The surface names come from the live
    // state, so the texts also fix which surfaces are read and written.
    const std::string resolve = "StretchRect " + D3D9StandInName(state.mainColor->surface) + " (0,0,640,480) -> " +
                                D3D9StandInName(state.resolveColor->surface) + " (0,0,640,480) filter=1";
    const std::string stretch = "StretchRect " + D3D9StandInName(state.resolveColor->surface) + " (0,0,640,480) -> " +
                                D3D9StandInName(state.windowColor->surface) + " (0,0,800,600) filter=2";
    ASSERT_GE(calls.size(), 3u);
    // Exactly one of each, counted from the mark, so calls made while creating or switching do not
    // take part.
    EXPECT_EQ(1, CountPrefix(calls, resolve)) << calls.size();
    EXPECT_EQ(1, CountPrefix(calls, stretch));
    const D3D9PresentedPicture& picture = GetD3D9LastPresentedPicture();
    // Checked first and fatally, so that the pixel bytes are read only when a picture was
    // presented.
    ASSERT_EQ(800, picture.width);
    EXPECT_EQ(64, picture.rgba[0]);
    EXPECT_EQ(128, picture.rgba[1]);
    EXPECT_EQ(255, picture.rgba[2]);
    EXPECT_EQ(0, GetD3D9StandInLog().errors.size()) << GetD3D9StandInLog().errors.front();
}

TEST_F(D3D9Backend, ThePerfHUDAdapterRunsOnTheReferenceDevice)
{
    D3D9AdapterProfile perf = MakeProfile();
    perf.description = "NVIDIA PerfHUD";
    // The special adapter stands second, so its index of 1 shows it was picked by its description
    // and not merely as the first adapter.
    Use({MakeProfile(), perf});
    ASSERT_NE(Make(), nullptr);
    EXPECT_EQ(1u, GetD3D9StandInLog().lastAdapter);
    // The device type follows from the adapter alone: Make is called here without asking for the
    // reference device.
    EXPECT_EQ(D3DDEVTYPE_REF, GetD3D9StandInLog().lastDeviceType);
}

TEST_F(D3D9Backend, AMissingReferenceRasterizerEndsWithREFRASTNotAvailable)
{
    // The runtime knows the reference type, but the rasterizer itself is not installed.
    Use({MakeProfile()}, false);
    int pipes[2];
    ASSERT_EQ(0, pipe(pipes));
    // Creation is expected to end the process, so it runs in a child. The parent then looks at the
    // child's output and exit status.
    const pid_t child = fork();
    if (child == 0)
    {
        // Descriptor 1 becomes the pipe's write end, so what the child prints to standard output
        // reaches the parent.
        dup2(pipes[1], 1);
        close(pipes[0]);
        CreateD3D9GfxDevice(true);
        // Reached only if creation returns. The status 0 then fails the parent's check for 1, and
        // _exit skips the exit handlers and buffered output inherited from the test process.
        _exit(0);
    }
    // The parent must close its own write end. While any write end is open, read would wait for
    // more data instead of reporting the end.
    close(pipes[1]);
    std::string printed;
    char buffer[512];
    // Reads to the end of the pipe before waiting for the child; a child with more output than the
    // pipe holds would block if the parent waited first. Both the end (0) and a read error (-1)
    // stop the loop.
    for (ssize_t n; (n = read(pipes[0], buffer, sizeof(buffer))) > 0;)
        printed.append(buffer, static_cast<size_t>(n));
    close(pipes[0]);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // The exit code has a meaning only for a normal exit, so a child ended by a signal stops the
    // test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status)) << printed;
    // The renderer line is expected even though creation fails, so the adapter is described before
    // the device is made.
    EXPECT_NE(printed.find("    Renderer: REF on Qorva In-Memory Direct3D 9\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("d3d: failed to create device [queried technique not available]\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Reference Rasterizer was requested but is not available.\nPlease make sure you have DirectX SDK installed."),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("REFRAST not available\n"), std::string::npos) << printed;
    // With the rasterizer there the same request makes a reference device.
    Use({MakeProfile()}, true);
    // This can run in the test process itself, as creation now succeeds and returns.
    ASSERT_NE(Make(true), nullptr);
    EXPECT_EQ(D3DDEVTYPE_REF, GetD3D9StandInLog().lastDeviceType);
    EXPECT_EQ(128.0f, GetGraphicsCapabilities().videoMemoryMB);
}

TEST_F(D3D9Backend, ACreatedDeviceAnnouncesItselfAndAResetSendsTheResetEvents)
{
    // Static, so that the lambda can reach it without a capture and still convert to a plain
    // function pointer. It outlives a run of the test, which is why it is cleared first.
    static std::vector<int> events;
    events.clear();
    GfxDeviceEventCallback record = [](QorvaGfxDeviceEventType type) { events.push_back(static_cast<int>(type)); };
    // Registered before Make, or the event sent on creation would be missed.
    RegisterDeviceEventCallback(record);
    ASSERT_NE(Make(), nullptr);
    int values[4] = {};
    // A change of resolution on the existing device is what causes the reset.
    ASSERT_TRUE(SwitchD3D9Resolution(nullptr, 320, 240, 320, 240, 0, false, false, 0, 0, values));
    Destroy();
    // Only after Destroy, so that the shutdown event is still recorded. Without it, devices of
    // later tests would go on calling this callback.
    UnregisterDeviceEventCallback(record);
    // Making the device sends 0, the resolution switch sends the pair 2 and 3, and destroying it
    // sends 1.
    EXPECT_EQ((std::vector<int>{0, 2, 3, 1}), events);
    EXPECT_EQ(nullptr, GetD3D9Device());
}

namespace
{
// One adapter variation: how the profile is changed, what the memory query answers, and what the
// log and the capability records must then contain.
struct CapsCase
{
    const char* name;
    // Edits a fresh profile before the device is made, so a case states only what differs from the
    // built-in adapter.
    std::function<void(D3D9AdapterProfile&)> change;
    uint64_t memoryMB;  // what the adapter memory query answers
    const char* block;  // the lines that must be in the log
    // Runs while the device made for the case still exists.
    std::function<void(const GraphicsCapabilities&, const D3D9Capabilities&)> check;
};

HRESULT gMemoryAnswer(HMONITOR, uint64_t* video, uint64_t* system, uint64_t* shared);
// The query is a plain function without a context argument, so each case passes its amount through
// this variable.
uint64_t gMemoryMB = 0;
// Answers in bytes: 512 MB is 512 << 20 = 536870912. System and shared memory are reported as
// zero, leaving dedicated memory as the only source of the figure.
HRESULT gMemoryAnswer(HMONITOR, uint64_t* video, uint64_t* system, uint64_t* shared)
{
    *video = gMemoryMB << 20;
    *system = 0;
    *shared = 0;
    return S_OK;
}
}  // namespace

TEST_F(D3D9Backend, CapabilitiesFollowTheProfileAndTheVendorWorkarounds)
{
    // Each block is searched for as one unbroken piece of the log, so blocks of several lines also
    // fix the order of the lines and that nothing is printed between them.
    const CapsCase cases[] = {
        {"the built-in adapter", [](D3D9AdapterProfile&) {}, 512,
         "Direct3D:\n    Version:  Direct3D 9.0c [qorvad3d9.dll 6.14.10.1]\n    Renderer: Qorva In-Memory Direct3D 9\n    Vendor:   REFERENCE\n"
         "    VRAM:     512 MB (via DXGI)\n"
         "    Caps:     Shader=30 DepthRT=1 NativeDepth=1 NativeShadow=1 DF16=0 INTZ=1 NULL=1 RESZ=0 SlowINTZ=0 ATOC=0\n",
         [](const GraphicsCapabilities& caps, const D3D9Capabilities& d3d9) {
             // The unchanged profile gives the baseline that the other cases depart from.
             EXPECT_EQ(4096, caps.maxTextureSize);
             EXPECT_EQ(4, caps.maxMRTs);
             EXPECT_EQ(8, caps.maxTexCoords);
             EXPECT_EQ(16, caps.maxTexUnits);
             EXPECT_EQ(134u, caps.vertexChannelMask);
             EXPECT_EQ(5, caps.copyTextureSupport);
             EXPECT_EQ(2, d3d9.maxVSyncInterval);
             EXPECT_TRUE(caps.hasS3TCCompression);
             EXPECT_TRUE(caps.hasSRGBReadWrite);
             EXPECT_TRUE(d3d9.hasVertexTextures);
             EXPECT_TRUE(caps.needsToSwizzleVertexColors);
             EXPECT_TRUE(caps.hasRenderToCubemap);
             EXPECT_TRUE(caps.hasMipMappedRenderTextures) << "render textures keep their mips";
             EXPECT_TRUE(caps.hasMipMappedCubeRenderTextures) << "cube render textures keep their mips";
             EXPECT_FALSE(caps.hasMipMapped3DRenderTextures);
             EXPECT_TRUE(caps.supportsRenderTextureFormat[3]) << "shadow maps";
             EXPECT_FALSE(caps.supportsRenderTextureFormat[9]);
             EXPECT_TRUE(caps.supportsTextureFormat[12]);
             EXPECT_FALSE(caps.supportsTextureFormat[14]);
             EXPECT_EQ(2, caps.npotTextureSupport);
             EXPECT_FALSE(d3d9.fullscreenAAWorkaround);
         }},
        {"INTZ without DF16", [](D3D9AdapterProfile& p) { p.driverFormats = {D3DFMT_INTZ}; }, 256, "DepthRT=1 NativeDepth=1 NativeShadow=1 DF16=0 INTZ=1 NULL=0",
         [](const GraphicsCapabilities&, const D3D9Capabilities& d3d9) {
             // Assigning the driver formats replaces the list, leaving INTZ alone. It is enough
             // for both native depth textures and stencil in them, while NULL drops from 1 to 0.
             EXPECT_TRUE(d3d9.hasNativeDepthTexture);
             EXPECT_TRUE(d3d9.hasStencilInDepthTexture);
             EXPECT_FALSE(d3d9.lacksINTZ);
         }},
        {"pre-GeForce 6 with driver 6.14.10.9147",
         [](D3D9AdapterProfile& p) {
             p.vendorId = 0x10DE;
             // Pixel shader 2.0 together with this vendor id is what marks the adapter as the
             // older generation and brings on the workarounds.
             p.caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
             // The low half of the driver version packs two numbers: 0x000A is 10 and 0x23BB is
             // 9147.
             p.driverVersionLow = 0x000A23BB;
         },
         256,
         "D3D: disabling render to cubemap on pre-GeForce6\nD3D: disabling shadows on pre-GeForce6\nD3D: disabling fullscreen AA (buggy pre-GeForce6 driver)\n"
         "    Caps:     Shader=20 DepthRT=0 NativeDepth=0 NativeShadow=0",
         [](const GraphicsCapabilities& caps, const D3D9Capabilities& d3d9) {
             EXPECT_FALSE(caps.hasRenderToCubemap);
             EXPECT_FALSE(caps.hasNativeShadowMap);
             EXPECT_FALSE(d3d9.hasShadows);
             EXPECT_TRUE(d3d9.fullscreenAAWorkaround);
             EXPECT_EQ(std::string("NVIDIA"), caps.vendorString);
         }},
        {"pre-GeForce 6 with driver 6.14.10.9148",
         [](D3D9AdapterProfile& p) {
             p.vendorId = 0x10DE;
             p.caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
             // 0x23BC is 9148, one above the case before, so the two cases pin the boundary of the
             // anti-aliasing workaround.
             p.driverVersionLow = 0x000A23BC;
         },
         256, "D3D: disabling shadows on pre-GeForce6\n    Caps:",
         [](const GraphicsCapabilities& caps, const D3D9Capabilities& d3d9) {
             // Render to cubemap stays off on both driver versions; only the anti-aliasing
             // workaround depends on the driver. In the expected log, the shadow line is followed
             // directly by the capabilities.
             EXPECT_FALSE(caps.hasRenderToCubemap);
             EXPECT_FALSE(d3d9.fullscreenAAWorkaround);
         }},
        {"no cube map mips", [](D3D9AdapterProfile& p) { p.caps.TextureCaps &= ~DWORD(D3DPTEXTURECAPS_MIPCUBEMAP); }, 256, "    Caps:",
         [](const GraphicsCapabilities& caps, const D3D9Capabilities&) {
             // Taking away cube map mips must leave the mips of 2D render textures alone.
             EXPECT_TRUE(caps.hasMipMappedRenderTextures);
             EXPECT_FALSE(caps.hasMipMappedCubeRenderTextures);
         }},
        {"no mips at all", [](D3D9AdapterProfile& p) { p.caps.TextureCaps &= ~DWORD(D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP); }, 256, "    Caps:",
         [](const GraphicsCapabilities& caps, const D3D9Capabilities&) {
             // Both flags are removed here, so neither kind of render texture may keep its mips.
             EXPECT_FALSE(caps.hasMipMappedRenderTextures);
             EXPECT_FALSE(caps.hasMipMappedCubeRenderTextures);
         }},
        {"16 MB of video memory", [](D3D9AdapterProfile&) {}, 16, "    VRAM:     16 MB (via DXGI)\n",
         [](const GraphicsCapabilities& caps, const D3D9Capabilities&) { EXPECT_EQ(32.0f, caps.videoMemoryMB); }},
        {"an unknown vendor", [](D3D9AdapterProfile& p) { p.vendorId = 0x1234; }, 256, "    Vendor:   Unknown (ID=1234)\n",
         [](const GraphicsCapabilities& caps, const D3D9Capabilities&) { EXPECT_EQ(0x1234, caps.vendorID); }},
        {"an ATI adapter with RESZ",
         [](D3D9AdapterProfile& p) {
             p.vendorId = 0x1002;
             // The list is replaced here too, and NULL is not in it, hence NULL=0 in the expected
             // line beside the four formats that are present.
             p.driverFormats = {D3DFMT_INTZ, D3DFMT_RESZ, D3DFMT_DF16, D3DFMT_ATOC};
         },
         256, "DF16=1 INTZ=1 NULL=0 RESZ=1 SlowINTZ=1 ATOC=1\n",
         [](const GraphicsCapabilities&, const D3D9Capabilities& d3d9) { EXPECT_TRUE(d3d9.isATI); }},
        {"power-of-two textures only", [](D3D9AdapterProfile& p) { p.caps.TextureCaps |= D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL; },
         256, "Direct3D:\n", [](const GraphicsCapabilities& caps, const D3D9Capabilities&) { EXPECT_EQ(1, caps.npotTextureSupport); }},
    };
    // Installed before the first device is made, as the memory amount is asked for during
    // creation.
    SetAdapterMemoryQuery(gMemoryAnswer);
    for (const CapsCase& c : cases)
    {
        D3D9AdapterProfile profile = MakeProfile();
        // The order matters: change the profile, install it, set the memory answer, and only then
        // make the device, which reads all of them.
        c.change(profile);
        Use({profile});
        gMemoryMB = c.memoryMB;
        // Capturing starts before Make because the capability lines are printed during creation.
        OutputCapture console;
        ASSERT_NE(Make(), nullptr) << c.name;
        const std::string printed = console.Stop();
        EXPECT_NE(printed.find(c.block), std::string::npos) << c.name << "\n" << printed;
        c.check(GetGraphicsCapabilities(), GetD3D9Capabilities());
        // Here the log keeps the reported 16 MB while the record is raised to 32. The warning is
        // looked for separately, since the case's block covers only the VRAM line.
        if (std::string(c.name) == "16 MB of video memory")
        {
            EXPECT_NE(printed.find("D3D: VRAM amount suspiciously low (less than 32MB)\n"), std::string::npos);
        }
        // The next case needs a newly created device, as capabilities and log lines come from
        // creation.
        Destroy();
    }
    // Removes the query again, so that tests running later do not get this test's memory amounts.
    SetAdapterMemoryQuery(nullptr);
}

TEST_F(D3D9Backend, FormatHelpersAndErrorTexts)
{
    struct Bits
    {
        // Expected bits per pixel, alpha bits and stencil bits of a format.
        D3DFORMAT format;
        int bits, alpha, stencil;
    };
    // Compressed formats count bits per pixel, not per block: a DXT1 block of 8 bytes covers 16
    // pixels, which gives 4, and DXT5 with 16 bytes gives 8. DXT5 reports no alpha bits, as its
    // alpha is not a per-pixel channel of fixed width. The NULL format counts as 0 bits.
    const Bits table[] = {{D3DFMT_DXT1, 4, 0, 0},  {D3DFMT_DXT5, 8, 0, 0},   {D3DFMT_R5G6B5, 16, 0, 0},     {D3DFMT_A1R5G5B5, 16, 1, 0},
                          {D3DFMT_D15S1, 16, 0, 1}, {D3DFMT_DF16, 16, 0, 0}, {D3DFMT_A8R8G8B8, 32, 8, 0},   {D3DFMT_INTZ, 32, 0, 8},
                          {D3DFMT_D24X4S4, 32, 0, 4}, {D3DFMT_A2R10G10B10, 32, 2, 0}, {D3DFMT_G32R32F, 64, 0, 0}, {D3DFMT_A32B32G32R32F, 128, 0, 0},
                          {D3DFMT_NULL, 0, 0, 0}};
    for (const Bits& b : table)
    {
        EXPECT_EQ(b.bits, GetD3D9FormatBits(b.format)) << b.format;
        EXPECT_EQ(b.alpha, GetD3D9FormatAlphaBits(b.format)) << b.format;
        EXPECT_EQ(b.stencil, GetD3D9DepthStencilBits(b.format)) << b.format;
    }
    OutputCapture console;
    // L16 is 81, so this is 581, or 0x245, a number no format has. The message prints it in
    // hexadecimal, and the size falls back to 32 bits.
    EXPECT_EQ(32, GetD3D9FormatBits(D3DFMT_L16 + 500));
    // Direct3D 9 knows at most 16 samples, so 17 is reported as unknown and becomes 0, no
    // multisampling.
    EXPECT_EQ(0u, GetD3D9MultisampleType(17));
    const std::string printed = console.Stop();
    EXPECT_NE(printed.find("Unknown D3D format 245"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Unknown sample count"), std::string::npos);
    EXPECT_EQ(8u, GetD3D9MultisampleType(8));
    // One sample is the same as no multisampling, so it maps to 0 and not to the enumeration's
    // value 1.
    EXPECT_EQ(0u, GetD3D9MultisampleType(1));
    EXPECT_STREQ("device lost", GetD3D9ErrorString(D3DERR_DEVICELOST));
    // A success code with extra information has a text of its own as well, not just the failures.
    EXPECT_STREQ("no mipmap autogen", GetD3D9ErrorString(D3DOK_NOAUTOGEN));
    // Codes without a text are printed in hexadecimal, so the number can still be looked up.
    EXPECT_STREQ("unknown error, code 0x12345", GetD3D9ErrorString(0x12345));
}
