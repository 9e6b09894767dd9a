/*
 * Adds one probe script to the managers' assets, lists it among the runtime scripts and puts it on
 * a scene object. AddProbeScript must run first, because the two later steps dereference the
 * pointer it stores.
 */
#include "DemoPrefs.h"
#include "DemoKit.h"

#include "DemoProbeObject.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"

namespace demoprefs
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
const int64_t kProbeScriptLocalID = 944;
// The probe object takes three consecutive ids from here: 16100 game object, 16101 transform,
// 16102 script.
const int64_t kFirstSceneLocalID = 16100;

bool gPrefsGame = false;
MonoScript* gProbeScript = nullptr;
}  // namespace

void SetPrefsGame(bool prefs) { gPrefsGame = prefs; }
bool IsPrefsGame() { return gPrefsGame; }

void AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gProbeScript = demoprobe::AddProbeScript(preload, managerAssets, "DemoPrefsProbe", kProbeScriptLocalID);
}

void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    demokit::ListRuntimeScript(mono, managers, *gProbeScript, kManagerAssetsFile, kProbeScriptLocalID);
}

bool AddSceneObjects(DemoFileWriter& scene)
{
    return demoprobe::AddProbeObject(scene, *gProbeScript, kProbeScriptLocalID, "Prefs Probe", kFirstSceneLocalID);
}
}  // namespace demoprefs
