#include "LegacyNetworkDemo.h"

#include "DemoProbeObject.h"
#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Networking/MasterServerInterface.h"
#include "Networking/NetworkManager.h"
#include "Networking/NetworkView.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"

namespace demolegacynetwork
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
const int64_t kProbeScriptLocalID = 950;
const int64_t kEchoScriptLocalID = 951;
const int64_t kMoverScriptLocalID = 952;
const int64_t kPrefabLocalID = 960;  // the game object; its transform, view and script follow
const int64_t kFirstSceneLocalID = 16200;
const int64_t kNetworkManagerLocalID = 14;  // manager slot 13
const int64_t kMasterServerLocalID = 15;    // manager slot 14

bool gLegacyNetworkGame = false;
MonoScript* gProbeScript = nullptr;
MonoScript* gEchoScript = nullptr;
MonoScript* gMoverScript = nullptr;
GameObject* gPrefab = nullptr;

void AddView(DemoFileWriter& file, Qorva::Component& view, int64_t localID) { file.Add(static_cast<NetworkView&>(view), localID); }

// The moving prefab: a game object with a transform, a view observing it and the mover script, in
// the managers' assets (an asset: never active itself; its copies are).
void AddPrefab(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gPrefab = NewObject<GameObject>();
    gPrefab->SetName("Network Mover");
    gPrefab->SetActiveBitInternal(true);
    Transform* transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*gPrefab, transform);
    NetworkView* view = NewObject<NetworkView>();
    GameObject::AddComponentInternal(*gPrefab, view);
    view->SetObserved(transform);
    MonoBehaviour* mover = NewObject<MonoBehaviour>();
    GameObject::AddComponentInternal(*gPrefab, mover);
    mover->SetScript(PPtr<MonoScript>::FromInstanceID(gMoverScript->GetInstanceID()));
    int64_t id = kPrefabLocalID;
    for (Object* object : {static_cast<Object*>(gPrefab), static_cast<Object*>(transform), static_cast<Object*>(view), static_cast<Object*>(mover)})
    {
        managerAssets.DeclareLocalObject(object->GetInstanceID(), id++);
        preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(object->GetInstanceID()));
    }
    managerAssets.Add(*gPrefab, kPrefabLocalID);
    managerAssets.Add(*transform, kPrefabLocalID + 1);
    managerAssets.Add(*view, kPrefabLocalID + 2);
    const int16_t scriptType = managerAssets.NextScriptTypeIndex();
    managerAssets.AddScriptType(gMoverScript->GetInstanceID(), gMoverScript->GetName());
    managerAssets.AddScriptComponent(*mover, kPrefabLocalID + 3, scriptType);
}
}  // namespace

void SetLegacyNetworkGame(bool game) { gLegacyNetworkGame = game; }
bool IsLegacyNetworkGame() { return gLegacyNetworkGame; }

void AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gProbeScript = demoprobe::AddProbeScript(preload, managerAssets, "DemoLegacyNetworkProbe", kProbeScriptLocalID);
    gEchoScript = demoprobe::AddProbeScript(preload, managerAssets, "DemoLegacyNetworkEcho", kEchoScriptLocalID);
    gMoverScript = demoprobe::AddProbeScript(preload, managerAssets, "DemoLegacyNetworkMover", kMoverScriptLocalID);
    AddPrefab(preload, managerAssets);
}

void AddNetworkManagers(MonoManager& mono, DemoFileWriter& managers)
{
    for (MonoScript* script : {gProbeScript, gEchoScript, gMoverScript})
        mono.GetMonoScriptManager().GetRuntimeScripts().insert(script->GetInstanceID());
    managers.DeclareExternalObject(gProbeScript->GetInstanceID(), kManagerAssetsFile, kProbeScriptLocalID);
    managers.DeclareExternalObject(gEchoScript->GetInstanceID(), kManagerAssetsFile, kEchoScriptLocalID);
    managers.DeclareExternalObject(gMoverScript->GetInstanceID(), kManagerAssetsFile, kMoverScriptLocalID);
    managers.DeclareExternalObject(gPrefab->GetInstanceID(), kManagerAssetsFile, kPrefabLocalID);
    NetworkManager* network = NewObject<NetworkManager>();
    network->Reset();
    network->SetDebugLevel(2);
    QorvaGUID guid;
    for (int i = 0; i < 4; ++i)
        guid.data[i] = kMoverPrefabGUID[i];
    network->GetAssetToPrefab()[guid] = PPtr<GameObject>::FromInstanceID(gPrefab->GetInstanceID());
    managers.Add(*network, kNetworkManagerLocalID);
    MasterServerInterface* master = NewObject<MasterServerInterface>();
    master->Reset();
    managers.Add(*master, kMasterServerLocalID);
}

bool AddSceneObjects(DemoFileWriter& scene)
{
    // The probe's view carries its calls and its counter (scene id 1 on every machine); a second
    // script declares one of its calls too.
    return demoprobe::AddProbeObject(scene, *gProbeScript, kProbeScriptLocalID, "Legacy Network Probe", kFirstSceneLocalID,
                                     [](MonoBehaviour& probe) {
                                         NetworkView* view = NewObject<NetworkView>();
                                         view->SetObserved(&probe);
                                         view->SetStoredViewID(NetworkViewID::MakeSceneID(1));
                                         MonoBehaviour* echo = NewObject<MonoBehaviour>();
                                         echo->SetScript(PPtr<MonoScript>::FromInstanceID(gEchoScript->GetInstanceID()));
                                         return std::vector<demoprobe::ExtraComponent>{{view, nullptr, 0, AddView},
                                                                                       {echo, gEchoScript, kEchoScriptLocalID, nullptr}};
                                     });
}
}  // namespace demolegacynetwork
