#include "QNetDemo.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"

namespace demoqnet
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
const int64_t kProbeScriptLocalID = 940;
const int64_t kFirstSceneLocalID = 16000;

bool gQNetGame = false;
MonoScript* gProbeScript = nullptr;
}  // namespace

void SetQNetGame(bool qnet) { gQNetGame = qnet; }
bool IsQNetGame() { return gQNetGame; }

void AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gProbeScript = NewObject<MonoScript>();
    gProbeScript->SetName("DemoQNetProbe");
    gProbeScript->Init("DemoQNetProbe", "", "Assembly-CSharp.dll");
    preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(gProbeScript->GetInstanceID()));
    managerAssets.DeclareLocalObject(gProbeScript->GetInstanceID(), kProbeScriptLocalID);
    managerAssets.Add(*gProbeScript, kProbeScriptLocalID);
}

void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    mono.GetMonoScriptManager().GetRuntimeScripts().insert(gProbeScript->GetInstanceID());
    managers.DeclareExternalObject(gProbeScript->GetInstanceID(), kManagerAssetsFile, kProbeScriptLocalID);
    mono.GetAssemblyNames().push_back("QorvaEngine.Networking.dll");
}

bool AddSceneObjects(DemoFileWriter& scene)
{
    GameObject* node = NewObject<GameObject>();
    node->SetName("QNet Probe");
    node->SetActiveBitInternal(true);
    Transform* transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*node, transform);
    MonoBehaviour* probe = NewObject<MonoBehaviour>();
    GameObject::AddComponentInternal(*node, probe);
    probe->SetScript(PPtr<MonoScript>::FromInstanceID(gProbeScript->GetInstanceID()));

    int64_t id = kFirstSceneLocalID;
    for (Object* object : {static_cast<Object*>(node), static_cast<Object*>(transform), static_cast<Object*>(probe)})
        scene.DeclareLocalObject(object->GetInstanceID(), id++);
    scene.DeclareExternalObject(gProbeScript->GetInstanceID(), kManagerAssetsFile, kProbeScriptLocalID);
    const int16_t scriptType = scene.NextScriptTypeIndex();
    if (!scene.AddScriptType(gProbeScript->GetInstanceID(), "DemoQNetProbe"))
        return false;
    id = kFirstSceneLocalID;
    scene.Add(*node, id++);
    scene.Add(*transform, id++);
    scene.AddScriptComponent(*probe, id++, scriptType);
    return true;
}
}  // namespace demoqnet
