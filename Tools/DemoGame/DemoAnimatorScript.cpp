/*
 * Builds the animator scripting game's clips, controllers and nodes in memory and writes them
 * through DemoFileWriter. AddScript makes the two scripts and keeps them in gScript and
 * gOptimizerScript, AddRuntimeScript lists them, and AddSceneObjects writes the mover and the
 * sampled cube, then calls AddStalk for the second group. The later steps dereference the two
 * pointers untested, so AddScript must run first. The scene refers to the scripts by file name and
 * local id, which must agree in all steps.
 */
#include "DemoAnimatorScript.h"
#include "DemoKit.h"

#include "DemoController.h"
#include "DemoFileWriter.h"

#include "Animation/AnimationClip.h"
#include "Animation/Animator.h"
#include "Animation/AnimatorController.h"
#include "Animation/AvatarBuilder.h"
#include "Animation/Legacy/Animation.h"
#include "Foundation/Hashes/CRC32.h"
#include "GameManagers/Loading/PreloadData.h"
#include "Meshes/Mesh.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/SkinnedMeshRenderer.h"
#include "Serialization/ObjectMemoryStream.h"
#include "Shaders/Materials/Material.h"

#include <cmath>

namespace demoanimatorscript
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
const int64_t kScriptLocalID = 936;
const int64_t kOptimizerScriptLocalID = 937;
const int64_t kFirstSceneLocalID = 17000;
const int64_t kFirstStalkLocalID = 17100;

bool gOn = false;
MonoScript* gScript = nullptr;
MonoScript* gOptimizerScript = nullptr;

// A clip the Animator plays: the cube's local position, dense, two samples a second apart.
AnimationClip* MakeAnimatorClip(const char* name, const float from[3], const float to[3])
{
    // Two samples at one per second span exactly the 0 to 1 s range, so the cube moves in a
    // straight line from `from` to `to` and, looping, jumps back.
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->SetName(name);
    ClipMuscleConstant& muscle = clip->EnsureMuscleClip();
    muscle.m_StartTime = 0.0f;
    muscle.m_StopTime = 1.0f;
    muscle.m_LoopTime = true;
    BlobBlockMemory& memory = clip->GetClipMemory();
    Clip* runtime = memory.Construct<Clip>();
    muscle.m_Clip.Set(runtime);
    // Samples are stored frame by frame, with all curves of a frame together: x, y, z at 0 s, then
    // x, y, z at 1 s.
    const float samples[6] = {from[0], from[1], from[2], to[0], to[1], to[2]};
    runtime->m_DenseClip.m_CurveCount = 3;
    runtime->m_DenseClip.m_FrameCount = 2;
    runtime->m_DenseClip.m_SampleRate = 1.0f;
    runtime->m_DenseClip.m_BeginTime = 0.0f;
    runtime->m_DenseClip.m_SampleArray.Assign(samples, 6, memory);
    // One binding covers three curves, one per axis. It finds its target by the hash of the
    // child's path, so the name must stay that of the node made in AddSceneObjects.
    GenericBinding position{};
    position.path = ComputeStringCRC32("Cube");
    position.attribute = 1;  // local position
    position.classID = 4;    // Transform
    clip->GetBindingConstant().genericBindings.push_back(position);
    return clip;
}

// The legacy clip the script samples: one position curve on the game object itself.
AnimationClip* MakeSampledClip()
{
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->SetName("ScriptSampled");
    clip->SetLegacy(true);
    clip->SetSampleRate(30.0f);
    Vector3Curve& position = clip->GetPositionCurves().emplace_back();
    position.path = "";
    for (int k = 0; k < 2; ++k)
    {
        const Vector3f value(kKeyValues[k][0], kKeyValues[k][1], kKeyValues[k][2]);
        const Vector3f slope(kKeySlopes[k][0], kKeySlopes[k][1], kKeySlopes[k][2]);
        // One slope serves as both the in and the out tangent. The curve between the keys is
        // cubic: at 0.5 s x is (0 + 2) / 2 + (1 - 0) / 8 = 1.125, y is 1.25 - 0.125 = 1.125 and z
        // is -1 + 0.375 = -0.625.
        position.curve.AddKey(KeyframeTpl<Vector3f>(kKeyTimes[k], value, slope, slope));
    }
    return clip;
}

// The stalk's clip: the joint's local rotation about z, kStalkBendDegreesPerSecond times the time,
// and its local position (0, 1, 0), dense at kStalkSampleRate samples a second over kStalkClipLength
// seconds: a sample every frame of the test runs, so that no frame blends two rotations (the bones'
// transforms and the optimised skeleton would differ by the blend's length below 1).
AnimationClip* MakeStalkClip()
{
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->SetName("StalkBend");
    ClipMuscleConstant& muscle = clip->EnsureMuscleClip();
    muscle.m_StartTime = 0.0f;
    muscle.m_StopTime = kStalkClipLength;
    muscle.m_LoopTime = false;
    BlobBlockMemory& memory = clip->GetClipMemory();
    Clip* runtime = memory.Construct<Clip>();
    muscle.m_Clip.Set(runtime);
    // The extra sample closes the range: 4 s at 30 a second are 120 steps, so 121 samples, the
    // last one exactly at the stop time.
    const int frames = int(kStalkClipLength * kStalkSampleRate) + 1;
    std::vector<float> samples;
    for (int k = 0; k < frames; ++k)
    {
        // A quaternion holds half the angle, hence pi / 360 and not pi / 180. Sample 30 is at 1 s:
        // 30 degrees, half is 15, so z = 0.2588 and w = 0.9659.
        const double half = kStalkBendDegreesPerSecond * (k / double(kStalkSampleRate)) * 3.14159265358979323846 / 360.0;
        samples.insert(samples.end(), {0.0f, 0.0f, float(std::sin(half)), float(std::cos(half)), 0.0f, 1.0f, 0.0f});
    }
    runtime->m_DenseClip.m_CurveCount = 7;
    runtime->m_DenseClip.m_FrameCount = frames;
    runtime->m_DenseClip.m_SampleRate = kStalkSampleRate;
    runtime->m_DenseClip.m_BeginTime = 0.0f;
    runtime->m_DenseClip.m_SampleArray.Assign(samples.data(), samples.size(), memory);
    GenericBinding rotation{}, position{};
    rotation.path = position.path = ComputeStringCRC32("Bone/Joint");
    rotation.attribute = 2;  // local rotation
    position.attribute = 1;  // local position
    rotation.classID = position.classID = 4;  // Transform
    // The order of the bindings assigns the curves: rotation takes the first four values of a
    // frame, position the next three. Swapping them without reordering the samples would read
    // rotations as positions.
    clip->GetBindingConstant().genericBindings.push_back(rotation);
    clip->GetBindingConstant().genericBindings.push_back(position);
    return clip;
}

// A null parent makes a root. The position is kept as the local one when parenting, so for a child
// it is relative to the parent.
GameObject* MakeNode(const char* name, const Vector3f& position, Transform* parent)
{
    Transform* transform = nullptr;
    GameObject* go = demokit::MakeObject(name, transform);
    transform->SetLocalPosition(position);
    if (parent != nullptr)
        transform->SetParent(parent, Transform::kLocalPositionStays);
    return go;
}
}  // namespace

// "Stalk": an Animator (its avatar built by the script) over its child "StalkSkin", a skinned mesh
// renderer drawing a copy of the demo's strip with the bones "Bone" and "Bone/Joint", its script.
bool AddStalk(DemoFileWriter& scene, Mesh& stripMesh, Material& stripMaterial)
{
    AnimationClip* bend = MakeStalkClip();
    // Both states get the same bend, which is why the clip is listed just once among the objects
    // written below.
    AnimatorController* controller = democontroller::MakeDemoController(bend, bend);
    GameObject* stalk = MakeNode("Stalk", Vector3f(kStalkPosition[0], kStalkPosition[1], kStalkPosition[2]), nullptr);
    Transform* stalkTransform = stalk->QueryComponentTransform();
    Animator* animator = democontroller::AddAnimator(*stalk, controller);
    MonoBehaviour* script = demokit::AddBehaviour(*stalk, *gOptimizerScript);
    GameObject* skin = MakeNode("StalkSkin", Vector3f(0, 0, 0), stalkTransform);
    Transform* skinTransform = skin->QueryComponentTransform();
    // The bones hang under the stalk and not under the skin, so their paths from the Animator are
    // the ones hashed in the clip's bindings and in the mesh.
    GameObject* bone = MakeNode("Bone", Vector3f(0, 0, 0), stalkTransform);
    Transform* boneTransform = bone->QueryComponentTransform();
    GameObject* joint = MakeNode("Joint", Vector3f(0, 1, 0), boneTransform);
    Transform* jointTransform = joint->QueryComponentTransform();

    Mesh* mesh = NewObject<Mesh>();
    // Copies the mesh by writing it to bytes and reading them back, so that the name and hashes
    // set below change the copy and leave the demo's strip as it was.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(stripMesh, bytes, kTransferMemoryCopy);
    ReadObjectFromBytes(*mesh, bytes, kTransferMemoryCopy);
    mesh->SetName("StalkMesh");
    // These must follow the order of the `bones` array below: Bone at 0, Joint at 1.
    const uint32_t paths[2] = {ComputeStringCRC32("Bone"), ComputeStringCRC32("Bone/Joint")};
    mesh->SetBonePathHashes(paths, 2);
    mesh->SetRootBonePathHash(paths[0]);
    SkinnedMeshRenderer* renderer = NewObject<SkinnedMeshRenderer>();
    GameObject::AddComponentInternal(*skin, renderer);
    dynamic_array<PPtr<Transform> > bones(kMemTempAlloc);
    bones.push_back(PPtr<Transform>(boneTransform));
    bones.push_back(PPtr<Transform>(jointTransform));
    renderer->Setup(mesh, bones);
    renderer->SetRootBone(PPtr<Transform>(boneTransform));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(&stripMaterial), 0);

    demokit::LevelObjects objects(kFirstStalkLocalID);
    objects.Add(bend, controller, mesh, stalk, stalkTransform, animator);
    objects.AddBehaviour(script);
    objects.Add(skin, skinTransform, renderer, bone, boneTransform, joint, jointTransform);
    scene.DeclareExternalObject(gOptimizerScript->GetInstanceID(), kManagerAssetsFile, kOptimizerScriptLocalID);
    // The index is ignored because this group has a single behaviour.
    return objects.Write(scene, [&](int, int64_t localID) {
        return demokit::AddScriptBehaviour(scene, *script, localID, *gOptimizerScript, "DemoAnimatorScriptOptimizer");
    });
}

bool IsAnimatorScriptGame() { return gOn; }
void SetAnimatorScriptGame(bool on) { gOn = on; }

void AddScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gScript = demokit::AddManagerScript("DemoAnimatorScript", kScriptLocalID, preload, managerAssets);
    gOptimizerScript = demokit::AddManagerScript("DemoAnimatorScriptOptimizer", kOptimizerScriptLocalID, preload, managerAssets);
}

void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    demokit::ListRuntimeScript(mono, managers, *gScript, kManagerAssetsFile, kScriptLocalID);
    demokit::ListRuntimeScript(mono, managers, *gOptimizerScript, kManagerAssetsFile, kOptimizerScriptLocalID);
}

bool AddSceneObjects(DemoFileWriter& scene, Mesh& stripMesh, Material& stripMaterial)
{
    // The two clips move along different axes, so the cube's position tells which one plays: 0.75
    // s into ScriptIdle it is at y = 0.375, with x still 0.
    const float rest[3] = {0.0f, 0.0f, 0.0f}, lifted[3] = {0.0f, 0.5f, 0.0f}, ahead[3] = {0.5f, 0.0f, 0.0f};
    AnimationClip* idle = MakeAnimatorClip("ScriptIdle", rest, lifted);
    AnimationClip* move = MakeAnimatorClip("ScriptMove", rest, ahead);
    AnimatorController* controller = democontroller::MakeDemoController(idle, move);

    GameObject* mover = MakeNode("ScriptedMover", Vector3f(-1.5f, 1.0f, -3.0f), nullptr);
    Transform* moverTransform = mover->QueryComponentTransform();
    Animator* animator = democontroller::AddAnimator(*mover, controller);
    MonoBehaviour* script = demokit::AddBehaviour(*mover, *gScript);
    GameObject* cube = MakeNode("Cube", Vector3f(0, 0, 0), moverTransform);
    Transform* cubeTransform = cube->QueryComponentTransform();

    AnimationClip* sampled = MakeSampledClip();
    GameObject* sampledCube = MakeNode("SampledCube", Vector3f(0, 0, 0), nullptr);
    Transform* sampledTransform = sampledCube->QueryComponentTransform();
    Animation* holder = NewObject<Animation>();
    // With automatic play off the object rests at the origin until the clip is sampled; the
    // component ties the clip to the scene.
    holder->SetPlayAutomatically(false);
    holder->SetClip(PPtr<AnimationClip>(sampled));
    GameObject::AddComponentInternal(*sampledCube, holder);

    demokit::LevelObjects objects(kFirstSceneLocalID);
    objects.Add(idle, move, controller, mover, moverTransform, animator);
    objects.AddBehaviour(script);
    objects.Add(cube, cubeTransform, sampled, sampledCube, sampledTransform, holder);
    scene.DeclareExternalObject(gScript->GetInstanceID(), kManagerAssetsFile, kScriptLocalID);
    const bool written = objects.Write(scene, [&](int, int64_t localID) {
        return demokit::AddScriptBehaviour(scene, *script, localID, *gScript, "DemoAnimatorScript");
    });
    return written && AddStalk(scene, stripMesh, stripMaterial);
}
}  // namespace demoanimatorscript
