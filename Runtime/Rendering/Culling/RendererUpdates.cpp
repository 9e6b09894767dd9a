#include "Rendering/Culling/RendererUpdates.h"

namespace
{
UpdateAllRenderersFunction gUpdateAllRenderers = nullptr;
}

void SetUpdateAllRenderersFunction(UpdateAllRenderersFunction function) { gUpdateAllRenderers = function; }

void UpdateAllRenderers(bool includePending)
{
    if (gUpdateAllRenderers != nullptr)
        gUpdateAllRenderers(includePending);
}
