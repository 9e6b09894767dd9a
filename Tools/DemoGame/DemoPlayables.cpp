#include "DemoPlayables.h"

#include "Mono/MonoBehaviour.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"

namespace demoplayables
{
MonoScript* Script()
{
    static MonoScript* script = nullptr;
    if (script == nullptr)
    {
        script = NewObject<MonoScript>();
        script->SetName("DemoPlayables");
        script->Init("DemoPlayables", "", "Assembly-CSharp.dll");
    }
    return script;
}

bool AddSceneObjects(DemoFileWriter& file, const char* managerAssets, int64_t scriptLocalID, int64_t firstLocalID)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName("Playables");
    go->SetActiveBitInternal(true);
    Transform* transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*go, transform);
    MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
    GameObject::AddComponentInternal(*go, behaviour);
    behaviour->SetScript(PPtr<MonoScript>::FromInstanceID(Script()->GetInstanceID()));

    file.DeclareExternalObject(Script()->GetInstanceID(), managerAssets, scriptLocalID);
    file.DeclareLocalObject(go->GetInstanceID(), firstLocalID);
    file.DeclareLocalObject(transform->GetInstanceID(), firstLocalID + 1);
    file.DeclareLocalObject(behaviour->GetInstanceID(), firstLocalID + 2);
    const int16_t scriptTypeIndex = file.NextScriptTypeIndex();
    if (!file.AddScriptType(Script()->GetInstanceID(), "DemoPlayables"))
        return false;
    file.Add(*go, firstLocalID);
    file.Add(*transform, firstLocalID + 1);
    file.AddScriptComponent(*behaviour, firstLocalID + 2, scriptTypeIndex);
    return true;
}
}  // namespace demoplayables
