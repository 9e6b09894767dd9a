// The rendering subsystem's start-up entry: the renderer scene (which joins the engine-wide culling
// listeners) and the render manager are made, script behaviours with "OnRenderObject" join the
// manager's list and those with "OnRenderImage" their camera's image filters, the device tells the
// manager before it releases its buffers, cameras draw through the forward loop, halos and flares find their materials, and the graphics settings' preloaded
// shaders warm up once the device exists; at shutdown the manager goes, then the scene.
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Startup/StartupTable.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Mono/MonoBehaviour.h"
#include "Rendering/Camera.h"
#include "Rendering/Culling/RendererScene.h"
#include "Rendering/Culling/RendererUpdates.h"
#include "Rendering/GraphicsSettings.h"
#include "Rendering/ImageFilters.h"
#include "Rendering/Lighting/Flare.h"
#include "Rendering/Lighting/Halo.h"
#include "Rendering/Lighting/LightingMaterials.h"
#include "Rendering/Lighting/Skybox.h"
#include "Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Rendering/RenderManager.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Shaders/Tinctor/Shader.h"

namespace
{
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

void StartRendering(void*)
{
    CreateRendererScene();
    CreateRenderManager();
    CreateHaloManager();
    // Halos and lens flares draw with the materials of the game's built-in halo and flare shaders.
    InstallBuiltinLightingMaterials();
    MonoBehaviour::SetRenderObjectListFunction(LinkRenderObjectBehaviour);
    InstallScriptImageFilters(true);
    GfxDevice::GetReleaseBuffersCallbacks().Register(ReleaseIntermediateRenderersBeforeDeviceBuffers);
    // The skybox meshes are device buffers kept across frames: they go before their device.
    GetBeforeMainGfxDeviceDestroyedCallbacks().Register(ReleaseSkyboxBuffers);
    // Cameras draw their objects through the forward loop.
    SetForwardRenderLoopFunction(DoForwardRenderLoop);
    GlobalCallbacks::Get().gfxInitializedCallbacks.Register(WarmUpPreloadedShaders);
}

void StopRendering(void*)
{
    GlobalCallbacks::Get().gfxInitializedCallbacks.Unregister(WarmUpPreloadedShaders);
    SetForwardRenderLoopFunction(nullptr);
    GfxDevice::GetReleaseBuffersCallbacks().Unregister(ReleaseIntermediateRenderersBeforeDeviceBuffers);
    GetBeforeMainGfxDeviceDestroyedCallbacks().Unregister(ReleaseSkyboxBuffers);
    MonoBehaviour::SetRenderObjectListFunction(nullptr);
    InstallScriptImageFilters(false);
    ReleaseSkyboxBuffers();
    UninstallBuiltinLightingMaterials();
    DestroyHaloManager();
    DestroyFlareManager();
    DestroyRenderManager();
    DestroyRendererScene();
}

StartupTableRegistration gRenderingStartup(StartRendering, StopRendering);
}  // namespace
