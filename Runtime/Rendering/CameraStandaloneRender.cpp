// Rendering a camera once, now, outside the frame's camera walk (scripts' Camera.Render and the
// reflection probes' card captures).

#include "Rendering/Camera.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/CullResults.h"
#include "Rendering/RenderManager.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Objects/Modules/ModuleInterfaces.h"

void Camera::StandaloneRender(int renderFlags, Shader* replacementShader, int replacementTag)
{
    // The particle jobs of the frame finish before anything is drawn.
    if (IParticleSystem* particles = GetIParticleSystem())
        particles->SyncJobs();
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
