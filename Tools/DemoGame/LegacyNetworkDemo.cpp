#include "LegacyNetworkDemo.h"

#include "DemoProbeObject.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Networking/NetworkManager.h"

namespace demolegacynetwork
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
const int64_t kProbeScriptLocalID = 950;
const int64_t kFirstSceneLocalID = 16200;
const int64_t kNetworkManagerLocalID = 14;  // manager slot 13

bool gLegacyNetworkGame = false;
MonoScript* gProbeScript = nullptr;
}  // namespace

void SetLegacyNetworkGame(bool game) { gLegacyNetworkGame = game; }
bool IsLegacyNetworkGame() { return gLegacyNetworkGame; }

void AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gProbeScript = demoprobe::AddProbeScript(preload, managerAssets, "DemoLegacyNetworkProbe", kProbeScriptLocalID);
}

void AddNetworkManagers(MonoManager& mono, DemoFileWriter& managers)
{
    mono.GetMonoScriptManager().GetRuntimeScripts().insert(gProbeScript->GetInstanceID());
    managers.DeclareExternalObject(gProbeScript->GetInstanceID(), kManagerAssetsFile, kProbeScriptLocalID);
    NetworkManager* network = NewObject<NetworkManager>();
    network->Reset();
    network->SetDebugLevel(2);
    managers.Add(*network, kNetworkManagerLocalID);
}

bool AddSceneObjects(DemoFileWriter& scene)
{
    return demoprobe::AddProbeObject(scene, *gProbeScript, kProbeScriptLocalID, "Legacy Network Probe", kFirstSceneLocalID);
}
}  // namespace demolegacynetwork
