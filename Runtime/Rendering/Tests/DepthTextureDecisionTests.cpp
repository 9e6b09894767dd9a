// Which camera depth textures a render makes before its main pass, and the soft-particles keyword:
// a table of rendering paths, depth texture modes and soft particles on the recording device.

#include "CullingTestSupport.h"
#include "RenderingTestSupport.h"

#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "RecordingGfxDevice.h"
#include "Rendering/CullResults.h"
#include "Rendering/RenderingCommandBuffer.h"
#include "Rendering/CommandBufferEventLists.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Rendering/RenderNodes/SharedRendererScene.h"
#include "Rendering/RenderQuality.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Textures/TempBufferPool.h"

#include <gtest/gtest.h>

namespace
{
const ShaderKeyword kSoftParticles = 22;

class DepthDevice : public RecordingGfxDevice
{
public:
    bool IsRenderTextureSizeSupported(int, int) override { return true; }
};

bool gSoftParticles = false;
RenderQualityValues SoftParticleQuality()
{
    RenderQualityValues values;
    values.softParticles = gSoftParticles;
    return values;
}
}  // namespace

TEST(CameraDepthTextures, PathModeAndSoftParticlesDecideTheTexturesAndTheKeyword)
{
    DepthDevice device;
    SetGfxDeviceForCurrentThread(&device);
    const GraphicsCapabilities savedCaps = GetGraphicsCapabilities();
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    caps.hasRenderToTexture = true;
    caps.npotRenderTextureSupport = 1;
    caps.maxRenderTextureSize = 4096;
    caps.hasDeferredShading = true;
    caps.hasPrePassRenderLoop = true;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    SetRenderQualityFunction(SoftParticleQuality);
    RendererSceneScope rendererScene;
    RenderTexture& target = NewRenderTexture(64, 32);
    Camera& camera = NewCamera("Depth Camera");
    camera.SetTargetTexture(&target);
    GetRenderManager().SetCurrentCamera(&camera);
    // The depth texture's two command-buffer events run around its pass, and only with it.
    RenderingCommandBuffer* beforeDepth = QORVA_NEW(RenderingCommandBuffer, kMemRenderer)();
    RenderingCommandBuffer* afterDepth = QORVA_NEW(RenderingCommandBuffer, kMemRenderer)();
    const int beforeValue = GetFastPropertyNameIndex("_BeforeDepthEventRan");
    const int afterValue = GetFastPropertyNameIndex("_AfterDepthEventRan");
    beforeDepth->AddSetGlobalFloat(beforeValue, 1.0f);
    afterDepth->AddSetGlobalFloat(afterValue, 1.0f);
    camera.AddCommandBuffer(kRenderCameraEventBeforeDepthTexture, beforeDepth);
    camera.AddCommandBuffer(kRenderCameraEventAfterDepthTexture, afterDepth);

    struct Case
    {
        int path;
        int mode;
        bool soft;
        bool orthographic;
        bool loopProvidesDepth;  // the device's deferred loops resolve the depth texture themselves
        bool depthTexture;
        bool softKeyword;
    };
    // Without a depth-normals shader in the graphics settings the depth-normals bit makes nothing
    // (and says nothing). The deferred paths never make the depth-normals texture here; they make the
    // depth texture here exactly when their loop does not provide it, whatever the mode asks, and
    // soft particles on a deferred path set the keyword even when nothing is made here.
    const Case cases[] = {
        {1, 0, false, false, false, false, false},
        {1, 1, false, false, false, true, false},
        {1, 1, true, false, false, true, true},
        {1, 0, true, false, false, false, false},
        {1, 1, true, true, false, true, false},    // an orthographic camera has no soft particles
        {1, 1, false, false, true, true, false},   // the loop's capability does not matter forward
        {3, 0, true, false, false, true, true},    // soft particles with a deferred path, whatever the mode
        {3, 2, false, false, false, true, false},
        {2, 2, true, false, false, true, true},
        {1, 2, false, false, false, false, false},
        {3, 0, false, false, true, false, false},  // the deferred shading loop resolves the depth itself
        {3, 1, false, false, true, false, false},  // ... even when the mode asks for depth
        {3, 1, true, false, true, false, true},
        {2, 3, false, false, true, false, false},  // legacy deferred: neither texture made here
        {2, 0, true, false, true, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "path " << c.path << " mode " << c.mode << " soft " << c.soft << " ortho " << c.orthographic
                                        << " loop depth " << c.loopProvidesDepth);
        caps.deferredProvidesDepthTexture = c.loopProvidesDepth;
        camera.SetRenderingPath(c.path);
        camera.SetDepthTextureMode(c.mode);
        camera.SetOrthographic(c.orthographic);
        gSoftParticles = c.soft;
        ShaderPassContext context(kMemTempAlloc);
        context.keywords.Enable(kSoftParticles);
        RenderingLogCapture log;
        CullResults results;
        camera.Cull(results, false);
        ASSERT_TRUE(results.isCulled);
        camera.UpdateDepthTextures(results, results.GetOrCreateSharedRendererScene(), context, camera.ExtractCameraRenderingParams());
        EXPECT_EQ(camera.GetDepthTexture() != nullptr, c.depthTexture);
        EXPECT_EQ(camera.GetDepthNormalsTexture(), nullptr);
        EXPECT_EQ(context.keywords.IsEnabled(kSoftParticles), c.softKeyword);
        EXPECT_EQ(log.Count("depth-normals"), 0);
        int count = 0;
        EXPECT_EQ(context.properties.FindValues(kShaderPropFloat, beforeValue, &count) != nullptr, c.depthTexture) << "the event before the depth texture";
        EXPECT_EQ(context.properties.FindValues(kShaderPropFloat, afterValue, &count) != nullptr, c.depthTexture) << "the event after it";
        camera.CleanupAfterRendering(&results);
        EXPECT_EQ(camera.GetDepthTexture(), nullptr) << "the texture goes back with the render";
    }
    GetRenderManager().SetCurrentCamera(nullptr);
    camera.RemoveCommandBuffer(kRenderCameraEventBeforeDepthTexture, beforeDepth);
    camera.RemoveCommandBuffer(kRenderCameraEventAfterDepthTexture, afterDepth);
    beforeDepth->Release();
    afterDepth->Release();
    // The pool's free temporaries go while their device is here (later tests count the pool).
    GetTempBufferPool().GarbageCollect(-1);
    DestroyCamera(camera);
    DestroyObjectHighLevel(&target);
    SetRenderQualityFunction(nullptr);
    GetGraphicsCapabilities() = savedCaps;
    SetGfxDeviceForCurrentThread(nullptr);
}

// With a VR device present the camera depth texture has the device mask its hidden area once,
// before the depth pass draws; without a depth texture nothing is masked.
TEST(CameraDepthTextures, AVRDeviceMasksTheDepthTextureBeforeItsObjects)
{
    struct MaskingVR : IVRDevice
    {
        int masks = 0;
        void DrawOcclusionMesh() override { ++masks; }
    } vr;
    DepthDevice device;
    SetGfxDeviceForCurrentThread(&device);
    const GraphicsCapabilities savedCaps = GetGraphicsCapabilities();
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    caps.hasRenderToTexture = true;
    caps.npotRenderTextureSupport = 1;
    caps.maxRenderTextureSize = 4096;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    RendererSceneScope rendererScene;
    RenderTexture& target = NewRenderTexture(64, 32);
    Camera& camera = NewCamera("VR Depth Camera");
    camera.SetTargetTexture(&target);
    camera.SetRenderingPath(1);
    GetRenderManager().SetCurrentCamera(&camera);
    SetIVRDevice(&vr);
    for (int mode : {1, 0})
    {
        SCOPED_TRACE(mode);
        vr.masks = 0;
        camera.SetDepthTextureMode(mode);
        ShaderPassContext context(kMemTempAlloc);
        CullResults results;
        camera.Cull(results, false);
        camera.UpdateDepthTextures(results, results.GetOrCreateSharedRendererScene(), context, camera.ExtractCameraRenderingParams());
        EXPECT_EQ(mode == 1 ? 1 : 0, vr.masks);
        camera.CleanupAfterRendering(&results);
    }
    SetIVRDevice(nullptr);
    GetRenderManager().SetCurrentCamera(nullptr);
    GetTempBufferPool().GarbageCollect(-1);
    DestroyCamera(camera);
    DestroyObjectHighLevel(&target);
    GetGraphicsCapabilities() = savedCaps;
    SetGfxDeviceForCurrentThread(nullptr);
}

