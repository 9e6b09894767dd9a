#include "Rendering/Lighting/LightingQuality.h"

#include "Foundation/Log/Log.h"

namespace
{
void ReportMissing() { LogStringOnce("Lighting: no quality settings are connected; lights cast no shadows.", kLogModeWarning); }
int NoShadows()
{
    ReportMissing();
    return 0;
}
float NoShadowDistance()
{
    ReportMissing();
    return 0.0f;
}
int NoShadowResolution()
{
    ReportMissing();
    return 0;
}
int DefaultPixelLightCount()
{
    ReportMissing();
    return 4;
}

const LightingQualityFunctions kStandIns = {NoShadows, NoShadowDistance, NoShadowResolution, DefaultPixelLightCount};
LightingQualityFunctions gFunctions = kStandIns;
}  // namespace

// The table is copied, so the caller's struct may go away after the call, but the functions in it
// must stay callable.
void SetLightingQualitySettings(const LightingQualityFunctions* functions) { gFunctions = functions ? *functions : kStandIns; }
const LightingQualityFunctions& GetLightingQualitySettings() { return gFunctions; }
bool IsLightingQualitySettingsConnected() { return gFunctions.getShadows != kStandIns.getShadows; }
