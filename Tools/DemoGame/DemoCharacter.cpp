/*
 * Adds the walking character, its step and the trigger test to the physics game's scene, and
 * registers the two scripts they use. AddScript fills the two script pointers that
 * AddRuntimeScript and AddSceneObjects dereference, so it goes first. Objects are built in memory,
 * declared under consecutive local ids, then added to the scene in that same order.
 * AddSceneObjects writes the step and the character and then hands over to AddTriggerObjects,
 * which uses an id range of its own.
 */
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
// These ids address the scripts inside the managers' assets file; creation, runtime listing and
// scene references must all use the same ones.
const int64_t kScriptLocalID = 905;
const int64_t kTriggerScriptLocalID = 909;
// After the physics game's own objects.
const int64_t kFirstSceneLocalID = 9100;
// The first group uses 9100 to 9106, so it can grow up to 9149 before it meets this range.
const int64_t kFirstTriggerSceneLocalID = 9150;

MonoScript* gScript = nullptr;
MonoScript* gTriggerScript = nullptr;

using demokit::MakeNode;
using demokit::Node;

// A static trigger box of that centre and size.
Node MakeTrigger(const char* name, const float centre[3], const float size[3], BoxCollider*& box)
{
    Node node = MakeNode(name, Vector3f(centre[0], centre[1], centre[2]));
    // The collider keeps its default size, and the transform's scale makes it the wanted box.
    node.transform->SetLocalScale(Vector3f(size[0], size[1], size[2]));
    box = NewObject<BoxCollider>();
    box->Reset();
    // A trigger reports contacts without blocking, so a controller can walk through it or stand in
    // it.
    box->SetIsTrigger(true);
    GameObject::AddComponentInternal(*node.gameObject, box);
    return node;
}

// A controller with the defaults and the trigger script.
Node MakeTriggerCharacter(const char* name, const float start[3], CharacterController*& controller, MonoBehaviour*& script)
{
    Node node = MakeNode(name, Vector3f(start[0], start[1], start[2]));
    controller = NewObject<CharacterController>();
    controller->Reset();
    GameObject::AddComponentInternal(*node.gameObject, controller);
    script = demokit::AddBehaviour(*node.gameObject, *gTriggerScript);
    return node;
}

// Writes 14 objects, ids 9150 to 9163: three for each trigger box, then four for each character.
// Returns false if the script type can't be added.
bool AddTriggerObjects(DemoFileWriter& scene)
{
    BoxCollider *walkerBox = nullptr, *sitterBox = nullptr;
    // This box spans x -6.5 to -5.5. The walker starts at x -9 and moves at 2 m/s, so its centre
    // enters after 1.25 s and leaves after 1.75 s. The sitter's centre is inside its box from the
    // start.
    Node walkerTrigger = MakeTrigger("Walker Trigger", kWalkerTriggerCentre, kWalkerTriggerSize, walkerBox);
    Node sitterTrigger = MakeTrigger("Sitter Trigger", kSitterTriggerCentre, kSitterTriggerSize, sitterBox);
    CharacterController *walkerController = nullptr, *sitterController = nullptr;
    MonoBehaviour *walkerScript = nullptr, *sitterScript = nullptr;
    Node walker = MakeTriggerCharacter("Trigger Walker", kTriggerWalkerStart, walkerController, walkerScript);
    Node sitter = MakeTriggerCharacter("Trigger Sitter", kTriggerSitterStart, sitterController, sitterScript);

    Object* const objects[] = {walkerTrigger.gameObject, walkerTrigger.transform, walkerBox,        sitterTrigger.gameObject,
                               sitterTrigger.transform,  sitterBox,               walker.gameObject, walker.transform,
                               walkerController,         walkerScript,            sitter.gameObject, sitter.transform,
                               sitterController,         sitterScript};
    // All objects get their ids before any is written, because they refer to one another, as a
    // game object does to its components. The array's order must match the order of the Add calls
    // below.
    demokit::DeclareObjects(scene, objects, kFirstTriggerSceneLocalID);
    scene.DeclareExternalObject(gTriggerScript->GetInstanceID(), kManagerAssetsFile, kTriggerScriptLocalID);
    // Read before AddScriptType, so it is the index the new type will take. Both characters run
    // the same script and share this one entry.
    const int16_t scriptType = scene.NextScriptTypeIndex();
    if (!scene.AddScriptType(gTriggerScript->GetInstanceID(), "DemoCharacterTrigger"))
        return false;
    // Counts again from the first declared id: the walker trigger has 9150 to 9152, the sitter
    // trigger 9153 to 9155, the walker 9156 to 9159 and the sitter 9160 to 9163.
    int64_t id = kFirstTriggerSceneLocalID;
    for (Node* trigger : {&walkerTrigger, &sitterTrigger})
    {
        scene.Add(*trigger->gameObject, id++);
        scene.Add(*trigger->transform, id++);
        scene.Add(trigger == &walkerTrigger ? *walkerBox : *sitterBox, id++);
    }
    for (Node* character : {&walker, &sitter})
    {
        scene.Add(*character->gameObject, id++);
        scene.Add(*character->transform, id++);
        scene.Add(character == &walker ? *walkerController : *sitterController, id++);
        scene.AddScriptComponent(character == &walker ? *walkerScript : *sitterScript, id++, scriptType);
    }
    return true;
}
}  // namespace

void AddScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gScript = demokit::AddManagerScript("DemoCharacterWalker", kScriptLocalID, preload, managerAssets);
    gTriggerScript = demokit::AddManagerScript("DemoCharacterTrigger", kTriggerScriptLocalID, preload, managerAssets);
}

void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    demokit::ListRuntimeScript(mono, managers, *gScript, kManagerAssetsFile, kScriptLocalID);
    demokit::ListRuntimeScript(mono, managers, *gTriggerScript, kManagerAssetsFile, kTriggerScriptLocalID);
}

bool AddSceneObjects(DemoFileWriter& scene)
{
    // The step: a static box on the ground (drawn nowhere).
    Node step = MakeNode("Character Step", Vector3f(kStepCentre[0], kStepCentre[1], kStepCentre[2]));
    // The box spans x -8 to -3 and y 0 to 0.25. A capsule of radius 0.3 starting at x -9 meets its
    // near face when its centre is about at x -8.3, and climbs it because 0.25 is below the step
    // offset of 0.3.
    step.transform->SetLocalScale(Vector3f(kStepSize[0], kStepSize[1], kStepSize[2]));
    BoxCollider* stepBox = NewObject<BoxCollider>();
    stepBox->Reset();
    GameObject::AddComponentInternal(*step.gameObject, stepBox);

    // The character: the controller's defaults (radius 0.3, height 2, step offset 0.3, skin 0.08).
    Node character = MakeNode("Character", Vector3f(kStart[0], kStart[1], kStart[2]));
    CharacterController* controller = NewObject<CharacterController>();
    controller->Reset();
    GameObject::AddComponentInternal(*character.gameObject, controller);
    MonoBehaviour* walker = demokit::AddBehaviour(*character.gameObject, *gScript);

    Object* const objects[] = {step.gameObject, step.transform, stepBox, character.gameObject, character.transform, controller, walker};
    int64_t id = demokit::DeclareObjects(scene, objects, kFirstSceneLocalID);
    scene.DeclareExternalObject(gScript->GetInstanceID(), kManagerAssetsFile, kScriptLocalID);
    // Back to the first id, since the objects are now written in the order they were declared,
    // from 9100 for the step to 9106 for the walker script.
    id = kFirstSceneLocalID;
    scene.Add(*step.gameObject, id++);
    scene.Add(*step.transform, id++);
    scene.Add(*stepBox, id++);
    scene.Add(*character.gameObject, id++);
    scene.Add(*character.transform, id++);
    scene.Add(*controller, id++);
    // The trigger objects are added only if the walker's behaviour was written.
    return demokit::AddScriptBehaviour(scene, *walker, id, *gScript, "DemoCharacterWalker") && AddTriggerObjects(scene);
}
}  // namespace democharacter
