/*
 * Adds a VR setup to the demo's build, managers, scene and main camera through separate hooks that
 * do nothing while the game is off. SetVRGame has to come first: AddProbeScript creates the script
 * only if the switch is on, and the two hooks after it go by that pointer.
 */
#include "DemoVR.h"
#include "DemoKit.h"

#include "DemoProbeObject.h"
#include "GameManagers/BuildSettings.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Rendering/Camera.h"

namespace demovr
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
const int64_t kProbeScriptLocalID = 995;
const int64_t kFirstSceneLocalID = 17800;

bool gVRGame = false;
bool gSinglePassStereo = false;
// Stays null outside the VR game, which is what AddRuntimeScript and AddSceneObjects test.
MonoScript* gProbeScript = nullptr;
}

void SetVRGame(bool on) { gVRGame = on; }
bool IsVRGame() { return gVRGame; }
void SetSinglePassStereoGame(bool on) { gSinglePassStereo = on; }
// Single pass alone does not count: without the VR game this is false.
bool IsSinglePassStereoGame() { return gVRGame && gSinglePassStereo; }

void AddEnabledDevices(BuildSettings& build)
{
    if (!gVRGame)
        return;
    build.enabledVRDevices.push_back(QorvaStr("split"));
    build.enabledVRDevices.push_back(QorvaStr("None"));
    // Listed after "None": only "-vrmode stereo" and "-vrmode Oculus" reach them.
    build.enabledVRDevices.push_back(QorvaStr("stereo"));
    build.enabledVRDevices.push_back(QorvaStr("Oculus"));
    build.enabledVRDevices.push_back(QorvaStr("OpenVR"));
}

void AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    if (gVRGame)
        gProbeScript = demoprobe::AddProbeScript(preload, managerAssets, "DemoVRProbe", kProbeScriptLocalID);
}

void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    if (gProbeScript == nullptr)
        return;
    demokit::ListRuntimeScript(mono, managers, *gProbeScript, kManagerAssetsFile, kProbeScriptLocalID);
}

bool AddSceneObjects(DemoFileWriter& scene)
{
    // With no probe script there is nothing to add, and that counts as success; false means adding
    // the probe failed.
    return gProbeScript == nullptr || demoprobe::AddProbeObject(scene, *gProbeScript, kProbeScriptLocalID, "VR Probe", kFirstSceneLocalID);
}

void SetUpMainCamera(Camera& camera)
{
    if (gVRGame)
        camera.SetStereoSeparation(kStereoSeparation);
}
}  // namespace demovr
