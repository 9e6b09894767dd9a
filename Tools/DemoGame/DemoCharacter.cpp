#include "DemoCharacter.h"
#include "DemoKit.h"

#include "DemoFileWriter.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Physics/BoxCollider.h"
#include "Physics/CharacterController.h"

namespace democharacter
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
const int64_t kScriptLocalID = 905;
// After the physics game's own objects.
const int64_t kFirstSceneLocalID = 9100;

MonoScript* gScript = nullptr;

using demokit::MakeNode;
using demokit::Node;
}  // namespace

void AddScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gScript = demokit::AddManagerScript("DemoCharacterWalker", kScriptLocalID, preload, managerAssets);
}

void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    demokit::ListRuntimeScript(mono, managers, *gScript, kManagerAssetsFile, kScriptLocalID);
}

bool AddSceneObjects(DemoFileWriter& scene)
{
    // The step: a static box on the ground (drawn nowhere).
    Node step = MakeNode("Character Step", Vector3f(kStepCentre[0], kStepCentre[1], kStepCentre[2]));
    step.transform->SetLocalScale(Vector3f(kStepSize[0], kStepSize[1], kStepSize[2]));
    BoxCollider* stepBox = NewObject<BoxCollider>();
    stepBox->Reset();
    GameObject::AddComponentInternal(*step.gameObject, stepBox);

    // The character: the controller's defaults (radius 0.3, height 2, step offset 0.3, skin 0.08).
    Node character = MakeNode("Character", Vector3f(kStart[0], kStart[1], kStart[2]));
    CharacterController* controller = NewObject<CharacterController>();
    controller->Reset();
    GameObject::AddComponentInternal(*character.gameObject, controller);
    MonoBehaviour* walker = NewObject<MonoBehaviour>();
    GameObject::AddComponentInternal(*character.gameObject, walker);
    walker->SetScript(PPtr<MonoScript>::FromInstanceID(gScript->GetInstanceID()));

    Object* const objects[] = {step.gameObject, step.transform, stepBox, character.gameObject, character.transform, controller, walker};
    int64_t id = demokit::DeclareObjects(scene, objects, kFirstSceneLocalID);
    scene.DeclareExternalObject(gScript->GetInstanceID(), kManagerAssetsFile, kScriptLocalID);
    const int16_t scriptType = scene.NextScriptTypeIndex();
    if (!scene.AddScriptType(gScript->GetInstanceID(), "DemoCharacterWalker"))
        return false;
    id = kFirstSceneLocalID;
    scene.Add(*step.gameObject, id++);
    scene.Add(*step.transform, id++);
    scene.Add(*stepBox, id++);
    scene.Add(*character.gameObject, id++);
    scene.Add(*character.transform, id++);
    scene.Add(*controller, id++);
    scene.AddScriptComponent(*walker, id++, scriptType);
    return true;
}
}  // namespace democharacter
