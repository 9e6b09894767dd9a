// On-demand renders: the renderers are prepared first (a renderer queued earlier in the frame is in
// the scene the render culls), the UI's hooks and callback list 32 run for every camera but a
// preview one, the saved render state carries the pass context's two camera depth textures, and
// the GUI layer draws without the sRGB write and puts it back.

#include "CullingTestSupport.h"
#include "RecordingGfxDevice.h"
#include "RenderingTestSupport.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/Culling/CullingTypes.h"
#include "Rendering/Culling/RendererScene.h"
#include "Rendering/Culling/RendererUpdates.h"
#include "Rendering/GUILayer.h"
#include "Rendering/RenderManager.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Textures/RenderTexture.h"
#include "Textures/TempBufferPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
struct OnDemandDeviceScope
{
    RecordingGfxDevice device;
    OnDemandDeviceScope() { SetGfxDeviceForCurrentThread(&device); }
    ~OnDemandDeviceScope() { SetGfxDeviceForCurrentThread(nullptr); }
};

// The renderers' queue stand-in: a renderer waits until a processing that includes the pending ones.
TestRenderer* gQueued = nullptr;
std::vector<std::string> gSteps;
void ProcessQueue(bool includePending)
{
    gSteps.push_back(includePending ? "update with pending" : "update");
    if (includePending && gQueued != nullptr && gQueued->GetSceneHandle() == kInvalidSceneHandle)
        GetRendererScene().AddRenderer(gQueued);
}
int gVisibleAtCulling = -1;
void CountVisible(const IndexList* visible, const RendererCullData*) { gVisibleAtCulling = visible != nullptr ? visible[0].size + visible[1].size : -1; }
Camera* gListCamera = nullptr;
void NoteList32(Camera* camera)
{
    gSteps.push_back("list 32");
    gListCamera = camera;
}
void NoteRebuild() { gSteps.push_back("hook 39"); }
void NoteUI40() { gSteps.push_back("hook 40"); }
}  // namespace

TEST(OnDemandRender, PreparesTheRenderersAndRunsTheUIHooksUnlessAPreviewCamera)
{
    OnDemandDeviceScope scope;
    RendererSceneScope rendererScene;
    Camera& camera = NewCamera();
    camera.SetClearFlags(Camera::kSolidColor);
    camera.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(0, 0, -10));
    TestRenderer queued(0, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    gQueued = &queued;
    SetUpdateAllRenderersFunction(ProcessQueue);
    GlobalCallbacks::Get().cameraStandaloneRenderCallbacks.Register(NoteList32);
    GlobalCallbacks::Get().cullingFinishedCallbacks.Register(CountVisible);
    const PlayerLoopCallbacks savedHooks = gPlayerLoopCallbacks;
    gPlayerLoopCallbacks.uiCanvasRebuild = NoteRebuild;
    gPlayerLoopCallbacks.ui40 = NoteUI40;

    struct Case
    {
        int cameraType;
        std::vector<std::string> steps;
    };
    const Case cases[] = {{1, {"update with pending", "hook 39", "hook 40", "list 32", "update"}},
                          {4, {"update with pending", "update"}}};
    for (const Case& c : cases)
    {
        camera.SetCameraType(c.cameraType);
        gSteps.clear();
        gListCamera = nullptr;
        gVisibleAtCulling = -1;
        camera.StandaloneRender(Camera::kRenderFlagSetRenderTarget, nullptr, -1);
        EXPECT_EQ(c.steps, gSteps) << "camera type " << c.cameraType;
        EXPECT_EQ(c.cameraType == 4 ? nullptr : &camera, gListCamera);
        if (c.cameraType == 1)
        {
            EXPECT_EQ(1, gVisibleAtCulling) << "the renderer queued before the first render is culled by it";
        }
    }

    gPlayerLoopCallbacks = savedHooks;
    GlobalCallbacks::Get().cullingFinishedCallbacks.Unregister(CountVisible);
    GlobalCallbacks::Get().cameraStandaloneRenderCallbacks.Unregister(NoteList32);
    SetUpdateAllRenderersFunction(nullptr);
    if (queued.GetSceneHandle() != kInvalidSceneHandle)
        GetRendererScene().RemoveRenderer(queued.GetSceneHandle());
    gQueued = nullptr;
    DestroyCamera(camera);
}

// A render into a cube render texture prepares the renderers once before its faces cull: a renderer
// queued earlier in the frame is in the scene the face's culling sees.
TEST(OnDemandRender, CubeMapRendersPrepareTheRenderersFirst)
{
    OnDemandDeviceScope scope;
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const GraphicsCapabilities savedCaps = caps;
    caps.hasRenderToTexture = caps.hasRenderToCubemap = true;
    caps.npotRenderTextureSupport = 1;
    caps.maxRenderTextureSize = std::max(caps.maxRenderTextureSize, 4096);
    caps.maxCubeMapSize = std::max(caps.maxCubeMapSize, 4096);
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    RendererSceneScope rendererScene;
    RenderTexture* cube = NewObject<RenderTexture>();
    cube->SetWidth(16);
    cube->SetHeight(16);
    cube->SetDimension(kTexDimCUBE);
    Camera& camera = NewCamera();
    camera.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(0, 0, -10));
    TestRenderer queued(0, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    gQueued = &queued;
    SetUpdateAllRenderersFunction(ProcessQueue);
    GlobalCallbacks::Get().cullingFinishedCallbacks.Register(CountVisible);
    gSteps.clear();
    gVisibleAtCulling = -1;
    // Face 4 looks down +z, at the queued renderer.
    EXPECT_TRUE(camera.StandaloneRenderToCubemap(cube, 1 << 4, nullptr, nullptr));
    ASSERT_FALSE(gSteps.empty());
    EXPECT_EQ(gSteps.front(), "update with pending");
    EXPECT_EQ(1, gVisibleAtCulling) << "the renderer queued before the cube render is culled by it";
    GlobalCallbacks::Get().cullingFinishedCallbacks.Unregister(CountVisible);
    SetUpdateAllRenderersFunction(nullptr);
    if (queued.GetSceneHandle() != kInvalidSceneHandle)
        GetRendererScene().RemoveRenderer(queued.GetSceneHandle());
    gQueued = nullptr;
    DestroyCamera(camera);
    GetTempBufferPool().GarbageCollect(-1);
    DestroySingleObject(cube);
    caps = savedCaps;
}

// The two camera depth textures of the pass context come back as they were saved; one the render
// added while none was saved is emptied (its texture is back in the pool after the render).
TEST(OnDemandRender, TheSavedStateCarriesTheCameraDepthTextures)
{
    OnDemandDeviceScope scope;
    RenderManager* manager = GetRenderManagerPtr();
    ASSERT_NE(nullptr, manager);
    ShaderPassContext& context = GetDefaultPassContext();
    const Tinctor::FastPropertyName depth("_CameraDepthTexture"), depthNormals("_CameraDepthNormalsTexture");
    context.properties.SetTextureProperty(depth, 41, kTexDim2D);
    CameraSavedRenderState saved;
    saved.Save(scope.device, *manager);
    const bool normalsWerePresent = context.properties.FindTexture(depthNormals.index) != nullptr;
    const TextureID normalsBefore = normalsWerePresent ? context.properties.FindTexture(depthNormals.index)->textureID : 0;
    // What a render with depth textures leaves in the context.
    context.properties.SetTextureProperty(depth, 77, kTexDim2D);
    context.properties.SetTextureProperty(depthNormals, 78, kTexDim2D);
    saved.Restore(scope.device, *manager);
    ASSERT_NE(nullptr, context.properties.FindTexture(depth.index));
    EXPECT_EQ(41u, context.properties.FindTexture(depth.index)->textureID);
    ASSERT_NE(nullptr, context.properties.FindTexture(depthNormals.index));
    EXPECT_EQ(normalsBefore, context.properties.FindTexture(depthNormals.index)->textureID);
}

namespace
{
// Keeps the sRGB write state and every change of it.
class SRGBRecordingDevice : public RecordingGfxDevice
{
public:
    bool GetSRGBWrite() override { return m_SRGB; }
    void SetSRGBWrite(bool enable) override
    {
        m_SRGB = enable;
        writes.push_back(enable);
    }
    bool m_SRGB = false;
    std::vector<bool> writes;
};
}  // namespace

// GUI textures in a linear project are drawn as stored: the layer turns the sRGB write off for its
// elements and back to what it was.
TEST(GUILayerDrawing, DrawsWithoutTheSRGBWriteAndPutsItBack)
{
    SRGBRecordingDevice device;
    SetGfxDeviceForCurrentThread(&device);
    GameObject& eye = CreateGameObject("GUI Camera", "Camera", "GUILayer", nullptr);
    GameObject& element = CreateGameObject("GUI Element", "GUITexture", nullptr);
    GUILayer* layer = static_cast<GUILayer*>(eye.QueryComponentImplementation(kClassIDGUILayer));
    ASSERT_NE(nullptr, layer);
    for (bool before : {true, false})
    {
        device.m_SRGB = before;
        device.writes.clear();
        layer->RenderGUILayer();
        ASSERT_GE(device.writes.size(), 2u) << before;
        EXPECT_FALSE(device.writes.front()) << before;
        EXPECT_EQ(before, device.writes.back()) << before;
        EXPECT_EQ(before, device.GetSRGBWrite());
    }
    DestroyObjectHighLevel(&element);
    DestroyObjectHighLevel(&eye);
    SetGfxDeviceForCurrentThread(nullptr);
}
