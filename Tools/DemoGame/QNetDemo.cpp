/*
 * Adds one probe script and its scene object to the demo, through helpers shared in demoprobe and
 * demokit. AddProbeScript must run first: it sets the pointer that AddRuntimeScript and
 * AddSceneObjects dereference.
 */
#include "QNetDemo.h"
#include "DemoKit.h"

#include "DemoProbeObject.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"

namespace demoqnet
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
// Passed when the script is added, listed as a runtime script and attached in the scene, so all
// three steps must keep using this one value.
const int64_t kProbeScriptLocalID = 940;
const int64_t kFirstSceneLocalID = 16000;

bool gQNetGame = false;
MonoScript* gProbeScript = nullptr;
}  // namespace

void SetQNetGame(bool qnet) { gQNetGame = qnet; }
bool IsQNetGame() { return gQNetGame; }

void AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gProbeScript = demoprobe::AddProbeScript(preload, managerAssets, "DemoQNetProbe", kProbeScriptLocalID);
}

void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    demokit::ListRuntimeScript(mono, managers, *gProbeScript, kManagerAssetsFile, kProbeScriptLocalID);
    mono.GetAssemblyNames().push_back("QorvaEngine.Networking.dll");
}

bool AddSceneObjects(DemoFileWriter& scene)
{
    // The helper's result goes straight back to the caller; nothing is logged or retried here.
    return demoprobe::AddProbeObject(scene, *gProbeScript, kProbeScriptLocalID, "QNet Probe", kFirstSceneLocalID);
}
}  // namespace demoqnet
