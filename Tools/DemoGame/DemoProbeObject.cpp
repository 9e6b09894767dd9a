#include "DemoProbeObject.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"

namespace demoprobe
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
}

MonoScript* AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets, const char* className, int64_t localID)
{
    MonoScript* script = NewObject<MonoScript>();
    script->SetName(className);
    script->Init(className, "", "Assembly-CSharp.dll");
    preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(script->GetInstanceID()));
    managerAssets.DeclareLocalObject(script->GetInstanceID(), localID);
    managerAssets.Add(*script, localID);
    return script;
}

bool AddProbeObject(DemoFileWriter& scene, MonoScript& script, int64_t scriptLocalID, const char* objectName, int64_t firstLocalID)
{
    GameObject* node = NewObject<GameObject>();
    node->SetName(objectName);
    node->SetActiveBitInternal(true);
    Transform* transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*node, transform);
    MonoBehaviour* probe = NewObject<MonoBehaviour>();
    GameObject::AddComponentInternal(*node, probe);
    probe->SetScript(PPtr<MonoScript>::FromInstanceID(script.GetInstanceID()));

    int64_t id = firstLocalID;
    for (Object* object : {static_cast<Object*>(node), static_cast<Object*>(transform), static_cast<Object*>(probe)})
        scene.DeclareLocalObject(object->GetInstanceID(), id++);
    scene.DeclareExternalObject(script.GetInstanceID(), kManagerAssetsFile, scriptLocalID);
    const int16_t scriptType = scene.NextScriptTypeIndex();
    if (!scene.AddScriptType(script.GetInstanceID(), script.GetName()))
        return false;
    id = firstLocalID;
    scene.Add(*node, id++);
    scene.Add(*transform, id++);
    scene.AddScriptComponent(*probe, id++, scriptType);
    return true;
}
}  // namespace demoprobe
