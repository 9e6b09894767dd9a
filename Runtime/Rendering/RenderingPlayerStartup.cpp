// The player's start-up entry of the rendering subsystem: once the core services start, the
// rendering classes join the engine's class registration, the renderer scene (which joins the
// engine-wide culling listeners) and the render manager are made and the shell's display step is
// connected to them, script behaviours with "OnRenderObject" join the manager's list, the device
// tells the manager before it releases its buffers, cameras draw through the forward loop, halos and
// flares find their materials, and the graphics settings' preloaded shaders warm up once the device
// exists; at shutdown the connection goes first, then the manager, then the scene.
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Startup/StartupTable.h"
#include "Rendering/CursorConnection.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Mono/MonoBehaviour.h"
#include "Rendering/Camera.h"
#include "Rendering/Culling/RendererScene.h"
#include "Rendering/Culling/RendererUpdates.h"
#include "Rendering/GraphicsSettings.h"
#include "Rendering/Lighting/Flare.h"
#include "Rendering/Lighting/Halo.h"
#include "Rendering/Lighting/LightingMaterials.h"
#include "Rendering/Lighting/Skybox.h"
#include "Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Rendering/RenderManager.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Shaders/Tinctor/Shader.h"
#include "WindowsPlayer/PlayerRenderManager.h"
#include "WindowsPlayer/StandIns/EngineServices.h"

namespace
{
void (*gRegisterOtherClasses)() = nullptr;

void RegisterClassesWithRendering()
{
    if (gRegisterOtherClasses)
        gRegisterOtherClasses();
    RegisterRenderingClasses();
}

// Says once, at the first end-of-frame step that finds cameras, which cameras the player renders
// (or, in batch mode, keeps without drawing).
void ReportCamerasOnce()
{
    static bool reported = false;
    const RenderManager& manager = GetRenderManager();
    const size_t onscreen = manager.GetOnscreenCameras().size();
    const size_t offscreen = manager.GetOffscreenCameras().size();
    if (reported || onscreen + offscreen == 0)
        return;
    reported = true;
    printf_console("Render manager: %u on-screen and %u off-screen cameras\n", (unsigned)onscreen, (unsigned)offscreen);
}

void RenderOffscreenCameras()
{
    ReportCamerasOnce();
    // Before any camera of the frame renders, the renderers queued since the last frame (also
    // those queued while a camera culled) enter or leave the scene.
    UpdateAllRenderers(true);
    GetRenderManager().RenderOffscreenCameras();
}
void RenderCamerasForDisplay(int display) { GetRenderManager().RenderCamerasForDisplay(display); }
void ClearAllIntermediateRenderers()
{
    ReportCamerasOnce();
    GetRenderManager().ClearAllIntermediateRenderers();
}
void WindowSizeHasChanged() { GetRenderManager().WindowSizeHasChanged(); }
void EndFrameVisibility() { GetRendererScene().EndFrameVisibility(); }
// The end of every frame: the renderer scene drops the frame's intermediate renderers, and shaders
// whose programs failed during the frame (outside a camera's rendering too) switch.
void ClearSceneIntermediateRenderers()
{
    GetRendererScene().ClearIntermediateRenderers();
    ProcessPendingShaderFailures();
}
void UpdatePreviousFrameData()
{
    RenderManager& manager = GetRenderManager();
    if (!manager.AnyCameraNeedsMotionVectors())
        return;
    GetRendererScene().UpdateAllPreviousFrameData();
    manager.UpdatePreviousViewProjectionMatrices();
}

const PlayerRenderManagerFunctions kPlayerFunctions = {RenderOffscreenCameras, RenderCamerasForDisplay, ClearAllIntermediateRenderers,
                                                       WindowSizeHasChanged,   EndFrameVisibility,      UpdatePreviousFrameData};

void (*gShellClearIntermediateRenderers)() = nullptr;

// Behaviours whose scripts have "OnRenderObject" join the render manager's list.
void LinkRenderObjectBehaviour(BehaviourListNode& node) { GetRenderManager().AddOnRenderObject(node); }

// Before the device releases its buffers (a lost or reset device), nothing may still point at the
// frame's intermediate renderers.
void ReleaseIntermediateRenderersBeforeDeviceBuffers()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->OnDeviceReleasingBuffers();
}

// Once the device and the classes are initialised (the global managers are loaded by then), the
// settings are reported and their preloaded shader variant collections warm up.
void WarmUpPreloadedShaders()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return;
    const int tier = GetGraphicsCapabilities().activeTier;
    printf_console("GraphicsSettings: %u always-included shaders, %u preloaded shader collections, default sprite material %s, "
                   "tier %i with%s cascaded shadow maps\n",
                   (unsigned)settings->GetAlwaysIncludedShaders().size(), (unsigned)settings->GetPreloadedShaders().size(),
                   settings->GetSpritesDefaultMaterial().GetInstanceID() != 0 ? "set" : "none", tier + 1,
                   settings->GetCurrentTierSettings().useCascadedShadowMaps ? "" : "out");
    settings->WarmUpPreloadedShaders();
}

void Start(void*)
{
    EngineServices& services = GetEngineServices();
    if (services.registerAllClasses != RegisterClassesWithRendering)
    {
        gRegisterOtherClasses = services.registerAllClasses;
        services.registerAllClasses = RegisterClassesWithRendering;
    }
    CreateRendererScene();
    CreateRenderManager();
    CreateHaloManager();
    // Halos and lens flares draw with the materials of the game's built-in halo and flare shaders.
    InstallBuiltinLightingMaterials();
    SetPlayerRenderManager(&kPlayerFunctions);
    MonoBehaviour::SetRenderObjectListFunction(LinkRenderObjectBehaviour);
    GfxDevice::GetReleaseBuffersCallbacks().Register(ReleaseIntermediateRenderersBeforeDeviceBuffers);
    // The skybox meshes are device buffers kept across frames: they go before their device.
    GetBeforeMainGfxDeviceDestroyedCallbacks().Register(ReleaseSkyboxBuffers);
    gShellClearIntermediateRenderers = services.clearIntermediateRenderers;
    services.clearIntermediateRenderers = ClearSceneIntermediateRenderers;
    // Cameras draw their objects through the forward loop.
    SetForwardRenderLoopFunction(DoForwardRenderLoop);
    ConnectCursorsToTextures();
    GlobalCallbacks::Get().gfxInitializedCallbacks.Register(WarmUpPreloadedShaders);
}

void Stop(void*)
{
    DisconnectCursorsFromTextures();
    GlobalCallbacks::Get().gfxInitializedCallbacks.Unregister(WarmUpPreloadedShaders);
    SetForwardRenderLoopFunction(nullptr);
    if (gShellClearIntermediateRenderers != nullptr)
        GetEngineServices().clearIntermediateRenderers = gShellClearIntermediateRenderers;
    SetPlayerRenderManager(nullptr);
    GfxDevice::GetReleaseBuffersCallbacks().Unregister(ReleaseIntermediateRenderersBeforeDeviceBuffers);
    GetBeforeMainGfxDeviceDestroyedCallbacks().Unregister(ReleaseSkyboxBuffers);
    MonoBehaviour::SetRenderObjectListFunction(nullptr);
    ReleaseSkyboxBuffers();
    UninstallBuiltinLightingMaterials();
    DestroyHaloManager();
    DestroyFlareManager();
    DestroyRenderManager();
    DestroyRendererScene();
}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
