// Rendering a camera once, now, outside the frame's camera walk (scripts' Camera.Render and the
// reflection probes' card captures).

#include "Rendering/Camera.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/CullResults.h"
#include "Rendering/RenderManager.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Rendering/Culling/RendererUpdates.h"
#include "Rendering/Lighting/LightProbeProxyVolume.h"

void PrepareRenderersForRendering()
{
    // The particle jobs of the frame finish first (the particle renderers' bounds are final), then
    // the probe volumes resample when needed, then the renderers queued since the last frame (or
    // during this one) enter or leave the scene.
    if (IParticleSystem* particles = GetIParticleSystem())
        particles->SyncJobs();
    if (LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManagerPtr())
        volumes->UpdateAll();
    UpdateAllRenderersInternal(true);
}

void Camera::StandaloneRender(int renderFlags, Shader* replacementShader, int replacementTag)
{
    PrepareRenderersForRendering();
    // The UI emits its canvases for this camera (a preview camera has none).
    if (GetCameraType() != 4)
    {
        if (gPlayerLoopCallbacks.uiCanvasRebuild != nullptr)
            gPlayerLoopCallbacks.uiCanvasRebuild();
        if (gPlayerLoopCallbacks.ui40 != nullptr)
            gPlayerLoopCallbacks.ui40();
        GlobalCallbacks::Get().cameraStandaloneRenderCallbacks.Invoke(this);
    }
    GfxDevice* device = GetGfxDevice();
    RenderManager* manager = GetRenderManagerPtr();
    if (device == nullptr || manager == nullptr)
        return;
    CameraSavedRenderState saved;
    const bool restore = (renderFlags & kRenderFlagDontRestoreState) == 0;
    if (restore)
        saved.Save(*device, *manager);
    manager->SetCurrentCamera(this);
    if (IsImplicitAspect())
        ResetAspect();
    CameraCullingParameters parameters = {};
    parameters.camera = this;
    parameters.replacementShader = replacementShader;
    parameters.replacementTag = replacementTag;
    parameters.cullFlag = kCullFlagForceEvenIfCameraIsNotActive | kCullFlagNeedsLighting | (GetUseOcclusionCulling() ? kCullFlagOcclusionCull : 0);
    CullResults results;
    CustomCull(parameters, results);
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
    {
        device->BeginFrame();
        if (!device->IsValidState())
        {
            device->EndFrame();
            return;
        }
    }
    const int flags = renderFlags | kRenderFlagStandalone | (replacementShader != nullptr ? kRenderFlagNoScriptMessages : 0);
    UpdateVelocity();
    Render(results, GetGlobalPassContextPtr(), flags);
    ClearIntermediateRenderers(0);
    if (restore)
        saved.Restore(*device, *manager);
    if (beganFrame)
        device->EndFrame();
}
