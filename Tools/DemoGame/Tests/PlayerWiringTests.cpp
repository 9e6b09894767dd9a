// The engine started in-process as the player starts it, from the player library with every
// subsystem's start-up registrations: nothing the player needs is left at a default that does
// nothing, except the named stubs of subsystems not built yet.

#include "Serialization/PersistentManager.h"
#include "WindowsPlayer/EngineInitialization.h"
#include "WindowsPlayer/PlayerServiceStubs.h"
#include "WindowsPlayer/PlayerSplashScreen.h"
#include "WindowsPlayer/PlayerMessageLoop.h"
#include "WindowsPlayer/PlayerWinMain.h"
#include "WindowsPlayer/EngineServices.h"

#include "Foundation/Folders/ApplicationFolders.h"
#include "Foundation/Strings/UTF16String.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingStrings.h"
#include "Foundation/Utilities/UserAuthorization.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/CloneObject.h"
#include "GameManagers/DataFolder.h"
#include "GameManagers/Loading/PreloadManager.h"
#include "GameManagers/Loading/RuntimeInitializeOnLoadManager.h"
#include "WindowsPlayer/PlayerPrefs.h"
#include "WindowsPlayer/PlayerQualitySettings.h"
#include "WindowsPlayer/PlayerRenderManager.h"
#include "WindowsPlayer/PlayerLoop.h"
#include "WindowsPlayer/ScreenSetupWin.h"
#include "Renderers/DrawUtil.h"
#include "Renderers/MeshRenderer.h"
#include "Renderers/SkinnedMeshRenderer.h"
#include "Renderers/MeshRenderingData.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/Halo.h"
#include "Rendering/Lighting/LightManager.h"
#include "Rendering/Lighting/LightingMaterials.h"
#include "Rendering/Lighting/Skybox.h"
#include "Rendering/RenderManager.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Rendering/RenderNodes/SharedRendererScene.h"
#include "Renderers/QualitySettings.h"
#include "Renderers/SpriteRenderer.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "GameManagers/GameObjectUtility.h"
#include "Foundation/Log/Log.h"
#include "GameManagers/PrimitiveObjects.h"
#include "GameManagers/ScreenShot.h"
#include "Input/InputManager.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Meshes/Mesh.h"
#include "Textures/Texture2D.h"
#include "Math/ColorUtility.h"
#include "Mono/Coroutine.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/GameObjects/ActivationAwakeQueue.h"
#include "Objects/Misc/SoftwareCursor.h"
#include "Rendering/Culling/BaseRenderer.h"
#include "Rendering/GraphicsSettings.h"
#include "Rendering/Culling/RendererScene.h"
#include "Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Rendering/RenderLoops/RenderLoop.h"
#include "Rendering/RenderQuality.h"
#include "Rendering/RenderNodes/RenderMaterialAccess.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
std::vector<std::string>* gWiringLog = nullptr;
void CaptureWiringLog(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gWiringLog)
        gWiringLog->push_back(message.c_str());
}

Object* FindNamed(int classID, const char* name)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(classID, objects, true);
    for (Object* object : objects)
        if (std::string(object->GetName()) == name)
            return object;
    return nullptr;
}

// A renderer in front of the demo's camera that counts its visibility messages. Of no renderer
// kind (the mesh kind's node builders take their renderers for MeshRenderers), it becomes a node
// through the default preparation.
class WiringRenderer : public BaseRenderer
{
public:
    WiringRenderer() : BaseRenderer(kRendererUnknown) {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    void UpdateTransformInfo() override
    {
        m_RendererData.m_TransformInfo.worldAABB = AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1));
    }
    void RendererBecameVisible() override { ++becameVisible; }
    void RendererBecameInvisible() override { ++becameInvisible; }
    int becameVisible = 0;
    int becameInvisible = 0;
};

// What the render loop's forward step was given during the display step.
struct NodeSeen
{
    const BaseRenderer* renderer = nullptr;
    std::vector<int> materialIDs;   // of the shared blocks the node holds (0: none)
    uint32_t meshID = 0;
    int payloadOwner = 0;           // the mesh payload's owner id (0: no payload)
    bool drawsAsMesh = false;       // the mesh node callbacks are set
    uint32_t batchFlags = 0;
};
struct ForwardLoopSeen
{
    int calls = 0;
    int clears = 0;
    std::vector<const BaseRenderer*> nodeRenderers;
    std::vector<NodeSeen> nodes;
    std::vector<RenderObjectEntry> opaqueObjects;
    size_t lightCount = 0;
    int firstLightType = -1;
};
ForwardLoopSeen gForwardSeen;
ForwardRenderLoopFunction gInstalledForward = nullptr;
void SeeForwardLoop(RenderLoopContext& context, RenderObjectList& objects, bool opaque, bool leftovers, bool clearFirst, int flags)
{
    ++gForwardSeen.calls;
    gForwardSeen.clears += clearFirst ? 1 : 0;
    if (opaque)
    {
        for (uint32_t i = 0; i < context.queue->GetRendererNodeCount(); ++i)
        {
            const RenderNode& node = context.queue->GetNode(i);
            gForwardSeen.nodeRenderers.push_back(node.renderer);
            NodeSeen seen;
            seen.renderer = node.renderer;
            for (int m = 0; m < node.materialCount; ++m)
                seen.materialIDs.push_back(node.materials[m].sharedMaterialData != nullptr
                                               ? GetRenderMaterialFunctions().getInstanceID(*node.materials[m].sharedMaterialData)
                                               : 0);
            seen.meshID = node.meshID;
            seen.payloadOwner = node.drawData != nullptr ? static_cast<const MeshRenderingData*>(node.drawData)->ownerInstanceID : 0;
            seen.drawsAsMesh = node.drawSingle == DrawUtil::DrawMeshRawFromNodeQueue && node.drawMultiple == DrawUtil::DrawMeshMultipleFromNodeQueue &&
                               node.cleanup == DrawUtil::CleanupDrawMeshRawFromNodeQueue;
            seen.batchFlags = node.batchFlags;
            gForwardSeen.nodes.push_back(seen);
        }
        gForwardSeen.opaqueObjects.assign(objects.begin(), objects.end());
        const CameraLightList& lights = context.scene->lights;
        gForwardSeen.lightCount = lights.lights.size();
        gForwardSeen.firstLightType = lights.lights.empty() ? -1 : lights.lights[0].type;
    }
    gInstalledForward(context, objects, opaque, leftovers, clearFirst, flags);
}

std::string Join(const std::vector<const char*>& names)
{
    std::string text;
    for (const char* name : names)
        text += std::string(text.empty() ? "" : ", ") + name;
    return text;
}
}  // namespace

TEST(PlayerWiring, StartedEngineLeavesNoNeededHookAtADefault)
{
    // A copy of the demo, as the data folder of this process.
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_wiring_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::copy(fs::path(QORVA_DEMO_FOLDER), root, fs::copy_options::recursive);
    const fs::path data = root / "Demo_Data";

    // The start-up stages of the player's entry, without its window.
    StartCoreServices();
    SetDataFolderPath(data.string().c_str());
    const std::string managed = (data / "Managed").string();
    const std::string mono = (data / "Mono").string();
    const char* searchPaths[] = {managed.c_str(), mono.c_str()};
    ASSERT_TRUE(GetEngineServices().loadScriptingRuntime(searchPaths, 2, (mono + "/etc").c_str(),
                                                          (mono + "/mono.dll").c_str()));
    ASSERT_TRUE(PlayerInitEngineNoGraphics(data.string().c_str()));
    ASSERT_TRUE(PlayerInitEngineGraphics());
    LoadFirstScene(false);

    // Text holders reach the runtime the player loaded: a UTF-16 holder's text becomes a managed
    // string (its code units those of the text: "ü", "ß" and "€" one each), and a managed string is
    // borrowed without a copy.
    {
        const UTF16String text("Gr\u00fc\u00dfe \u20ac");
        const uint16_t units[] = {'G', 'r', 0x00FC, 0x00DF, 'e', ' ', 0x20AC};
        ASSERT_EQ(7u, text.GetLength());
        MonoString* managed = text.ToManagedString();
        ASSERT_NE(nullptr, managed) << "the player installs no managed string access";
        ASSERT_EQ(7, scripting_string_length(managed));
        EXPECT_EQ(0, std::memcmp(units, scripting_string_chars(managed), sizeof(units)));
        EXPECT_EQ(QorvaStr("Gr\u00fc\u00dfe \u20ac"), scripting_cpp_string_for(managed));
        UTF16String borrowed;
        borrowed.BorrowManagedString(managed);
        EXPECT_FALSE(borrowed.OwnsBuffer());
        EXPECT_EQ(7u, borrowed.GetLength());
        EXPECT_EQ(scripting_string_chars(managed), borrowed.GetText());
        EXPECT_EQ(nullptr, UTF16String("").ToManagedString());
    }

    // The engine services: every entry is the real call or a named stub.
    EXPECT_EQ("", Join(GetEngineServicesAtSilentDefaults()));

    // The hooks that lower subsystems ask of the layers above them.
    struct Hook
    {
        const char* name;
        bool installed;
    };
    const Hook needed[] = {
        {"preload thread scripting hooks", ArePreloadThreadScriptingHooksInstalled()},
        {"runtime-initialize scripting functions", AreRuntimeInitializeScriptingFunctionsInstalled()},
        {"async-operation functions", AreAsyncOperationFunctionsInstalled()},
        {"clone-script set-up", IsInitializeCloneScriptFunctionInstalled()},
        {"script execution order", IsScriptExecutionOrderFunctionInstalled()},
        {"delayed destroy", IsDestroyObjectDelayedFunctionInstalled()},
        {"application folder providers", AreApplicationFolderProvidersInstalled()},
        {"colour-space query", IsPlayerSettingsColorSpaceQueryInstalled()},
        {"linear-rendering support query", IsLinearRenderingSupportQueryInstalled()},
        {"screenshot services", AreScreenshotServicesInstalled()},
        {"super-sampled screenshot tiles", AreSuperSamplingServicesInstalled()},
        {"primitive services", ArePrimitiveServicesInstalled()},
        {"plug-in preload", IsPreloadPluginFunctionInstalled()},
        {"render manager of the display step", IsPlayerRenderManagerConnected()},
        {"quality levels of the shell", IsPlayerQualitySettingsConnected()},
        {"splash screen and watermark of the shell", IsPlayerSplashScreenConnected()},
        {"quality values rendering reads", IsRenderQualityConnected()},
        {"software cursor", AreSoftwareCursorServicesInstalled()},
        {"authorization dialog", AreUserAuthorizationDialogHooksInstalled()},
    };
    for (const Hook& hook : needed)
        EXPECT_TRUE(hook.installed) << hook.name;
    // Every slot of the primitives' services, the capsule height through the physics module too.
    EXPECT_EQ(nullptr, GetMissingPrimitiveService()) << "the primitive service left empty: " << GetMissingPrimitiveService();
    // Lights and the render loops read the loaded game's current quality level through one table.
    ASSERT_NE(nullptr, GetQualitySettingsPtr());
    const RenderQualityValues renderQuality = GetRenderQualityValues();
    EXPECT_EQ(GetQualitySettingsPtr()->GetPixelLightCount(), renderQuality.pixelLightCount);
    EXPECT_EQ(GetQualitySettingsPtr()->GetShadowResolution(), renderQuality.shadowResolution);
    EXPECT_EQ(GetQualitySettingsPtr()->GetShadowDistance(), renderQuality.shadowDistance);
    // Rendering reads the active level: each of the game's levels, made current in turn, is what the
    // quality values then say (the levels differ in their pixel lights and shadows).
    {
        QualitySettings& quality = *GetQualitySettingsPtr();
        const int startLevel = quality.GetCurrentIndex();
        std::vector<int> pixelLights;
        for (int level = 0; level < quality.GetQualitySettingsCount(); ++level)
        {
            quality.SetQualityLevel(level, false);
            const QualitySetting& setting = quality.GetQualityForIndex(level);
            const RenderQualityValues values = GetRenderQualityValues();
            EXPECT_EQ(setting.pixelLightCount, values.pixelLightCount) << level;
            EXPECT_EQ(setting.shadows, values.shadows) << level;
            EXPECT_EQ(setting.shadowDistance, values.shadowDistance) << level;
            EXPECT_EQ(setting.shadowResolution, values.shadowResolution) << level;
            pixelLights.push_back(values.pixelLightCount);
        }
        EXPECT_GT(std::set<int>(pixelLights.begin(), pixelLights.end()).size(), 1u);
        quality.SetQualityLevel(startLevel, false);
        EXPECT_EQ(startLevel, quality.GetCurrentIndex());
    }
    // They answer from the loaded game: the colour space once the player settings exist.
    EXPECT_EQ(kGammaColorSpace, GetActiveColorSpace());

    // A frame's input entries run on the loaded input manager; none of them is a stub.
    const int stubsUsedBeforeInput = CountUsedPlayerServiceStubs();
    GetEngineServices().inputManagerProcess();
    ASSERT_NE(nullptr, GetInputManagerPtr());
    EXPECT_EQ(18u, GetInputManagerPtr()->GetAxes().size());
    // The window's input entries run on the input back end.
    GetEngineServices().updateInputDevices();
    bool handled = false;
    GetEngineServices().handleInputMessage(nullptr, WM_NULL, 0, 0, handled);
    EXPECT_EQ(stubsUsedBeforeInput, CountUsedPlayerServiceStubs());
    // The shell's input side (the NScreen bridge's remote keys and mouse, the selector's saved
    // rebindings) lands in the loaded manager.
    ASSERT_TRUE(GetEngineServices().remoteInputAvailable());
    GetEngineServices().remoteInputSetKey(97, true);
    EXPECT_TRUE(GetInputManagerPtr()->GetKeyDown(97));
    GetEngineServices().remoteInputSetMouse(12.0f, 34.0f, 2.0f, -1.0f);
    EXPECT_EQ(Vector2f(12.0f, 34.0f), GetInputManagerPtr()->GetMousePosition());
    EXPECT_EQ(-1.0f, GetInputManagerPtr()->GetMouseDelta(InputManager::kMouseAxisY));
    GetEngineServices().remoteInputReset();
    EXPECT_FALSE(GetInputManagerPtr()->GetKey(97));
    GetEngineServices().applySavedInputBindings();
    EXPECT_EQ(18u, GetInputManagerPtr()->GetAxes().size());
    EXPECT_EQ(stubsUsedBeforeInput, CountUsedPlayerServiceStubs());
    // The frame's audio entries drive the audio module, set up with the engine, over the game's
    // audio settings.
    ASSERT_NE(nullptr, GetIAudio());
    EXPECT_FALSE(GetIAudio()->IsAudioDisabled());
    GetEngineServices().audioUpdate();
    GetEngineServices().audioFixedUpdate();


    // The game's quality levels, read from its managers: the selector's list, the frame pacing's
    // vSync count and the presentation's anti-aliasing come from the current level, which is the
    // saved choice or else the stored level "Fast".
    ASSERT_NE(nullptr, GetQualitySettingsPtr());
    const PlayerQualityFunctions& quality = GetPlayerQualitySettings();
    ASSERT_EQ(6, quality.getLevelCount());
    EXPECT_EQ(QorvaStr("Good"), quality.getLevelName(3));
    const int level = std::clamp(PlayerPrefs::GetInt("QorvaGraphicsQuality", QualitySettings::kFast), 0, 5);
    EXPECT_EQ(level, quality.getCurrentLevel());
    const QualitySetting& current = GetQualitySettings().GetQualityForIndex(level);
    EXPECT_EQ(current.vSyncCount, GetQualityVSyncCount());
    EXPECT_EQ(current.antiAliasing, GetQualityAntiAliasing());

    // The display step's cameras cull through the player's renderer scene, which hears the result
    // and sends the visibility messages; the frame's start closes them.
    ASSERT_NE(nullptr, GetRendererScenePtr());
    // The scene's cube is a real mesh renderer with its filter's mesh; loaded active, it entered the
    // renderer scene at the clean-up after the load (the renderer bounds brought up to date), then
    // the camera sees it and its script hears it.
    MeshRenderer* cube = static_cast<MeshRenderer*>(FindNamed(kClassIDMeshRenderer, "Cube"));
    ASSERT_NE(nullptr, cube);
    ASSERT_NE(nullptr, cube->GetCachedMesh());
    EXPECT_STREQ("DemoCube", cube->GetCachedMesh()->GetName());
    EXPECT_EQ(1, cube->GetMaterialCount());
    EXPECT_FALSE(cube->IsQueuedForUpdate());
    EXPECT_TRUE(cube->IsInScene());
    // The frame's renderer-bounds step (after the late update) runs on the renderers: the cube
    // stays in the renderer scene.
    const int stubsUsedBeforeRenderers = CountUsedPlayerServiceStubs();
    GetEngineServices().updateRendererBounds();
    // The skinning step that follows runs the skinned renderers' per-frame update, not the stand-in.
    GetEngineServices().updateSkinnedMeshes();
    EXPECT_EQ(stubsUsedBeforeRenderers, CountUsedPlayerServiceStubs());
    EXPECT_FALSE(cube->IsQueuedForUpdate());
    EXPECT_TRUE(cube->IsInScene());
    std::vector<std::string> log;
    gWiringLog = &log;
    SetLogMessageListener(CaptureWiringLog);
    WiringRenderer renderer;
    const SceneHandle handle = GetRendererScene().AddRenderer(&renderer);
    ASSERT_GE(handle, 0);
    gInstalledForward = GetForwardRenderLoopFunction();
    EXPECT_EQ(gInstalledForward, &DoForwardRenderLoop) << "the player draws its cameras through the forward loop";
    SetForwardRenderLoopFunction(SeeForwardLoop);
    GetPlayerRenderManager().renderCamerasForDisplay(0);
    SetForwardRenderLoopFunction(gInstalledForward);
    EXPECT_EQ(1, renderer.becameVisible);
    SetLogMessageListener(nullptr);
    gWiringLog = nullptr;
    EXPECT_TRUE(cube->IsInScene());
    EXPECT_TRUE(cube->IsVisibleInScene());
    EXPECT_EQ(1, std::count_if(log.begin(), log.end(), [](const std::string& line) {
                  return line.find("DemoVisibility: OnBecameVisible") != std::string::npos;
              }));
    // Culling found the cube, whose script receives "OnWillRenderObject": the camera's culling sent
    // it to the cube's game object while the camera was the current one.
    EXPECT_EQ(1, std::count_if(log.begin(), log.end(), [](const std::string& line) {
                  return line.find("DemoVisibility: OnWillRenderObject for camera Main Camera") != std::string::npos;
              }));
    // The cube's script has OnRenderObject: it joined the render manager's list when it was enabled,
    // and the camera's render called it after drawing.
    EXPECT_EQ(1, std::count_if(log.begin(), log.end(), [](const std::string& line) {
                  return line.find("DemoVisibility: OnRenderObject") != std::string::npos;
              }));
    // The camera rendered through its render loop: the visible renderers (this one, the scene's
    // cube, ground and sphere, its bent strip, its three see-through panes and the reflection
    // probe's mirror ball) became render nodes and the forward step ran for the opaque (clearing
    // first) and the transparent objects.
    EXPECT_EQ(2, gForwardSeen.calls);
    EXPECT_EQ(1, gForwardSeen.clears);
    ASSERT_EQ(9u, gForwardSeen.nodeRenderers.size());
    const auto& nodes = gForwardSeen.nodeRenderers;
    EXPECT_NE(nodes.end(), std::find(nodes.begin(), nodes.end(), static_cast<const BaseRenderer*>(&renderer)));
    EXPECT_NE(nodes.end(), std::find(nodes.begin(), nodes.end(), static_cast<const BaseRenderer*>(cube)));
    // The strip's skinned mesh renderer became visible, joined the list the frame's skinning pass
    // walks, was skinned into its own vertex buffer when its node was made, and its node draws
    // that buffer with the strip's mesh.
    auto* strip = static_cast<SkinnedMeshRenderer*>(FindNamed(kClassIDSkinnedMeshRenderer, "Bent Strip"));
    ASSERT_NE(nullptr, strip);
    EXPECT_TRUE(strip->IsInVisibleSkinnedList());
    EXPECT_NE(nullptr, strip->GetSkinnedVertexBuffer());
    const auto stripNode = std::find_if(gForwardSeen.nodes.begin(), gForwardSeen.nodes.end(),
                                        [&](const NodeSeen& seen) { return seen.renderer == strip; });
    ASSERT_NE(gForwardSeen.nodes.end(), stripNode);
    EXPECT_EQ(strip->GetInstanceID(), stripNode->payloadOwner);
    ASSERT_NE(nullptr, strip->GetCachedMesh());
    EXPECT_EQ(strip->GetCachedMesh()->GetInternalMeshID(), stripNode->meshID);
    // The cube's node is a mesh node: it holds its material's shared block (the scene's
    // DemoMaterial, built with its shader), a payload of its mesh owned by the renderer, and the
    // mesh draw callbacks; its material puts it in the opaque list at the material's queue.
    Material* demoMaterial = static_cast<Material*>(FindNamed(kClassIDMaterial, "DemoMaterial"));
    ASSERT_NE(nullptr, demoMaterial);
    EXPECT_EQ(demoMaterial->GetInstanceID(), cube->GetMaterial(0).GetInstanceID());
    const auto cubeNode = std::find_if(gForwardSeen.nodes.begin(), gForwardSeen.nodes.end(),
                                       [&](const NodeSeen& seen) { return seen.renderer == cube; });
    ASSERT_NE(gForwardSeen.nodes.end(), cubeNode);
    EXPECT_EQ(std::vector<int>{demoMaterial->GetInstanceID()}, cubeNode->materialIDs);
    EXPECT_EQ(cube->GetCachedMesh()->GetInternalMeshID(), cubeNode->meshID);
    EXPECT_NE(0u, cubeNode->meshID);
    EXPECT_EQ(cube->GetInstanceID(), cubeNode->payloadOwner);
    EXPECT_TRUE(cubeNode->drawsAsMesh);
    EXPECT_EQ(3u, cubeNode->batchFlags);  // batchable, not in a static batch
    const auto cubeObject = std::find_if(gForwardSeen.opaqueObjects.begin(), gForwardSeen.opaqueObjects.end(),
                                         [&](const RenderObjectEntry& entry) { return entry.materialID == demoMaterial->GetInstanceID(); });
    ASSERT_NE(gForwardSeen.opaqueObjects.end(), cubeObject);
    EXPECT_EQ(demoMaterial->GetShader(), cubeObject->shader);
    EXPECT_EQ(demoMaterial->GetActualRenderQueue(), (int)cubeObject->renderQueue);
    EXPECT_EQ(0, cubeObject->subMesh);
    // The scene's directional light and point light were culled into the camera's light list
    // (the directional one first), which the render loop's snapshot holds; the scene's render
    // settings are the current ones.
    EXPECT_EQ(2u, gForwardSeen.lightCount);
    EXPECT_EQ(kLightDirectional, gForwardSeen.firstLightType);
    ASSERT_NE(nullptr, GetRenderSettingsPtr());
    EXPECT_EQ(RenderSettings::kAmbientTrilight, GetRenderSettingsPtr()->GetAmbientMode());
    ASSERT_NE(nullptr, GetLightManagerPtr());
    EXPECT_EQ(2u, GetLightManager().GetLightCount());
    // The environment: fog on, the gradient skybox as the camera's clear, the point light's halo
    // registered, and the built-in halo shader's material for drawing it.
    EXPECT_TRUE(GetRenderSettingsPtr()->GetUseFog());
    Material* skybox = GetRenderSettingsPtr()->GetSkyboxMaterial();
    ASSERT_NE(nullptr, skybox);
    EXPECT_STREQ("Skybox/Gradient", skybox->GetShader()->GetName());
    ASSERT_EQ(1u, GetRenderManager().GetOnscreenCameras().size());
    EXPECT_EQ(skybox, FindSkyboxMaterial(*GetRenderManager().GetOnscreenCameras()[0].Dereference()));
    ASSERT_NE(nullptr, GetHaloManagerPtr());
    ASSERT_EQ(1u, GetHaloManagerPtr()->GetRecords().size());
    EXPECT_FLOAT_EQ(4.0f * 0.5f, GetHaloManagerPtr()->GetRecords()[0].size);  // range x halo strength
    Material* haloMaterial = GetBuiltinHaloMaterial();
    ASSERT_NE(nullptr, haloMaterial);
    EXPECT_STREQ("Hidden/Internal-Halo", haloMaterial->GetShader()->GetName());
    for (const char* name : {"Ground", "Sphere", "Near Pane", "Middle Pane", "Far Pane"})
    {
        const BaseRenderer* drawn = static_cast<MeshRenderer*>(FindNamed(kClassIDMeshRenderer, name));
        ASSERT_NE(nullptr, drawn) << name;
        EXPECT_NE(nodes.end(), std::find(nodes.begin(), nodes.end(), drawn)) << name;
    }
    GetPlayerRenderManager().endFrameVisibility();
    GetPlayerRenderManager().endFrameVisibility();
    EXPECT_EQ(1, renderer.becameInvisible);
    GetRendererScene().RemoveRenderer(handle);

    // The scene's shared assets bring the demo's quad mesh: read from the file, checked, awoken and
    // uploaded; not readable, so only its layout, sub-mesh and device buffers remain.
    dynamic_array<Object*> meshes(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDMesh, meshes, true);
    ASSERT_EQ(6u, meshes.size());  // the quad, the cube, the ground, the sphere, the panes' and the strip's mesh
    // The strip's mesh is skinned: not readable, yet its vertices stay for the processor's skinning,
    // with two bones' weights and bind poses.
    ASSERT_NE(nullptr, FindNamed(kClassIDMesh, "BentStrip"));
    Mesh& stripMesh = *static_cast<Mesh*>(FindNamed(kClassIDMesh, "BentStrip"));
    EXPECT_FALSE(stripMesh.GetIsReadable());
    EXPECT_EQ(18u, stripMesh.GetVertexCount());
    EXPECT_NE(nullptr, stripMesh.GetVertexData().GetDataPtr());
    EXPECT_EQ(18u, stripMesh.GetSkin().size());
    EXPECT_EQ(2u, stripMesh.GetBindpose().size());
    ASSERT_NE(nullptr, FindNamed(kClassIDMesh, "DemoQuad"));
    Mesh& quad = *static_cast<Mesh*>(FindNamed(kClassIDMesh, "DemoQuad"));
    EXPECT_STREQ("DemoQuad", quad.GetName());
    EXPECT_EQ(4u, quad.GetVertexCount());
    EXPECT_EQ(0x0Bu, quad.GetAvailableChannels());  // position, normal, uv0
    EXPECT_EQ(6u, quad.GetSubMeshFast(0).indexCount);
    EXPECT_FALSE(quad.GetIsReadable());
    ASSERT_NE(nullptr, GetThreadOrMainGfxDevice());
    EXPECT_TRUE(quad.IsMeshPrepared());
    EXPECT_FALSE(quad.HasVertexData());
    EXPECT_NE(0u, quad.GetInternalMeshID());
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.0f), quad.GetLocalAABB().GetExtent());

    // And its checker-board texture: read, awoken and uploaded under its id, which the id map
    // finds; not readable, so no CPU copy is left.
    dynamic_array<Object*> textures(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDTexture2D, textures, true);
    // Beside it only the built-in textures that graphics start-up made (hidden, not from a file) and
    // the built-in soft image, the render settings' default spot cookie.
    const int soft = GetPersistentManager().GetInstanceIDFromPathAndFileID("library/qorva default resources", 10001);
    Texture2D* fromFile = nullptr;
    size_t fromFiles = 0;
    for (Object* texture : textures)
        if (texture->GetInstanceID() == soft)
            continue;
        else if (texture->IsPersistent())
        {
            ++fromFiles;
            fromFile = static_cast<Texture2D*>(texture);
        }
        else
            EXPECT_EQ(61, texture->GetHideFlags()) << static_cast<Texture2D*>(texture)->GetName();
    ASSERT_EQ(1u, fromFiles);
    Texture2D& checker = *fromFile;
    EXPECT_STREQ("DemoChecker", checker.GetName());
    EXPECT_EQ(16, checker.GetDataWidth());
    EXPECT_EQ(5, checker.GetMipmapCount());
    EXPECT_TRUE(checker.GetIsUploaded());
    EXPECT_EQ(nullptr, checker.GetSharedData());
    EXPECT_EQ(&checker, Texture::FindTextureByID(checker.GetTextureID()));

    // Sprites and the occlusion scene objects are classes of the player (SceneSettings through the
    // occlusion module, which registers no runtime). A sprite over the checker-board texture (not
    // readable: a tight request gets the quad) drawn by a sprite renderer made at run time gives a
    // sprite node that holds the sprite's geometry and its texture in the renderer's properties.
    for (int classID : {kClassIDSprite, kClassIDSpriteRenderer, kClassIDSceneSettings, kClassIDOcclusionPortal, kClassIDOcclusionArea})
        EXPECT_NE(nullptr, Object::ClassIDToRTTI(classID)) << classID;
    EXPECT_EQ(nullptr, GetIUmbra());
    Sprite* sprite = NewObject<Sprite>();
    sprite->Reset();
    sprite->Initialize(&checker, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 16.0f, 0, kSpriteMeshTypeTight, Vector4f(0, 0, 0, 0), -1.0f,
                       false, nullptr);
    sprite->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    EXPECT_TRUE(sprite->HasTightMesh());
    GameObject& spriteObject = CreateGameObject("WiringSprite", "SpriteRenderer", nullptr);
    SpriteRenderer* spriteRenderer = static_cast<SpriteRenderer*>(spriteObject.QueryComponentExactTypeImplementation(kClassIDSpriteRenderer));
    ASSERT_NE(nullptr, spriteRenderer);
    // A new sprite renderer draws with the game's default sprite material, named by its graphics
    // settings (loaded from the managers, with the shader the game's registry knows).
    ASSERT_NE(nullptr, GetGraphicsSettingsPtr());
    Material* spritesDefault = static_cast<Material*>(FindNamed(kClassIDMaterial, "Sprites-Default"));
    ASSERT_NE(nullptr, spritesDefault);
    EXPECT_EQ(spritesDefault->GetInstanceID(), GetGraphicsSettingsPtr()->GetSpritesDefaultMaterial().GetInstanceID());
    ASSERT_EQ(1, spriteRenderer->GetMaterialCount());
    EXPECT_EQ(spritesDefault->GetInstanceID(), spriteRenderer->GetMaterial(0).GetInstanceID());
    ASSERT_NE(nullptr, spritesDefault->GetShader());
    EXPECT_STREQ("Sprites/Default", spritesDefault->GetShader()->GetName());
    EXPECT_EQ(4u, GetGraphicsSettingsPtr()->GetAlwaysIncludedShaders().size());
    spriteRenderer->SetMaterialCount(1);
    spriteRenderer->SetMaterial(PPtr<Material>(demoMaterial), 0);
    spriteRenderer->SetSprite(PPtr<Sprite>(sprite));
    {
        RenderNodeQueue spriteQueue(kMemTempJobAlloc);
        spriteQueue.Resize(1);
        PerThreadPageAllocator spriteAllocator(spriteQueue.GetPageAllocator());
        DeprecatedSourceData source{spriteRenderer, 0.0f, 0, &spriteAllocator};
        ASSERT_EQ(0u, spriteRenderer->AddAsRenderNode(spriteQueue, source));
        const SpriteRenderNodeData* spriteNode = static_cast<const SpriteRenderNodeData*>(spriteQueue.GetNode(0).drawData);
        ASSERT_NE(nullptr, spriteNode);
        ASSERT_NE(nullptr, spriteNode->geometry);
        EXPECT_EQ(4u, spriteNode->geometry->vertices.size());
        EXPECT_EQ(Vector2f(1.0f, 1.0f), spriteNode->geometry->vertices[1].uv);
        ASSERT_NE(nullptr, spriteQueue.GetNode(0).rendererData.m_CustomProperties);
        spriteQueue.ReleaseNodes();
    }
    DestroyObjectHighLevel(&spriteObject);
    DestroySingleObject(sprite);

    // Shut down as the player's entry does, so that no device or runtime thread outlives the
    // process's static destructors.
    PlayerCleanup();
    GetEngineServices().unloadScriptingRuntime();
    StopCoreServices();
    fs::remove_all(root);
}
