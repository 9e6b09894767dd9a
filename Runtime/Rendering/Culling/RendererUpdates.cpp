/*
 * Forwards the processing of queued renderer changes to one registered function, doing nothing
 * while none is registered, and completes the particle jobs first when called through
 * UpdateAllRenderers.
 */
#include "Rendering/Culling/RendererUpdates.h"

#include "Objects/Modules/ModuleInterfaces.h"

namespace
{
UpdateAllRenderersFunction gUpdateAllRenderers = nullptr;
}

void SetUpdateAllRenderersFunction(UpdateAllRenderersFunction function) { gUpdateAllRenderers = function; }
UpdateAllRenderersFunction GetUpdateAllRenderersFunction() { return gUpdateAllRenderers; }

void UpdateAllRenderers(bool includePending)
{
    // The particle jobs finish before the renderers' queued transform updates are processed.
    if (IParticleSystem* particles = GetIParticleSystem())
        particles->SyncJobs();
    // The queue is processed even when there is no particle module.
    UpdateAllRenderersInternal(includePending);
}

void UpdateAllRenderersInternal(bool includePending)
{
    if (gUpdateAllRenderers != nullptr)
        gUpdateAllRenderers(includePending);
}
