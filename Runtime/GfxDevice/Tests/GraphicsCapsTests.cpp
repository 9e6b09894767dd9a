// The capability record's start values, the deferred-path flags derived once the device has filled
// it, the check of the GPU against its graphics API's minimum and the emptying of the device texts.

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/PlayerGraphics.h"

#include <gtest/gtest.h>

#include <string>

// These values hold until a device writes its own, so code that runs earlier sees a modest but
// usable GPU. The two deferred flags start off because they are derived later from the other
// fields.
TEST(GraphicsCaps, StartValuesBeforeAnyDevice)
{
    const GraphicsCapabilities caps;
    EXPECT_EQ(caps.shaderCaps, 20);
    EXPECT_FLOAT_EQ(caps.videoMemoryMB, 16.0f);
    EXPECT_EQ(caps.maxTextureSize, 256);
    EXPECT_EQ(caps.maxMRTs, 1);
    // The comparison gives the expected value itself: formats 0 to 21 start as supported and all
    // later ones as unsupported.
    for (int format = 0; format < kTextureFormatCount; ++format)
        EXPECT_EQ(caps.supportsTextureFormat[format], format <= 21) << format;
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
        EXPECT_EQ(caps.supportsRenderTextureFormat[format], format == 7 || format == 9) << format;
    EXPECT_TRUE(caps.hasRenderToTexture);
    EXPECT_TRUE(caps.hasRenderToCubemap);
    EXPECT_TRUE(caps.hasStencil);
    EXPECT_TRUE(caps.hasTwoSidedStencil);
    EXPECT_FALSE(caps.hasRenderTargetStencil);
    EXPECT_FALSE(caps.hasComputeShaders);
    EXPECT_FALSE(caps.hasPrePassRenderLoop);
    EXPECT_FALSE(caps.hasDeferredShading);
    EXPECT_EQ(caps.rendererString, nullptr);
    EXPECT_EQ(caps.legacyGLVersion, 0);
    EXPECT_EQ(caps.d3d9PixelShaderVersion, 0);
    EXPECT_EQ(caps.driverGLMajor, 0);
}

namespace
{
// A record that meets every condition of both deferred paths. Each test gets its own copy and
// spoils one thing in it, so a flag that turns off can be traced to that change.
GraphicsCapabilities DeferredCapableDevice()
{
    GraphicsCapabilities caps;
    caps.shaderCaps = 30;
    caps.hasRenderToTexture = true;
    caps.supportsRenderTextureFormat[kRTFormatDepth] = true;
    caps.hasRenderTargetStencil = true;
    caps.hasTwoSidedStencil = true;
    caps.maxMRTs = 4;
    return caps;
}
}  // namespace

// The limit is inclusive: 449 MB fails and 450 passes. A size of 0 passes as well instead of
// counting as too little. Three render targets turn off deferred shading alone, as the pre-pass
// path does not need the fourth.
TEST(GraphicsCaps, DeferredPathsNeedTheFeaturesAndAtLeast450MegabytesOfMemory)
{
    struct Case
    {
        int memoryMB;
        int renderTargets;
        bool prePass;
        bool deferred;
    };
    const Case cases[] = {
        {449, 4, false, false}, {450, 4, true, true}, {0, 4, true, true}, {8192, 3, true, false},
    };
    for (const Case& c : cases)
    {
        GraphicsCapabilities caps = DeferredCapableDevice();
        caps.maxMRTs = c.renderTargets;
        caps.DeriveDeferredPathSupport(c.memoryMB);
        EXPECT_EQ(caps.hasPrePassRenderLoop, c.prePass) << c.memoryMB << " MB, " << c.renderTargets << " targets";
        EXPECT_EQ(caps.hasDeferredShading, c.deferred) << c.memoryMB << " MB, " << c.renderTargets << " targets";
    }
    // Each missing feature turns both paths off.
    for (int missing = 0; missing < 5; ++missing)
    {
        // A fresh record on every pass, so that exactly one feature is missing at a time.
        GraphicsCapabilities caps = DeferredCapableDevice();
        switch (missing)
        {
            case 0: caps.shaderCaps = 25; break;
            case 1: caps.hasRenderToTexture = false; break;
            case 2: caps.supportsRenderTextureFormat[kRTFormatDepth] = false; break;
            case 3: caps.hasRenderTargetStencil = false; break;
            default: caps.hasTwoSidedStencil = false; break;
        }
        // Memory size 0 passes the memory check, which leaves the missing feature as the only
        // possible reason for a refusal.
        caps.DeriveDeferredPathSupport(0);
        EXPECT_FALSE(caps.hasPrePassRenderLoop) << missing;
        EXPECT_FALSE(caps.hasDeferredShading) << missing;
    }
}

namespace
{
// The callback is a plain function without any context argument, so its calls are counted in a
// global, which the test sets to 0 before use.
int gFinalCapsCalls = 0;
void CountFinalCaps() { ++gFinalCapsCalls; }
}  // namespace

TEST(GraphicsCaps, FinishInitializationRunsTheFinalCapabilityCallbacks)
{
    // The registration is global and outlives the test unless undone. The checks are therefore
    // EXPECTs, which carry on after a failure and always reach the Unregister call at the end.
    GlobalCallbacks::Get().gfxCapsChangedCallbacks.Register(CountFinalCaps);
    gFinalCapsCalls = 0;
    GraphicsCapabilities caps = DeferredCapableDevice();
    caps.FinishInitialization();
    EXPECT_EQ(gFinalCapsCalls, 1);
    // The flag starts off, so finding it set shows that FinishInitialization derives the deferred
    // paths itself. It takes no memory size, so the result depends on the machine the test runs
    // on.
    EXPECT_TRUE(caps.hasPrePassRenderLoop) << "this machine has well over 450 MB";
    GlobalCallbacks::Get().gfxCapsChangedCallbacks.Unregister(CountFinalCaps);
}

TEST(GraphicsCaps, UnsupportedGPUMessageByRendererAndVersion)
{
    struct Case
    {
        int renderer;
        int legacyGL;
        int vs;
        int ps;
        int glLevel;
        int major;
        int minor;
        const char* text;
    };
    // An empty text means the GPU is good enough. Versions are packed differently per renderer:
    // legacy GL 19 reads as 1.9, shader model 0x0104 as 1.4, and the later GL rows give major and
    // minor separately. For renderer 11 the GL level picks the requirement, 3.0 at level 2 and 3.1
    // at levels 3 and 4, so version 3.0 passes the first and fails the others.
    const Case cases[] = {
        {0, 19, 0, 0, 0, 0, 0, "OpenGL 2.0 is required. Your GPU (Test GPU) or OpenGL drivers only supports OpenGL 1.9"},
        {0, 20, 0, 0, 0, 0, 0, ""},
        {1, 0, 0, 0x0300, 0, 0, 0, ""},
        {1, 0, 0x0101, 0x0300, 0, 0, 0,
         "DirectX9 GPU (Shader Model 2.0) is required.\r\nYour GPU (Test GPU)\r\nonly supports Shader Model 3.0"},
        {1, 0, 0, 0x0104, 0, 0, 0,
         "DirectX9 GPU (Shader Model 2.0) is required.\r\nYour GPU (Test GPU)\r\nonly supports Shader Model 1.4"},
        {8, 0, 0, 0, 1, 1, 1,
         "OpenGL ES 2.0 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 1.1"},
        {8, 0, 0, 0, 1, 2, 0, ""},
        {11, 0, 0, 0, 2, 0, 0, "Your GPU (Test GPU) or driver doesn't support OpenGL ES 3"},
        {11, 0, 0, 0, 2, 2, 1,
         "OpenGL ES 3.0 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 2.1"},
        {11, 0, 0, 0, 2, 3, 0, ""},
        {11, 0, 0, 0, 3, 3, 0,
         "OpenGL ES 3.1 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 3.0"},
        {11, 0, 0, 0, 4, 3, 0,
         "OpenGL ES 3.1 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 3.0"},
        {11, 0, 0, 0, 3, 3, 1, ""},
        {8, 0, 0, 0, 6, 0, 0, ""},  // other GL levels pass
        {17, 0, 0, 0, 6, 3, 1,
         "OpenGL 3.2 is required. Your GPU (Test GPU) or OpenGL drivers only supports OpenGL 3.1"},
        {17, 0, 0, 0, 6, 3, 2, ""},
        {2, 0, 0, 0, 0, 0, 0, ""},
        {18, 0, 0, 0, 0, 0, 0, ""},
        {4, 0, 0, 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases)
    {
        GraphicsCapabilities caps;
        GraphicsCapabilities::SetString(caps.rendererString, "Test GPU");
        caps.legacyGLVersion = c.legacyGL;
        caps.d3d9VertexShaderVersion = static_cast<uint16_t>(c.vs);
        caps.d3d9PixelShaderVersion = static_cast<uint16_t>(c.ps);
        caps.glLevel = c.glLevel;
        caps.driverGLMajor = c.major;
        caps.driverGLMinor = c.minor;
        EXPECT_EQ(std::string(caps.GetUnsupportedGPUMessageFor(c.renderer).c_str()), c.text)
            << "renderer " << c.renderer << " level " << c.glLevel << " " << c.major << "." << c.minor;
        // Releases the name set above before this row's record goes out of scope.
        caps.ClearDeviceStrings();
    }
}

namespace
{
bool HasDevice() { return true; }
int OpenGLCore() { return 17; }
}  // namespace

TEST(GraphicsCaps, UnsupportedGPUMessageAsksTheRunningDevice)
{
    // The interface is shared by the whole process, so the previous one is kept and put back
    // before the last check.
    const PlayerGfxDeviceInterface saved = GetPlayerGfxDeviceInterface();
    PlayerGfxDeviceInterface device;
    device.hasGfxDevice = HasDevice;
    device.getRenderer = OpenGLCore;
    SetPlayerGfxDeviceInterface(device);
    GraphicsCapabilities caps;
    caps.driverGLMajor = 3;
    caps.driverGLMinor = 0;
    // The renderer text was never set. A null text prints as nothing, which leaves the empty
    // brackets in the message.
    EXPECT_EQ(std::string(caps.GetUnsupportedGPUMessage().c_str()),
              "OpenGL 3.2 is required. Your GPU () or OpenGL drivers only supports OpenGL 3.0");
    SetPlayerGfxDeviceInterface(saved);
    // The record still says 3.0, so the empty message comes from the missing device and not from a
    // version that passes.
    EXPECT_EQ(std::string(caps.GetUnsupportedGPUMessage().c_str()), "") << "no device: nothing to check";
}

TEST(GraphicsCaps, ClearDeviceStringsEmptiesTheFiveTexts)
{
    GraphicsCapabilities caps;
    // Holds the addresses of the fields, not their values, so that SetString and the null checks
    // work on the record itself.
    const char** fields[] = {&caps.rendererString, &caps.vendorString, &caps.fixedVersionString,
                             &caps.driverVersionString, &caps.driverLibraryString};
    for (const char** field : fields)
        GraphicsCapabilities::SetString(*field, "text");
    EXPECT_STREQ(caps.vendorString, "text");
    // Each pointer must become null as well as being freed; that is what makes the second call
    // below harmless.
    caps.ClearDeviceStrings();
    for (const char** field : fields)
        EXPECT_EQ(*field, nullptr);
    caps.ClearDeviceStrings();  // again: nothing left to free
}
