/*
 * Builds the 3D physics part of the demo game: script assets, the physics manager and scene
 * objects, all handed to DemoFileWriter instances. Work runs in three stages tied together by two
 * script pointers kept in file-level variables. AddPhysicsProbeScript creates the scripts and
 * fills those pointers, and AddPhysicsManager and AddPhysicsObjects dereference them, so it has to
 * run first. Each object gets a local id declared for its instance ID before it is written, so
 * references between objects can be turned into file ids. The character, vehicle and cloth modules
 * are called at each stage, so their content travels with this one.
 */
#include "PhysicsDemo.h"
#include "DemoKit.h"
#include "DemoCharacter.h"
#include "DemoCloth.h"
#include "DemoVehicle.h"

#include "DemoFileWriter.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Meshes/Mesh.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Physics/BoxCollider.h"
#include "Physics/ConstantForce.h"
#include "Physics/HingeJoint.h"
#include "Physics/Joint.h"
#include "Physics/MeshCollider.h"
#include "Physics/PhysicsManager.h"
#include "Physics/Rigidbody.h"
#include "Physics/SphereCollider.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Shaders/Materials/Material.h"

#include <cmath>
#include <initializer_list>

namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
// Used when the script asset is created and again wherever another file declares it as external;
// those declarations would point at the wrong object if the ids differed.
const int64_t kProbeScriptLocalID = 900;
// The scene's physics objects take local ids from here on.
const int64_t kFirstSceneLocalID = 9000;
// The settings script (it builds its experiments itself) and the object that carries it.
const int64_t kPhysicsSettingsScriptLocalID = 908;
// Starts well above the main block, which takes 40 ids from 9000 to 9039, so objects can be added
// there without running into this one.
const int64_t kSettingsSceneLocalID = 9400;

bool gPhysicsGame = false;
// Null until AddPhysicsProbeScript sets it. The instance ID behind it is what the manager list and
// the scene's external declarations use.
MonoScript* gProbeScript = nullptr;
MonoScript* gPhysicsSettingsScript = nullptr;

using demokit::MakeNode;
using demokit::Node;
}  // namespace

bool IsPhysicsGame() { return gPhysicsGame; }
// Only stores the choice. The functions below do not consult it, so their callers decide whether
// the physics content is written.
void SetPhysicsGame(bool physics) { gPhysicsGame = physics; }

void AddPhysicsProbeScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gProbeScript = demokit::AddManagerScript("DemoPhysicsProbe", kProbeScriptLocalID, preload, managerAssets);
    democharacter::AddScript(preload, managerAssets);
    demovehicle::AddScript(preload, managerAssets);
    democloth::AddScript(preload, managerAssets);
    gPhysicsSettingsScript = demokit::AddManagerScript("DemoPhysicsSettings", kPhysicsSettingsScriptLocalID, preload, managerAssets);
}

void AddPhysicsManager(MonoManager& mono, DemoFileWriter& managers)
{
    // The runtime list holds instance IDs, which mean nothing in a file by themselves; the
    // external declaration further down ties this one to its asset file and local id.
    mono.GetMonoScriptManager().GetRuntimeScripts().insert(gProbeScript->GetInstanceID());
    democharacter::AddRuntimeScript(mono, managers);
    demovehicle::AddRuntimeScript(mono, managers);
    democloth::AddRuntimeScript(mono, managers);
    managers.DeclareExternalObject(gProbeScript->GetInstanceID(), kManagerAssetsFile, kProbeScriptLocalID);
    demokit::ListRuntimeScript(mono, managers, *gPhysicsSettingsScript, kManagerAssetsFile, kPhysicsSettingsScriptLocalID);
    // The project's physics settings as a new project has them.
    PhysicsManager* physics = NewObject<PhysicsManager>();
    // The local id is one above the slot number, so the two must be changed together.
    managers.Add(*physics, 10);  // slot 9
}

// Builds the objects in memory, declares their ids, then writes them in the same order. It needs
// the script pointers from AddPhysicsProbeScript. A false return can come after part of the scene
// has been added, so the caller should treat the scene as incomplete.
bool AddPhysicsObjects(DemoFileWriter& scene, Mesh& cubeMesh, Material& cubeMaterial)
{
    // The ground box: static, its top face on the drawn ground (y = 0).
    Node ground = MakeNode("Physics Ground", Vector3f(0.0f, -0.5f, 0.0f));
    // The unit box becomes 20 x 1 x 20. Centred at y = -0.5 with half a unit above the centre, its
    // top lies at -0.5 + 0.5 = 0.
    ground.transform->SetLocalScale(Vector3f(20.0f, 1.0f, 20.0f));
    BoxCollider* groundBox = NewObject<BoxCollider>();
    groundBox->Reset();
    GameObject::AddComponentInternal(*ground.gameObject, groundBox);

    // The cube: a unit box dropped from 3 m, drawn with the demo's cube mesh and material.
    Node cube = MakeNode("Physics Cube", Vector3f(kPhysicsCubeStart[0], kPhysicsCubeStart[1], kPhysicsCubeStart[2]));
    MeshFilter* filter = NewObject<MeshFilter>();
    GameObject::AddComponentInternal(*cube.gameObject, filter);
    filter->SetSharedMesh(PPtr<Mesh>(&cubeMesh));
    MeshRenderer* renderer = NewObject<MeshRenderer>();
    GameObject::AddComponentInternal(*cube.gameObject, renderer);
    // Makes room for one material before slot 0 is filled.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(&cubeMaterial), 0);
    BoxCollider* cubeBox = NewObject<BoxCollider>();
    cubeBox->Reset();
    GameObject::AddComponentInternal(*cube.gameObject, cubeBox);
    Rigidbody* body = NewObject<Rigidbody>();
    body->Reset();
    GameObject::AddComponentInternal(*cube.gameObject, body);
    MonoBehaviour* probe = demokit::AddBehaviour(*cube.gameObject, *gProbeScript);

    // A trigger volume (with the probe, which logs what enters and leaves it) and, beside it, a
    // weightless ball that a ConstantForce pushes through it along +X.
    Node volume = MakeNode("Physics Trigger", Vector3f(kPhysicsTrigger[0], kPhysicsTrigger[1], kPhysicsTrigger[2]));
    BoxCollider* volumeBox = NewObject<BoxCollider>();
    volumeBox->Reset();
    // As a trigger the box reports overlaps but does not push back, so the ball passes through it.
    volumeBox->SetIsTrigger(true);
    GameObject::AddComponentInternal(*volume.gameObject, volumeBox);
    // The ball carries no probe, so its passage is logged from this side. The volume has no
    // Rigidbody; the ball's own body is what makes the pair raise trigger events.
    MonoBehaviour* volumeProbe = demokit::AddBehaviour(*volume.gameObject, *gProbeScript);
    Node ball = MakeNode("Physics Ball", Vector3f(kPhysicsBallStart[0], kPhysicsBallStart[1], kPhysicsBallStart[2]));
    SphereCollider* ballSphere = NewObject<SphereCollider>();
    ballSphere->Reset();
    GameObject::AddComponentInternal(*ball.gameObject, ballSphere);
    Rigidbody* ballBody = NewObject<Rigidbody>();
    ballBody->Reset();
    // Without gravity the constant push is what drives the ball, so it keeps its height and
    // travels straight along X through the volume.
    ballBody->SetUseGravity(false);
    GameObject::AddComponentInternal(*ball.gameObject, ballBody);
    ConstantForce* push = NewObject<ConstantForce>();
    push->Reset();
    push->SetForce(Vector3f(kPhysicsBallForce, 0.0f, 0.0f));
    GameObject::AddComponentInternal(*ball.gameObject, push);

    // The pendulum: a ball of radius 0.05, no drag, hinged to the world at the pivot about world Z,
    // released at the angle from the vertical.
    const float angle = kPhysicsPendulumAngle * 3.14159265f / 180.0f;
    const Vector3f pivot(kPhysicsPendulumPivot[0], kPhysicsPendulumPivot[1], kPhysicsPendulumPivot[2]);
    // From the pivot to the bob, with zero degrees hanging straight down. For example, a length of
    // 2 at 30 degrees would give (1, -1.73, 0), which is to the +X side and below the pivot.
    const Vector3f offset(kPhysicsPendulumLength * std::sin(angle), -kPhysicsPendulumLength * std::cos(angle), 0.0f);
    Node bob = MakeNode("Physics Pendulum", pivot + offset);
    SphereCollider* bobSphere = NewObject<SphereCollider>();
    bobSphere->Reset();
    bobSphere->SetRadius(0.05f);
    GameObject::AddComponentInternal(*bob.gameObject, bobSphere);
    Rigidbody* bobBody = NewObject<Rigidbody>();
    bobBody->Reset();
    // Both drags are cleared because damping would take energy out of the swing and make it depart
    // from an ideal pendulum.
    bobBody->SetDrag(0.0f);
    bobBody->SetAngularDrag(0.0f);
    GameObject::AddComponentInternal(*bob.gameObject, bobBody);
    HingeJoint* hinge = NewObject<HingeJoint>();
    hinge->Reset();
    hinge->SetAxis(Vector3f(0.0f, 0.0f, 1.0f));
    // The anchor is in the bob's local space. The bob is placed at pivot + offset without rotation
    // or scale, so -offset lands exactly on the pivot. Turning or scaling the bob would need a
    // matching change here.
    hinge->SetAnchor(-offset);
    GameObject::AddComponentInternal(*bob.gameObject, hinge);
    MonoBehaviour* bobProbe = demokit::AddBehaviour(*bob.gameObject, *gProbeScript);

    // The weight: a unit box of mass 1 held to the world by a fixed joint that gives at 5 N.
    Node weight = MakeNode("Physics Breaker", Vector3f(kPhysicsBreakerStart[0], kPhysicsBreakerStart[1], kPhysicsBreakerStart[2]));
    BoxCollider* weightBox = NewObject<BoxCollider>();
    weightBox->Reset();
    GameObject::AddComponentInternal(*weight.gameObject, weightBox);
    Rigidbody* weightBody = NewObject<Rigidbody>();
    weightBody->Reset();
    GameObject::AddComponentInternal(*weight.gameObject, weightBody);
    FixedJoint* weld = NewObject<FixedJoint>();
    weld->Reset();
    // With default gravity a mass of 1 weighs about 9.81 N, more than the 5 N limit, so the joint
    // gives way under the weight alone.
    weld->SetBreakForce(kPhysicsBreakerForce);
    GameObject::AddComponentInternal(*weight.gameObject, weld);
    MonoBehaviour* weightProbe = demokit::AddBehaviour(*weight.gameObject, *gProbeScript);

    // The plate: a readable mesh of 2 x 2 squares of 2 m in the XZ plane (normals up), a concave
    // MeshCollider over it on a static object; a unit cube with a body above it.
    Mesh* plateMesh = NewObject<Mesh>();
    plateMesh->SetName("Physics Plate Mesh");
    Vector3f plateVertices[9];
    // Row by row, with x changing fastest: i = 5 gives x = 2 * 2 - 2 = 2 and z = 2 * 1 - 2 = 0.
    // Index 4 is the centre, at the origin.
    for (int i = 0; i < 9; ++i)
        plateVertices[i] = Vector3f(2.0f * (i % 3) - 2.0f, 0.0f, 2.0f * (i / 3) - 2.0f);
    // Two triangles for each of four squares. The winding makes the normals point up: for 0, 3, 1
    // the edges are (0, 0, 2) and (2, 0, 0), whose cross product is (0, 4, 0). Swapping two
    // indices of a triangle would turn it to face down.
    const uint32_t plateIndices[24] = {0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5, 3, 6, 4, 4, 6, 7, 4, 7, 5, 5, 7, 8};
    plateMesh->SetVertices(plateVertices, 9);
    plateMesh->SetIndices(plateIndices, 24, 0, kPrimitiveTriangles);
    plateMesh->RecalculateBounds();
    plateMesh->SetIsReadable(true);
    Node plate = MakeNode("Physics Plate", Vector3f(kPhysicsPlateCentre[0], kPhysicsPlateCentre[1], kPhysicsPlateCentre[2]));
    MeshCollider* plateCollider = NewObject<MeshCollider>();
    plateCollider->Reset();
    // The collider refers to the mesh by instance ID, so the mesh has to be declared and written
    // with the scene too.
    plateCollider->SetSharedMesh(plateMesh->GetInstanceID());
    // The plate gets no Rigidbody, since a concave mesh collider cannot be used on a body that
    // moves dynamically.
    GameObject::AddComponentInternal(*plate.gameObject, plateCollider);
    Node plateCube = MakeNode("Physics Plate Cube", Vector3f(kPhysicsPlateCubeStart[0], kPhysicsPlateCubeStart[1], kPhysicsPlateCubeStart[2]));
    BoxCollider* plateCubeBox = NewObject<BoxCollider>();
    plateCubeBox->Reset();
    GameObject::AddComponentInternal(*plateCube.gameObject, plateCubeBox);
    Rigidbody* plateCubeBody = NewObject<Rigidbody>();
    plateCubeBody->Reset();
    GameObject::AddComponentInternal(*plateCube.gameObject, plateCubeBody);
    MonoBehaviour* plateCubeProbe = demokit::AddBehaviour(*plateCube.gameObject, *gProbeScript);

    // The order of this array fixes the local ids. The Add calls below must follow it exactly, so
    // a new object goes into both lists at the same place.
    Object* const objects[] = {ground.gameObject, ground.transform, groundBox, cube.gameObject, cube.transform, filter,
                               renderer,          cubeBox,          body,      probe,           volume.gameObject, volume.transform,
                               volumeBox,         volumeProbe,      ball.gameObject, ball.transform, ballSphere, ballBody, push,
                               bob.gameObject,    bob.transform,    bobSphere, bobBody, hinge, bobProbe,
                               weight.gameObject, weight.transform, weightBox, weightBody, weld, weightProbe,
                               plateMesh, plate.gameObject, plate.transform, plateCollider,
                               plateCube.gameObject, plateCube.transform, plateCubeBox, plateCubeBody, plateCubeProbe};
    // Declares everything before anything is written, because objects point at each other in both
    // directions, such as a GameObject and its components.
    int64_t id = demokit::DeclareObjects(scene, objects, kFirstSceneLocalID);
    scene.DeclareExternalObject(gProbeScript->GetInstanceID(), kManagerAssetsFile, kProbeScriptLocalID);
    // A zero-based index, so 6 is the seventh script type. It is correct only while exactly six
    // are registered before the probe; registering another one earlier would shift it.
    const int16_t scriptType = 6;  // after the demo's six script types
    if (!scene.AddScriptType(gProbeScript->GetInstanceID(), "DemoPhysicsProbe"))
        return false;
    // Counts again from the first id so that each object is written under the id declared for it.
    // The plate mesh, at index 31 of the array, gets 9031.
    id = kFirstSceneLocalID;
    scene.Add(*ground.gameObject, id++);
    scene.Add(*ground.transform, id++);
    scene.Add(*groundBox, id++);
    scene.Add(*cube.gameObject, id++);
    scene.Add(*cube.transform, id++);
    scene.Add(*filter, id++);
    scene.Add(*renderer, id++);
    scene.Add(*cubeBox, id++);
    scene.Add(*body, id++);
    scene.AddScriptComponent(*probe, id++, scriptType);
    scene.Add(*volume.gameObject, id++);
    scene.Add(*volume.transform, id++);
    scene.Add(*volumeBox, id++);
    scene.AddScriptComponent(*volumeProbe, id++, scriptType);
    scene.Add(*ball.gameObject, id++);
    scene.Add(*ball.transform, id++);
    scene.Add(*ballSphere, id++);
    scene.Add(*ballBody, id++);
    scene.Add(*push, id++);
    scene.Add(*bob.gameObject, id++);
    scene.Add(*bob.transform, id++);
    scene.Add(*bobSphere, id++);
    scene.Add(*bobBody, id++);
    scene.Add(*hinge, id++);
    scene.AddScriptComponent(*bobProbe, id++, scriptType);
    scene.Add(*weight.gameObject, id++);
    scene.Add(*weight.transform, id++);
    scene.Add(*weightBox, id++);
    scene.Add(*weightBody, id++);
    scene.Add(*weld, id++);
    scene.AddScriptComponent(*weightProbe, id++, scriptType);
    scene.Add(*plateMesh, id++);
    scene.Add(*plate.gameObject, id++);
    scene.Add(*plate.transform, id++);
    scene.Add(*plateCollider, id++);
    scene.Add(*plateCube.gameObject, id++);
    scene.Add(*plateCube.transform, id++);
    scene.Add(*plateCubeBox, id++);
    scene.Add(*plateCubeBody, id++);
    scene.AddScriptComponent(*plateCubeProbe, id++, scriptType);

    // The settings experiments' builder, on an empty object.
    Node settings = MakeNode("Physics Settings", Vector3f(0.0f, 0.0f, 0.0f));
    MonoBehaviour* settingsScript = demokit::AddBehaviour(*settings.gameObject, *gPhysicsSettingsScript);
    // The same two passes as above: 9400 for the GameObject, 9401 for the transform and 9402 for
    // the script.
    id = kSettingsSceneLocalID;
    for (Object* object : std::initializer_list<Object*>{settings.gameObject, settings.transform, settingsScript})
        scene.DeclareLocalObject(object->GetInstanceID(), id++);
    scene.DeclareExternalObject(gPhysicsSettingsScript->GetInstanceID(), kManagerAssetsFile, kPhysicsSettingsScriptLocalID);
    id = kSettingsSceneLocalID;
    scene.Add(*settings.gameObject, id++);
    scene.Add(*settings.transform, id++);
    // Two increments have brought id to 9402, the value declared for the script component. This
    // script is registered after the probe, which keeps the probe's index at 6.
    if (!demokit::AddScriptBehaviour(scene, *settingsScript, id, *gPhysicsSettingsScript, "DemoPhysicsSettings"))
        return false;
    // Evaluated left to right and stopped at the first failure, so a module that fails keeps the
    // later ones from adding their objects.
    return democharacter::AddSceneObjects(scene) && demovehicle::AddSceneObjects(scene) && democloth::AddSceneObjects(scene, cubeMaterial);
}
