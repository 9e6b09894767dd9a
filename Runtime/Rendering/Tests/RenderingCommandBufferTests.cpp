// The command stream of RenderingCommandBuffer: growth past the first block, clearing that keeps the
// capacity, copies, and the global-state-only walk that applies the global values (and nothing
// when only arrays were recorded); a run on the recording device gives back the target it found and
// the shadow maps' sampling it changed; a camera prepares and runs the buffers of its events.
#include "Rendering/RenderingCommandBuffer.h"
#include "RecordingGfxDevice.h"
#include "RenderingTestSupport.h"
#include "CullingTestSupport.h"

#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Rendering/CullResults.h"
#include "Rendering/CommandBufferEventLists.h"
#include "Textures/RenderTexture.h"

#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
struct CommandBufferRef
{
    CommandBufferRef() : buffer(QORVA_NEW(RenderingCommandBuffer, kMemRenderer)()) {}
    ~CommandBufferRef() { buffer->Release(); }
    RenderingCommandBuffer* buffer;
};

const float* CommandTestFloats(const ShaderPassContext& context, const char* name, int* count)
{
    return context.properties.FindValues(kShaderPropFloat, GetFastPropertyNameIndex(name), count);
}
}  // namespace

TEST(RenderingCommandBuffer, StreamGrowsKeepsItsRecordsAndClearsToEmpty)
{
    CommandBufferRef ref;
    RenderingCommandBuffer& buffer = *ref.buffer;
    EXPECT_EQ(buffer.GetName(), "Unnamed command buffer");
    EXPECT_EQ(buffer.GetSizeInBytes(), 0u);
    EXPECT_EQ(buffer.GetCapacity(), 256u);
    buffer.AddSetGlobalFloat(3, 1.5f);
    EXPECT_EQ(buffer.GetSizeInBytes(), 12u) << "the code and an 8-byte record";
    for (int i = 0; i < 30; ++i)
        buffer.AddSetGlobalFloat(4 + i, float(i));
    EXPECT_EQ(buffer.GetSizeInBytes(), 31u * 12u);
    EXPECT_GT(buffer.GetCapacity(), 256u);
    // Every record is where a reader finds it, the first one too after the growth.
    for (int i = 0; i < 31; ++i)
    {
        int32_t code = 0, name = 0;
        std::memcpy(&code, buffer.GetStreamData() + i * 12, 4);
        std::memcpy(&name, buffer.GetStreamData() + i * 12 + 4, 4);
        EXPECT_EQ(code, kRenderCommandSetGlobalFloat);
        EXPECT_EQ(name, 3 + i);
    }
    const size_t capacity = buffer.GetCapacity();
    buffer.AddDrawRenderer(nullptr, nullptr, 0, -1);
    EXPECT_EQ(buffer.GetDrawNodeCount(), 1);
    buffer.ClearCommands();
    EXPECT_EQ(buffer.GetSizeInBytes(), 0u);
    EXPECT_EQ(buffer.GetCapacity(), capacity);
    EXPECT_EQ(buffer.GetDrawNodeCount(), 0);
    EXPECT_FALSE(buffer.HasGlobalState());
}

TEST(RenderingCommandBuffer, GlobalStateOnlyWalkAppliesValuesOnlyWhenAGlobalSetterWasRecorded)
{
    CommandBufferRef arraysOnly;
    const int arrayName = GetFastPropertyNameIndex("_CommandArrayOnly");
    const float values[3] = {1.0f, 2.0f, 3.0f};
    arraysOnly.buffer->AddSetGlobalFloatArray(arrayName, values, 3);
    EXPECT_FALSE(arraysOnly.buffer->HasGlobalState());
    ShaderPassContext context;
    arraysOnly.buffer->ExecuteGlobalStateOnly(context);
    int count = 0;
    EXPECT_EQ(context.properties.FindValues(kShaderPropFloat, arrayName, &count), nullptr);

    CommandBufferRef mixed;
    mixed.buffer->AddSetGlobalFloatArray(arrayName, values, 3);
    mixed.buffer->AddClearRenderTarget(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    mixed.buffer->AddSetGlobalFloat(GetFastPropertyNameIndex("_CommandSingle"), 2.5f);
    EXPECT_TRUE(mixed.buffer->HasGlobalState());
    mixed.buffer->ExecuteGlobalStateOnly(context);
    const float* single = CommandTestFloats(context, "_CommandSingle", &count);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(*single, 2.5f);
    const float* array = CommandTestFloats(context, "_CommandArrayOnly", &count);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(array[2], 3.0f);

    // A copy holds the same stream, counts and flag, with a reference of its own.
    RenderingCommandBuffer* copy = mixed.buffer->CopyFrom();
    ASSERT_EQ(copy->GetSizeInBytes(), mixed.buffer->GetSizeInBytes());
    EXPECT_EQ(std::memcmp(copy->GetStreamData(), mixed.buffer->GetStreamData(), copy->GetSizeInBytes()), 0);
    EXPECT_TRUE(copy->HasGlobalState());
    EXPECT_EQ(copy->GetRefCount(), 1);
    copy->Release();
}

namespace
{
// The recording device, keeping the targets it was given as a device does.
class TargetKeepingDevice : public RecordingGfxDevice
{
public:
    // Render textures of any size are made here (a test creates its shadow map on this device).
    bool IsRenderTextureSizeSupported(int, int) override { return true; }
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override
    {
        RecordingGfxDevice::SetRenderTargets(setup);
        m_Setup = setup;
    }
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override
    {
        RenderSurfaceHandle handle;
        handle.object = index >= 0 && index < m_Setup.colorCount ? m_Setup.color[index] : nullptr;
        return handle;
    }
    RenderSurfaceHandle GetActiveRenderDepthSurface() override
    {
        RenderSurfaceHandle handle;
        handle.object = m_Setup.depth;
        return handle;
    }
    int GetActiveRenderTargetCount() override { return m_Setup.colorCount; }
    // The colour surface each clear ran on, and the (filter, shadow sampling) each texture was given.
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        RecordingGfxDevice::Clear(flags, color, depth, stencil);
        clearedOn.push_back(m_Setup.colorCount > 0 ? m_Setup.color[0] : nullptr);
        clearedGreen.push_back(color.g);
    }
    void SetTextureParams(TextureID texture, TextureDimension dim, int filter, int wrapU, int wrapV, int anisoLevel, bool hasMipMap,
                          float mipBias, TextureColorSpace colorSpace, int shadowSamplingMode) override
    {
        RecordingGfxDevice::SetTextureParams(texture, dim, filter, wrapU, wrapV, anisoLevel, hasMipMap, mipBias, colorSpace,
                                             shadowSamplingMode);
        (void)texture;
        textureParams.push_back({filter, shadowSamplingMode});
    }
    std::vector<RenderSurfaceBase*> clearedOn;
    std::vector<float> clearedGreen;
    std::vector<std::pair<int, int>> textureParams;
    RenderSurfaceHandle GetBackBufferColorSurface() override
    {
        RenderSurfaceHandle handle;
        handle.object = &m_BackColor;
        return handle;
    }
    RenderSurfaceHandle GetBackBufferDepthSurface() override
    {
        RenderSurfaceHandle handle;
        handle.object = &m_BackDepth;
        return handle;
    }

private:
    GfxRenderTargetSetup m_Setup = {};
    static RenderSurfaceBase BackBufferSurface()
    {
        RenderSurfaceBase surface = {};
        surface.backBuffer = true;
        return surface;
    }
    RenderSurfaceBase m_BackColor = BackBufferSurface();
    RenderSurfaceBase m_BackDepth = BackBufferSurface();
};

// The device for one test, rendering into textures.
struct CommandDeviceScope
{
    TargetKeepingDevice device;
    GraphicsCapabilities savedCaps = GetGraphicsCapabilities();
    CommandDeviceScope()
    {
        GetGraphicsCapabilities().hasRenderToTexture = true;
        SetGfxDeviceForCurrentThread(&device);
    }
    ~CommandDeviceScope()
    {
        SetGfxDeviceForCurrentThread(nullptr);
        GetGraphicsCapabilities() = savedCaps;
    }
};

CommandTargetRef TargetOf(RenderTexture& texture)
{
    CommandTargetRef ref;
    ref.kind = 0;
    ref.instanceID = texture.GetInstanceID();
    return ref;
}
}  // namespace

// A run that binds another target clears that target and, at its end, gives back the target it
// found: a render texture, or the back buffer. A run that binds nothing leaves the target alone.
TEST(RenderingCommandBuffer, ARunGivesBackTheTargetItFound)
{
    RenderTexture& found = NewRenderTexture(16, 8);
    RenderTexture& other = NewRenderTexture(8, 8);
    CommandDeviceScope scope;
    RenderNodeQueue queue(kMemTempAlloc);
    for (RenderTexture* start : {&found, static_cast<RenderTexture*>(nullptr)})
    {
        RenderTexture::SetActive(start);
        const RenderSurfaceHandle startColor = scope.device.GetActiveRenderColorSurface(0);
        CommandBufferRef ref;
        ref.buffer->AddSetRenderTarget(TargetOf(other), 0, -1, 0);
        ref.buffer->AddClearRenderTarget(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        scope.device.ClearCalls();
        ShaderPassContext context;
        ref.buffer->Prepare(context, queue);
        ref.buffer->Execute(context, queue);
        // The clear ran on the other target.
        ASSERT_EQ(scope.device.clearedOn.size(), 1u) << (start ? "texture" : "back buffer");
        EXPECT_EQ(scope.device.clearedOn[0], other.GetColorSurfaceHandle().object);
        scope.device.clearedOn.clear();
        EXPECT_EQ(RenderTexture::GetActive(), start);
        EXPECT_EQ(scope.device.GetActiveRenderColorSurface(0).object, startColor.object) << (start ? "texture" : "back buffer");
        EXPECT_NE(startColor.object, other.GetColorSurfaceHandle().object);
    }
    // Only a clear: the target it found stays bound, without a rebinding.
    RenderTexture::SetActive(&found);
    CommandBufferRef clearOnly;
    clearOnly.buffer->AddClearRenderTarget(2, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    ShaderPassContext context;
    scope.device.ClearCalls();
    clearOnly.buffer->Execute(context, queue);
    EXPECT_EQ(scope.device.clearedOn, (std::vector<RenderSurfaceBase*>{found.GetColorSurfaceHandle().object}));
    EXPECT_TRUE(scope.device.CallsOf(kGfxOp_SetRenderTargets).empty());
    EXPECT_EQ(RenderTexture::GetActive(), &found);
    RenderTexture::SetActive(nullptr);
    DestroySingleObject(&other);
    DestroySingleObject(&found);
}

// SetShadowSamplingMode lasts for the run: a shadow map's sampling mode and filter come back
// afterwards (mode 1 also turned the filter to point); a target that is not a shadow map is left
// as it is.
TEST(RenderingCommandBuffer, ShadowSamplingModeLastsForTheRun)
{
    // The textures are made on the recording device: a render texture's settings reach the device
    // only once it is created there.
    CommandDeviceScope scope;  // (its end puts the capabilities back)
    GetGraphicsCapabilities().hasDepthRenderTextures = true;
    GetGraphicsCapabilities().maxRenderTextureSize = 4096;
    GetGraphicsCapabilities().supportsRenderTextureFormat[3] = true;
    RenderTexture& shadowMap = NewRenderTexture(16, 16);
    RenderTexture& plain = NewRenderTexture(16, 16);
    shadowMap.Release();
    shadowMap.SetColorFormat(static_cast<RenderTextureFormat>(3));
    ASSERT_TRUE(shadowMap.Create());
    shadowMap.SetFilterMode(1);
    plain.SetFilterMode(2);
    RenderNodeQueue queue(kMemTempAlloc);
    const ShadowSamplingMode plainBefore = plain.GetShadowSamplingMode();
    for (int mode : {1, 2})
    {
        CommandBufferRef ref;
        ref.buffer->AddSetShadowSamplingMode(TargetOf(shadowMap), mode);
        ref.buffer->AddSetShadowSamplingMode(TargetOf(plain), mode);
        ShaderPassContext context;
        scope.device.textureParams.clear();
        ref.buffer->Execute(context, queue);
        // During the run the shadow map sampled in the mode (mode 1 with point filtering); then
        // back to mode 0 and its own filter. (Only the shadow map is given settings: a texture of
        // another format keeps its sampling.)
        const std::vector<std::pair<int, int>>& given = scope.device.textureParams;
        ASSERT_GE(given.size(), 2u) << mode;
        EXPECT_NE(std::find(given.begin(), given.end(), std::make_pair(mode == 1 ? 0 : 1, mode)), given.end()) << mode;
        EXPECT_EQ(given.back(), std::make_pair(1, 0)) << mode;
        EXPECT_EQ(shadowMap.GetShadowSamplingMode(), static_cast<ShadowSamplingMode>(0)) << mode;
        EXPECT_EQ(shadowMap.GetFilterMode(), 1) << mode;
        EXPECT_EQ(plain.GetShadowSamplingMode(), plainBefore) << mode;
        EXPECT_EQ(plain.GetFilterMode(), 2) << mode;
    }
    DestroySingleObject(&plain);
    DestroySingleObject(&shadowMap);
}

// A camera prepares and runs the buffers of its events at those events: after the forward loop's own
// clear of the camera's target (green 0), the buffer of the event before the opaque pass finds the
// temporary its preparation took (no warning), clears another texture (green 0.5) and sets a global
// value; the one after everything clears last (green 1), on the camera's target again (the first
// buffer gave it back); a buffer taken off its event runs no more.
TEST(RenderingCommandBuffer, ACameraPreparesAndRunsTheBuffersOfItsEvents)
{
    RenderTexture& other = NewRenderTexture(8, 8);
    CommandDeviceScope scope;
    RendererSceneScope rendererScene;
    Camera& camera = NewCamera("Event Camera");
    camera.SetClearFlags(Camera::kSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    const int temporary = GetFastPropertyNameIndex("_EventTemporary");
    const int value = GetFastPropertyNameIndex("_EventValue");
    CommandBufferRef before, after;
    CommandTargetRef temporaryRef;
    temporaryRef.kind = 16;
    temporaryRef.nameID = temporary;
    before.buffer->AddGetTempRT(temporary, 8, 8, 0, 0, 0, 0, 1);
    before.buffer->AddSetRenderTarget(temporaryRef, 0, -1, 0);
    before.buffer->AddSetRenderTarget(TargetOf(other), 0, -1, 0);
    before.buffer->AddClearRenderTarget(1, ColorRGBAf(0, 0.5f, 0, 1), 1.0f, 0);
    before.buffer->AddSetGlobalFloat(value, 3.5f);
    after.buffer->AddClearRenderTarget(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    camera.AddCommandBuffer(kRenderCameraEventBeforeForwardOpaque, before.buffer);
    camera.AddCommandBuffer(kRenderCameraEventAfterEverything, after.buffer);

    RenderingLogCapture log;
    auto render = [&] {
        scope.device.clearedOn.clear();
        scope.device.clearedGreen.clear();
        CullResults results;
        camera.Cull(results, false);
        camera.Render(results, GetGlobalPassContextPtr(), Camera::kRenderFlagSetRenderTarget);
    };
    render();
    ASSERT_EQ(scope.device.clearedGreen, (std::vector<float>{0.0f, 0.5f, 1.0f}));
    EXPECT_EQ(scope.device.clearedOn[1], other.GetColorSurfaceHandle().object);
    EXPECT_NE(scope.device.clearedOn[0], other.GetColorSurfaceHandle().object);
    EXPECT_EQ(scope.device.clearedOn[2], scope.device.clearedOn[0]);
    EXPECT_EQ(log.Count("CommandBuffer: temporary render texture _EventTemporary not found"), 0);
    int count = 0;
    const float* set = GetGlobalPassContextPtr()->properties.FindValues(kShaderPropFloat, value, &count);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(*set, 3.5f);

    camera.RemoveCommandBuffer(kRenderCameraEventBeforeForwardOpaque, before.buffer);
    render();
    EXPECT_EQ(scope.device.clearedGreen, (std::vector<float>{0.0f, 1.0f}));
    camera.RemoveCommandBuffer(kRenderCameraEventAfterEverything, after.buffer);
    DestroyCamera(camera);
    DestroySingleObject(&other);
}
