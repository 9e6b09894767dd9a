/*
 * Adds a probe script, the cluster build setting, a cluster input manager and a probe object to
 * the files of the demo. AddProbeScript has to run before AddManagers and AddSceneObjects, because
 * both dereference the gProbeScript it stores. SetClusterGame also comes before AddManagers, which
 * writes the server address kept in gVRPNServer into the wand input.
 */
#include "DemoCluster.h"
#include "DemoKit.h"

#include "Cluster/ClusterInputManager.h"
#include "DemoProbeObject.h"
#include "GameManagers/BuildSettings.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"

namespace democluster
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
const int64_t kProbeScriptLocalID = 990;
const int64_t kFirstSceneLocalID = 17500;
// Slot 18 of the managers, at local id slot + 1.
const int64_t kClusterInputManagerLocalID = 19;

bool gClusterGame = false;
std::string gVRPNServer;
MonoScript* gProbeScript = nullptr;
}  // namespace

void SetClusterGame(const std::string& vrpnServer)
{
    gClusterGame = true;
    gVRPNServer = vrpnServer;
}

bool IsClusterGame() { return gClusterGame; }

void AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gProbeScript = demoprobe::AddProbeScript(preload, managerAssets, "DemoClusterProbe", kProbeScriptLocalID);
}

void AddManagers(MonoManager& mono, DemoFileWriter& managers, BuildSettings& build)
{
    // The file name and local id here must be those under which AddProbeScript stored the script,
    // or the reference would lead to another object.
    demokit::ListRuntimeScript(mono, managers, *gProbeScript, kManagerAssetsFile, kProbeScriptLocalID);
    build.hasClusterRendering = true;
    ClusterInputManager* inputs = NewObject<ClusterInputManager>();
    inputs->Reset();
    inputs->GetInputs().push_back(ClusterInput("custom", "", "", 0, kClusterInputCustom));
    inputs->GetInputs().push_back(ClusterInput("wand", "Wand", gVRPNServer.c_str(), 0, kClusterInputAxis));
    managers.Add(*inputs, kClusterInputManagerLocalID);
}

bool AddSceneObjects(DemoFileWriter& scene)
{
    return demoprobe::AddProbeObject(scene, *gProbeScript, kProbeScriptLocalID, "Cluster Probe", kFirstSceneLocalID);
}
}  // namespace democluster
