// The player's start-up entry of global illumination: the render settings project the skybox into
// the ambient probe through the GI subsystem's sky capture (the render settings sit on a lower floor
// and reach it through the function installed here). Kept apart so that test programs, which
// install it on their own, do not link it.
#include "Foundation/Startup/StartupTable.h"
#include "GI/SkyboxSphericalHarmonics.h"
#include "Rendering/Lighting/RenderSettings.h"

namespace
{
void Start(void*) { RenderSettings::SetSkyboxProbeFunction(gi::SkyboxToSphericalHarmonics); }

void Stop(void*) { RenderSettings::SetSkyboxProbeFunction(nullptr); }

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
