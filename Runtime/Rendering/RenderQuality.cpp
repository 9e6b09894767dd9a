#include "Rendering/RenderQuality.h"

#include "Foundation/Log/Log.h"

namespace
{
RenderQualityValues RenderQualityStandIn()
{
    LogStringOnce("Lighting: no quality settings are connected; lights cast no shadows.", kLogModeWarning);
    return RenderQualityValues();
}

RenderQualityFunction gRenderQualityFunction = RenderQualityStandIn;
}  // namespace

void SetRenderQualityFunction(RenderQualityFunction function) { gRenderQualityFunction = function != nullptr ? function : RenderQualityStandIn; }
RenderQualityValues GetRenderQualityValues() { return gRenderQualityFunction(); }
bool IsRenderQualityConnected() { return gRenderQualityFunction != RenderQualityStandIn; }
