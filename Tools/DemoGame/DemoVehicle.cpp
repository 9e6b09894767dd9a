/*
 * Builds a test car as engine objects and writes them into the demo's data files. AddScript runs
 * first: it stores the script object in gScript, and the two later steps dereference that pointer,
 * one to list it as a runtime script, one to attach it to the car. The scene step makes the body
 * and its wheels in memory, gives them consecutive local ids, then writes them under those same
 * ids.
 */
#include "DemoVehicle.h"
#include "DemoKit.h"

#include "DemoFileWriter.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Physics/BoxCollider.h"
#include "Physics/Rigidbody.h"
#include "Physics/WheelCollider.h"

#include <vector>

namespace demovehicle
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
const int64_t kScriptLocalID = 906;
// After the physics game's and the character's objects.
const int64_t kFirstSceneLocalID = 9200;

MonoScript* gScript = nullptr;

using demokit::MakeNode;
using demokit::Node;
}  // namespace

void AddScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gScript = demokit::AddManagerScript("DemoVehicleProbe", kScriptLocalID, preload, managerAssets);
}

void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    demokit::ListRuntimeScript(mono, managers, *gScript, kManagerAssetsFile, kScriptLocalID);
}

bool AddSceneObjects(DemoFileWriter& scene)
{
    // The body: a box with a Rigidbody of the car's mass (drawn nowhere).
    Node car = MakeNode("Vehicle", Vector3f(kBodyStart[0], kBodyStart[1], kBodyStart[2]));
    BoxCollider* box = NewObject<BoxCollider>();
    // Reset comes before the setters, here and for the other components, because it fills in
    // default values and would overwrite what they set.
    box->Reset();
    box->SetSize(Vector3f(kBodySize[0], kBodySize[1], kBodySize[2]));
    GameObject::AddComponentInternal(*car.gameObject, box);
    Rigidbody* body = NewObject<Rigidbody>();
    body->Reset();
    body->SetMass(kMass);
    GameObject::AddComponentInternal(*car.gameObject, body);
    MonoBehaviour* probe = demokit::AddBehaviour(*car.gameObject, *gScript);

    // The four wheels, children of the body.
    const float places[4][2] = {{-kWheelX, kFrontZ}, {kWheelX, kFrontZ}, {-kWheelX, kRearZ}, {kWheelX, kRearZ}};
    const char* const names[4] = {"Wheel Front Left", "Wheel Front Right", "Wheel Rear Left", "Wheel Rear Right"};
    std::vector<Object*> objects = {car.gameObject, car.transform, box, body, probe};
    Node wheels[4];
    WheelCollider* colliders[4];
    for (int i = 0; i < 4; ++i)
    {
        // The wheel has no parent yet, so this is a world position: the first wheel stands at (6 -
        // 0.8, 0.9 - 0.3, 8 + 1.2) = (5.2, 0.6, 9.2). Parenting with kWorldPositionStays keeps it
        // there, as the offset (-0.8, -0.3, 1.2) from the body.
        Node wheel = MakeNode(names[i], Vector3f(kBodyStart[0] + places[i][0], kBodyStart[1] + kWheelY, kBodyStart[2] + places[i][1]));
        wheel.transform->SetParent(car.transform, Transform::kWorldPositionStays);
        WheelCollider* collider = NewObject<WheelCollider>();
        collider->Reset();
        collider->SetRadius(kWheelRadius);
        GameObject::AddComponentInternal(*wheel.gameObject, collider);
        objects.insert(objects.end(), {wheel.gameObject, wheel.transform, collider});
        wheels[i] = wheel;
        colliders[i] = collider;
    }

    // The body's five objects get ids 9200 to 9204 and wheel i its three from 9205 + 3 * i, so the
    // last id is 9216.
    int64_t id = demokit::DeclareObjects(scene, objects, kFirstSceneLocalID);
    scene.DeclareExternalObject(gScript->GetInstanceID(), kManagerAssetsFile, kScriptLocalID);
    const int16_t scriptType = scene.NextScriptTypeIndex();
    if (!scene.AddScriptType(gScript->GetInstanceID(), "DemoVehicleProbe"))
        return false;
    // Each object written as its own class (its Transfer), in the order declared.
    id = kFirstSceneLocalID;
    scene.Add(*car.gameObject, id++);
    scene.Add(*car.transform, id++);
    scene.Add(*box, id++);
    scene.Add(*body, id++);
    scene.AddScriptComponent(*probe, id++, scriptType);
    // Game object, transform, collider: the order of the insert above, or an object would be
    // written under the id declared for another.
    for (int i = 0; i < 4; ++i)
    {
        scene.Add(*wheels[i].gameObject, id++);
        scene.Add(*wheels[i].transform, id++);
        scene.Add(*colliders[i], id++);
    }
    return true;
}
}  // namespace demovehicle
