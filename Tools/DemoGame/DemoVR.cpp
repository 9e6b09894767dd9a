#include "DemoVR.h"

#include "GameManagers/BuildSettings.h"
#include "Rendering/Camera.h"

namespace demovr
{
namespace
{
bool gVRGame = false;
}

void SetVRGame(bool on) { gVRGame = on; }
bool IsVRGame() { return gVRGame; }

void AddEnabledDevices(BuildSettings& build)
{
    if (!gVRGame)
        return;
    build.enabledVRDevices.push_back(QorvaStr("split"));
    build.enabledVRDevices.push_back(QorvaStr("None"));
    // Listed after "None": only "-vrmode stereo" and "-vrmode Oculus" reach them.
    build.enabledVRDevices.push_back(QorvaStr("stereo"));
    build.enabledVRDevices.push_back(QorvaStr("Oculus"));
}

void SetUpMainCamera(Camera& camera)
{
    if (gVRGame)
        camera.SetStereoSeparation(kStereoSeparation);
}
}  // namespace demovr
