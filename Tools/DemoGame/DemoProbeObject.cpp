/*
 * Builds a probe's game object in memory, then writes it and its components to the scene under
 * consecutive local ids. One component list drives both the declaring and the writing pass, so its
 * order decides the ids. Script components also need a link to their script asset in the managers'
 * assets file.
 */
#include "DemoProbeObject.h"
#include "DemoKit.h"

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
    return demokit::AddManagerScript(className, localID, preload, managerAssets);
}

bool AddProbeObject(DemoFileWriter& scene, MonoScript& script, int64_t scriptLocalID, const char* objectName, int64_t firstLocalID,
                    const ExtraComponents& extra)
{
    Transform* transform = nullptr;
    GameObject* node = demokit::MakeObject(objectName, transform);
    MonoBehaviour* probe = demokit::AddBehaviour(*node, script);
    std::vector<ExtraComponent> components = {
        {transform, nullptr, 0, [](DemoFileWriter& file, Qorva::Component& c, int64_t localID) { file.Add(static_cast<Transform&>(c), localID); }},
        {probe, &script, scriptLocalID, nullptr}};
    // An empty function, the default, adds nothing. Otherwise it is called once the probe exists,
    // so extras can refer to it.
    if (extra)
        for (const ExtraComponent& more : extra(*probe))
        {
            GameObject::AddComponentInternal(*node, more.component);
            components.push_back(more);
        }

    // Every id is declared before anything is written, so objects can refer to ones that come
    // later. With first id 16100 and one extra, the extra gets 16103.
    int64_t id = firstLocalID;
    scene.DeclareLocalObject(node->GetInstanceID(), id++);
    for (const ExtraComponent& component : components)
        scene.DeclareLocalObject(component.component->GetInstanceID(), id++);
    // Restarting at the first id makes the second pass repeat the numbers just declared.
    id = firstLocalID;
    scene.Add(*node, id++);
    for (const ExtraComponent& component : components)
    {
        // Without a script, `add` is called unchecked, so such an entry must supply it.
        if (component.script == nullptr)
        {
            component.add(scene, *component.component, id++);
            continue;
        }
        scene.DeclareExternalObject(component.script->GetInstanceID(), kManagerAssetsFile, component.scriptLocalID);
        if (!demokit::AddScriptBehaviour(scene, static_cast<MonoBehaviour&>(*component.component), id++, *component.script,
                                         component.script->GetName()))
            return false;
    }
    return true;
}
}  // namespace demoprobe
