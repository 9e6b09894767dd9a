/*
 * Writes the objects of a network test: five scripts and a prefab into the managers' assets, two
 * network managers into the global managers, and three scene objects whose network views have
 * fixed scene ids. The steps share the script and prefab pointers held in globals, so
 * AddProbeScript must run before the other two writing steps, which dereference them. The scene
 * objects are built by demoprobe::AddProbeObject, which is handed a callback that makes the
 * components specific to each one, together with the functions that write them.
 */
#include "LegacyNetworkDemo.h"
#include "DemoKit.h"

#include "DemoProbeObject.h"
#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Networking/MasterServerInterface.h"
#include "Networking/NetworkManager.h"
#include "Networking/NetworkView.h"
#include "Animation/AnimationClip.h"
#include "Animation/Legacy/Animation.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"

namespace demolegacynetwork
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
// The scripts take 950 to 954 and the prefab's four objects 960 to 963. A new script must stay
// clear of that second range.
const int64_t kProbeScriptLocalID = 950;
const int64_t kEchoScriptLocalID = 951;
const int64_t kMoverScriptLocalID = 952;
const int64_t kAnimatedScriptLocalID = 953;
const int64_t kKickScriptLocalID = 954;
const int64_t kPrefabLocalID = 960;  // the game object; its transform, view and script follow
// The three scene objects start 100 ids apart, which leaves each room for its components without
// meeting the next.
const int64_t kFirstSceneLocalID = 16200;
const int64_t kFirstAnimatedLocalID = 16300;  // the animated object's clip, then its object
const int64_t kFirstKickLocalID = 16400;
const int64_t kNetworkManagerLocalID = 14;  // manager slot 13
const int64_t kMasterServerLocalID = 15;    // manager slot 14

bool gLegacyNetworkGame = false;
MonoScript* gProbeScript = nullptr;
MonoScript* gEchoScript = nullptr;
MonoScript* gMoverScript = nullptr;
MonoScript* gAnimatedScript = nullptr;
MonoScript* gKickScript = nullptr;
// Set by AddPrefab and read when the network manager's prefab map is filled.
GameObject* gPrefab = nullptr;

// Gives the component back its real type before writing, since the writer picks the transfer by
// static type. It has the signature ExtraComponent expects and may be paired only with a component
// that is a NetworkView.
void AddView(DemoFileWriter& file, Qorva::Component& view, int64_t localID) { file.Add(static_cast<NetworkView&>(view), localID); }

// The moving prefab: a game object with a transform, a view observing it and the mover script, in
// the managers' assets (an asset: never active itself; its copies are).
void AddPrefab(PreloadData& preload, DemoFileWriter& managerAssets)
{
    Transform* transform = nullptr;
    gPrefab = demokit::MakeObject("Network Mover", transform);
    NetworkView* view = NewObject<NetworkView>();
    GameObject::AddComponentInternal(*gPrefab, view);
    view->SetObserved(transform);
    MonoBehaviour* mover = demokit::AddBehaviour(*gPrefab, *gMoverScript);
    // The four objects are declared and listed for preloading first, as 960 to 963, and written
    // afterwards. They refer to one another, the view to the transform for one, so their ids are
    // settled before the first is written.
    int64_t id = kPrefabLocalID;
    for (Object* object : {static_cast<Object*>(gPrefab), static_cast<Object*>(transform), static_cast<Object*>(view), static_cast<Object*>(mover)})
    {
        managerAssets.DeclareLocalObject(object->GetInstanceID(), id++);
        preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(object->GetInstanceID()));
    }
    managerAssets.Add(*gPrefab, kPrefabLocalID);
    managerAssets.Add(*transform, kPrefabLocalID + 1);
    managerAssets.Add(*view, kPrefabLocalID + 2);
    // Taken before the type is added, so that it is the index this type will get; the mover is
    // written with it.
    const int16_t scriptType = managerAssets.NextScriptTypeIndex();
    managerAssets.AddScriptType(gMoverScript->GetInstanceID(), gMoverScript->GetName());
    managerAssets.AddScriptComponent(*mover, kPrefabLocalID + 3, scriptType);
}
}  // namespace

void SetLegacyNetworkGame(bool game) { gLegacyNetworkGame = game; }
bool IsLegacyNetworkGame() { return gLegacyNetworkGame; }

// The prefab comes last because its behaviour is made from gMoverScript.
void AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gProbeScript = demoprobe::AddProbeScript(preload, managerAssets, "DemoLegacyNetworkProbe", kProbeScriptLocalID);
    gEchoScript = demoprobe::AddProbeScript(preload, managerAssets, "DemoLegacyNetworkEcho", kEchoScriptLocalID);
    gMoverScript = demoprobe::AddProbeScript(preload, managerAssets, "DemoLegacyNetworkMover", kMoverScriptLocalID);
    gAnimatedScript = demoprobe::AddProbeScript(preload, managerAssets, "DemoLegacyNetworkAnimated", kAnimatedScriptLocalID);
    gKickScript = demoprobe::AddProbeScript(preload, managerAssets, "DemoLegacyNetworkKick", kKickScriptLocalID);
    AddPrefab(preload, managerAssets);
}

// The scripts and the prefab live in another file, so they are declared here as external, each
// with the local id it was written under there. The pairs must agree with AddProbeScript and
// AddPrefab, or a reference would lead to the wrong object.
void AddNetworkManagers(MonoManager& mono, DemoFileWriter& managers)
{
    for (MonoScript* script : {gProbeScript, gEchoScript, gMoverScript, gAnimatedScript, gKickScript})
        mono.GetMonoScriptManager().GetRuntimeScripts().insert(script->GetInstanceID());
    managers.DeclareExternalObject(gProbeScript->GetInstanceID(), kManagerAssetsFile, kProbeScriptLocalID);
    managers.DeclareExternalObject(gEchoScript->GetInstanceID(), kManagerAssetsFile, kEchoScriptLocalID);
    managers.DeclareExternalObject(gMoverScript->GetInstanceID(), kManagerAssetsFile, kMoverScriptLocalID);
    managers.DeclareExternalObject(gAnimatedScript->GetInstanceID(), kManagerAssetsFile, kAnimatedScriptLocalID);
    managers.DeclareExternalObject(gKickScript->GetInstanceID(), kManagerAssetsFile, kKickScriptLocalID);
    managers.DeclareExternalObject(gPrefab->GetInstanceID(), kManagerAssetsFile, kPrefabLocalID);
    NetworkManager* network = NewObject<NetworkManager>();
    network->Reset();
    network->SetDebugLevel(2);
    QorvaGUID guid;
    // The GUID is copied word by word; it is the key under which the map yields the prefab.
    for (int i = 0; i < 4; ++i)
        guid.data[i] = kMoverPrefabGUID[i];
    // The entry refers to the prefab by instance id, which the external declaration above ties to
    // id 960 of the managers' assets.
    network->GetAssetToPrefab()[guid] = PPtr<GameObject>::FromInstanceID(gPrefab->GetInstanceID());
    managers.Add(*network, kNetworkManagerLocalID);
    MasterServerInterface* master = NewObject<MasterServerInterface>();
    master->Reset();
    managers.Add(*master, kMasterServerLocalID);
}

namespace
{
// The counterpart of AddView for an Animation, with the same demand on the component passed in.
void AddAnimation(DemoFileWriter& file, Qorva::Component& animation, int64_t localID) { file.Add(static_cast<Animation&>(animation), localID); }

// The animated object: an Animation with the legacy clip "Sway" (not played by itself), the network
// view (scene id 2) that observes it and the DemoLegacyNetworkAnimated script.
bool AddAnimatedObject(DemoFileWriter& scene)
{
    // The clip moves x from -1 to 1 in two seconds, at rest at both ends, and passes 0 after one
    // second. Its last key differs from its first, so each loop jumps back from 1 to -1.
    AnimationClip* sway = NewObject<AnimationClip>();
    sway->SetName("Sway");
    sway->SetLegacy(true);
    sway->SetSampleRate(30.0f);
    sway->SetWrapMode(2);  // Loop
    Vector3Curve& move = sway->GetPositionCurves().emplace_back();
    move.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(-1, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    move.curve.AddKey(KeyframeTpl<Vector3f>(2.0f, Vector3f(1, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    // The clip is declared before the object that uses it, so that the Animation's reference has
    // an id to be written with. It takes 16300, and the object's own ids start at 16301.
    scene.DeclareLocalObject(sway->GetInstanceID(), kFirstAnimatedLocalID);
    const bool added = demoprobe::AddProbeObject(scene, *gAnimatedScript, kAnimatedScriptLocalID, "Legacy Network Animated", kFirstAnimatedLocalID + 1,
                                                 [sway](MonoBehaviour& script) {
                                                     // The callback makes the components and returns
                                                     // them; attaching and writing them is left to
                                                     // AddProbeObject. The clip is captured as a pointer,
                                                     // so the one listed here is the one written below.
                                                     Animation* animation = NewObject<Animation>();
                                                     animation->SetPlayAutomatically(false);
                                                     animation->GetClips().push_back(PPtr<AnimationClip>(sway));
                                                     NetworkView* view = NewObject<NetworkView>();
                                                     view->SetObserved(animation);
                                                     // Scene ids tell the views apart between machines,
                                                     // so the 1, 2 and 3 used in this file must stay
                                                     // distinct.
                                                     view->SetStoredViewID(NetworkViewID::MakeSceneID(2));
                                                     (void)script;
                                                     return std::vector<demoprobe::ExtraComponent>{{animation, nullptr, 0, AddAnimation},
                                                                                                   {view, nullptr, 0, AddView}};
                                                 });
    scene.Add(*sway, kFirstAnimatedLocalID);
    return added;
}

// The kick object: the DemoLegacyNetworkKick script and a network view (scene id 3) observing it.
bool AddKickObject(DemoFileWriter& scene)
{
    return demoprobe::AddProbeObject(scene, *gKickScript, kKickScriptLocalID, "Legacy Network Kick", kFirstKickLocalID, [](MonoBehaviour& kick) {
        NetworkView* view = NewObject<NetworkView>();
        // The view observes the script itself, which is why the callback receives the behaviour.
        view->SetObserved(&kick);
        view->SetStoredViewID(NetworkViewID::MakeSceneID(3));
        return std::vector<demoprobe::ExtraComponent>{{view, nullptr, 0, AddView}};
    });
}
}  // namespace

bool AddSceneObjects(DemoFileWriter& scene)
{
    // Stops at the first object that fails; the writer may then already hold part of the scene, so
    // false means the file is of no use.
    if (!AddAnimatedObject(scene) || !AddKickObject(scene))
        return false;
    // The probe's view carries its calls and its counter (scene id 1 on every machine); a second
    // script declares one of its calls too.
    return demoprobe::AddProbeObject(scene, *gProbeScript, kProbeScriptLocalID, "Legacy Network Probe", kFirstSceneLocalID,
                                     [](MonoBehaviour& probe) {
                                         NetworkView* view = NewObject<NetworkView>();
                                         view->SetObserved(&probe);
                                         view->SetStoredViewID(NetworkViewID::MakeSceneID(1));
                                         // A component that is a script comes with its MonoScript
                                         // and local id and no write function, while the view
                                         // comes with a write function and no script.
                                         MonoBehaviour* echo = NewObject<MonoBehaviour>();
                                         echo->SetScript(PPtr<MonoScript>::FromInstanceID(gEchoScript->GetInstanceID()));
                                         return std::vector<demoprobe::ExtraComponent>{{view, nullptr, 0, AddView},
                                                                                       {echo, gEchoScript, kEchoScriptLocalID, nullptr}};
                                     });
}
}  // namespace demolegacynetwork
