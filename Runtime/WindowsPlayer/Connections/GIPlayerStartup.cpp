// The player's start-up entry of global illumination: the render settings project the skybox into
// the ambient probe through the GI subsystem's sky capture (the render settings sit on a lower floor
// and reach it through the function installed here), and the real-time GI module is set up (its
// manager, the IEnlighten interface and the frame's GI slot). Kept apart so that test programs,
// which install these on their own, do not link it.
#include "Foundation/Startup/StartupTable.h"
#include "GI/Enlighten/EnlightenRuntimeManager.h"
#include "GI/Enlighten/GIScriptingBindings.h"
#include "GI/Enlighten/GISkyEnvironment.h"
#include "GI/SkyboxSphericalHarmonics.h"
#include "Rendering/Lighting/RenderSettings.h"

namespace
{
void Start(void*)
{
    RenderSettings::SetSkyboxProbeFunction(gi::SkyboxToSphericalHarmonics);
    SetUpEnlightenModule();
    SetGISkyboxCaptureFunction(gi::CaptureSkyboxEnvironment);
    // Its scripting tables fill their entries of the core registration list.
    InstallGIScriptingBindings();
}

void Stop(void*)
{
    SetGISkyboxCaptureFunction(nullptr);
    CleanUpEnlightenModule();
    RenderSettings::SetSkyboxProbeFunction(nullptr);
}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
