#include "DemoAnimator.h"
#include "DemoKit.h"

#include "DemoController.h"
#include "DemoFileWriter.h"

#include "Animation/AnimationClip.h"
#include "Animation/Animator.h"
#include "Animation/AnimatorController.h"
#include "Animation/AnimatorOverrideController.h"
#include "Animation/AvatarBuilder.h"
#include "Animation/Evaluation/ControllerMemory.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/StateMachine.h"
#include "Animation/Evaluation/ValueArrayOperations.h"
#include "Animation/Constants/CopyBlob.h"
#include "Foundation/Hashes/CRC32.h"
#include "GameManagers/Loading/PreloadData.h"
#include "Meshes/Mesh.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Renderers/SkinnedMeshRenderer.h"
#include "Serialization/ObjectMemoryStream.h"
#include "Shaders/Materials/Material.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace demoanimator
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
const int64_t kScriptLocalID = 932;
const int64_t kStoneScriptLocalID = 938;
const int64_t kExposedScriptLocalID = 939;
const int64_t kTwinScriptLocalID = 946;
const int64_t kTwinStateScriptLocalID = 947;
const int64_t kFirstSceneLocalID = 9900;
const double kPi = 3.14159265358979323846;

bool gOn = false;
MonoScript* gScript = nullptr;
MonoScript* gStoneScript = nullptr;
MonoScript* gExposedScript = nullptr;
MonoScript* gTwinScript = nullptr;
MonoScript* gTwinStateScript = nullptr;

// The stone script's serialized field.
struct StoneFields
{
    PPtr<AnimationClip> clip;
    static const char* GetTypeString() { return "DemoAnimatorStone"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(clip, "clip");
    }
};

uint32_t FloatBits(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
}

// One clip's curves: the local position sampled at `rate` per second (frames 0 .. count − 1 from
// time 0; none without `position`), and the local rotation about `axis` by angle(t) degrees, in cubic segments between the
// knots that match the rotation's value and slope at both ends.
struct ClipCurves
{
    const char* name;
    const char* path;  // of the animated transform, from the Animator's
    float length;      // seconds
    bool loop;
    float rate;
    int frames;
    void (*position)(int frame, float out[3]);
    float axis[3];
    double (*angle)(double t);      // degrees
    double (*angleRate)(double t);  // degrees a second
    std::vector<float> knots;
    // Optionally a constant local position of a second transform (the clip's constant curves).
    const char* constantPath = nullptr;
    float constantPosition[3] = {0, 0, 0};
};

void IdlePosition(int k, float out[3])
{
    const double a = 2.0 * kPi * k / 10.0;
    out[0] = float(0.10 * std::sin(a));
    out[1] = float(0.12 * (1.0 - std::cos(a)));
    out[2] = 0.0f;
}
double IdleAngle(double t) { return 90.0 * t; }
double IdleAngleRate(double) { return 90.0; }

void MovePosition(int k, float out[3])
{
    const double a = 2.0 * kPi * k / 5.0;
    out[0] = float(0.2 * std::cos(a) - 0.2);
    out[1] = 0.15f;
    out[2] = float(0.2 * std::sin(a));
}
double MoveAngle(double t) { return 40.0 * std::sin(2.0 * kPi * t); }
double MoveAngleRate(double t) { return 80.0 * kPi * std::cos(2.0 * kPi * t); }

// The quaternion components about the axis at time t and their time derivatives.
void Rotation(const ClipCurves& c, double t, double q[4], double dq[4])
{
    const double half = c.angle(t) * kPi / 360.0, halfRate = c.angleRate(t) * kPi / 360.0;
    for (int i = 0; i < 3; ++i)
    {
        q[i] = c.axis[i] * std::sin(half);
        dq[i] = c.axis[i] * std::cos(half) * halfRate;
    }
    q[3] = std::cos(half);
    dq[3] = -std::sin(half) * halfRate;
}

// A clip from 0 to `length` seconds with empty runtime data for the caller to fill.
AnimationClip* NewRuntimeClip(const char* name, float length, bool loop, Clip*& runtime)
{
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->SetName(name);
    ClipMuscleConstant& muscle = clip->EnsureMuscleClip();
    muscle.m_StartTime = 0.0f;
    muscle.m_StopTime = length;
    muscle.m_LoopTime = loop;
    runtime = clip->GetClipMemory().Construct<Clip>();
    muscle.m_Clip.Set(runtime);
    return clip;
}

AnimationClip* MakeClip(const ClipCurves& c)
{
    Clip* runtime = nullptr;
    AnimationClip* clip = NewRuntimeClip(c.name, c.length, c.loop, runtime);
    BlobBlockMemory& memory = clip->GetClipMemory();

    // Streamed: curves 0..3 the rotation; one frame per knot, each with a key for every curve: the
    // cubic ((a·u + b)·u + c)·u + d of u = t − knot up to the next knot (the last knot holds its value).
    std::vector<uint32_t> words;
    for (size_t k = 0; k < c.knots.size(); ++k)
    {
        const double t0 = c.knots[k];
        double q0[4], d0[4], q1[4], d1[4];
        Rotation(c, t0, q0, d0);
        const bool last = k + 1 == c.knots.size();
        const double h = last ? 1.0 : c.knots[k + 1] - t0;
        Rotation(c, last ? t0 : c.knots[k + 1], q1, d1);
        words.push_back(FloatBits(float(t0)));
        words.push_back(4);
        for (uint32_t i = 0; i < 4; ++i)
        {
            double a = 0, b = 0, cc = 0;
            if (!last)
            {
                cc = d0[i];
                b = (3.0 * (q1[i] - q0[i]) / h - 2.0 * d0[i] - d1[i]) / h;
                a = (2.0 * (q0[i] - q1[i]) / h + d0[i] + d1[i]) / (h * h);
            }
            words.push_back(i);
            words.push_back(FloatBits(float(a)));
            words.push_back(FloatBits(float(b)));
            words.push_back(FloatBits(float(cc)));
            words.push_back(FloatBits(float(q0[i])));
        }
    }
    runtime->m_StreamedClip.curveCount = 4;
    runtime->m_StreamedClip.data.Assign(words.data(), words.size(), memory);
    // Dense: curves 4..6 the position.
    if (c.position != nullptr)
    {
        std::vector<float> samples;
        for (int k = 0; k < c.frames; ++k)
        {
            float p[3];
            c.position(k, p);
            samples.insert(samples.end(), p, p + 3);
        }
        runtime->m_DenseClip.m_CurveCount = 3;
        runtime->m_DenseClip.m_FrameCount = c.frames;
        runtime->m_DenseClip.m_SampleRate = c.rate;
        runtime->m_DenseClip.m_BeginTime = 0.0f;
        runtime->m_DenseClip.m_SampleArray.Assign(samples.data(), samples.size(), memory);
    }

    const uint32_t cube = ComputeStringCRC32(c.path);
    GenericBinding rotation{}, position{};
    rotation.path = position.path = cube;
    rotation.attribute = 2;  // local rotation
    position.attribute = 1;  // local position
    rotation.classID = position.classID = 4;  // Transform
    clip->GetBindingConstant().genericBindings.push_back(rotation);
    if (c.position != nullptr)
        clip->GetBindingConstant().genericBindings.push_back(position);
    // Constant: the last three curves.
    if (c.constantPath != nullptr)
    {
        runtime->m_ConstantClip.data.Assign(c.constantPosition, 3, memory);
        GenericBinding constant{};
        constant.path = ComputeStringCRC32(c.constantPath);
        constant.attribute = 1;  // local position
        constant.classID = 4;
        clip->GetBindingConstant().genericBindings.push_back(constant);
    }
    return clip;
}

double ReedAngle(double t) { return kReedBendDegreesPerSecond * t; }
double ReedAngleRate(double) { return kReedBendDegreesPerSecond; }

// One state (looping) playing the clip; no parameters, no transitions.
AnimatorController* MakeOneStateController(const char* name, const char* stateName, AnimationClip* clip)
{
    AnimatorController* controller = NewObject<AnimatorController>();
    controller->SetName(name);
    const std::string statePath = std::string("Base Layer.") + stateName;
    BlobAllocator& memory = controller->GetBlobMemory();
    BlendTreeConstant* tree = CreateSingleLeafTree(0, 1.0f, 0.0f, false, memory);
    StateScalars scalars;
    scalars.nameID = ComputeStringCRC32(stateName);
    scalars.pathID = scalars.fullPathID = ComputeStringCRC32(statePath.c_str());
    scalars.loop = true;
    StateConstant* state = CreateStateConstant(nullptr, 0, &tree, 1, scalars, memory);
    StateMachineConstant* machine = CreateStateMachineConstant(&state, 1, nullptr, 0, nullptr, 0, 0, 1, memory);
    LayerConstant* layer = CreateLayerConstant(0, 0, memory);
    HumanPoseMaskAll(layer->m_BodyMask);
    layer->m_Binding = ComputeStringCRC32("Base Layer");
    layer->m_DefaultWeight = 1.0f;
    ValueArrayConstant* values = memory.Construct<ValueArrayConstant>();
    values->m_ValueArray.Create(0, memory);
    ValueArray* defaults = CreateValueArray(*values, memory);
    ControllerConstant* constant = CreateControllerConstant(1, &layer, 1, &machine, values, defaults, memory);
    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteBlobImage(*constant, image);
    controller->SetControllerConstant(constant, uint32_t(image.size()));
    for (const char* text : {"Base Layer", stateName, statePath.c_str()})
        controller->GetTOS()[ComputeStringCRC32(text)] = text;
    controller->GetClips().push_back(PPtr<AnimationClip>(clip));
    return controller;
}

GameObject* MakeNode(const char* name, const Vector3f& position, Transform* parent)
{
    Transform* transform = nullptr;
    GameObject* go = demokit::MakeObject(name, transform);
    transform->SetLocalPosition(position);
    if (parent != nullptr)
        transform->SetParent(parent);
    return go;
}
}  // namespace

bool IsAnimatorGame() { return gOn; }
void SetAnimatorGame(bool on) { gOn = on; }

void AddScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    const std::pair<MonoScript**, const char*> scripts[] = {{&gScript, "DemoAnimatorProbe"},
                                                            {&gStoneScript, "DemoAnimatorStone"},
                                                            {&gExposedScript, "DemoAnimatorExposed"},
                                                            {&gTwinScript, "DemoAnimatorTwin"},
                                                            {&gTwinStateScript, "DemoAnimatorTwinState"}};
    const int64_t ids[] = {kScriptLocalID, kStoneScriptLocalID, kExposedScriptLocalID, kTwinScriptLocalID, kTwinStateScriptLocalID};
    for (int i = 0; i < 5; ++i)
        *scripts[i].first = demokit::AddManagerScript(scripts[i].second, ids[i], preload, managerAssets);
}

void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    mono.GetMonoScriptManager().GetRuntimeScripts().insert(gScript->GetInstanceID());
    mono.GetMonoScriptManager().GetRuntimeScripts().insert(gStoneScript->GetInstanceID());
    mono.GetMonoScriptManager().GetRuntimeScripts().insert(gExposedScript->GetInstanceID());
    mono.GetMonoScriptManager().GetRuntimeScripts().insert(gTwinScript->GetInstanceID());
    mono.GetMonoScriptManager().GetRuntimeScripts().insert(gTwinStateScript->GetInstanceID());
    managers.DeclareExternalObject(gScript->GetInstanceID(), kManagerAssetsFile, kScriptLocalID);
    managers.DeclareExternalObject(gStoneScript->GetInstanceID(), kManagerAssetsFile, kStoneScriptLocalID);
    managers.DeclareExternalObject(gExposedScript->GetInstanceID(), kManagerAssetsFile, kExposedScriptLocalID);
    managers.DeclareExternalObject(gTwinScript->GetInstanceID(), kManagerAssetsFile, kTwinScriptLocalID);
    managers.DeclareExternalObject(gTwinStateScript->GetInstanceID(), kManagerAssetsFile, kTwinStateScriptLocalID);
}

namespace
{
// "Reed": an Animator whose transform hierarchy was optimised away (generic avatar built here from
// Reed / ReedSkin and Reed / Bone / Joint, of which only Reed and ReedSkin are written) and its
// child "ReedSkin", a skinned mesh renderer without bone transforms drawing a copy of the demo's
// bent strip whose bones are named by path: the Animator's skeleton poses it. The clip binds only
// the joint's rotation: its position is the avatar's default. The joint is also exposed, as the
// optimisation leaves a bone it is asked to keep: "Joint" right below "Reed", with the script
// DemoAnimatorExposed that logs the pose the Animator gives it.
bool AddReed(DemoFileWriter& scene, Mesh& stripMesh, Material& stripMaterial, int64_t& id)
{
    std::vector<float> knots;
    for (float t = 0.0f; t <= kReedClipLength + 1e-4f; t += 0.5f)
        knots.push_back(t);
    ClipCurves bendCurves{"ReedBend", "Bone/Joint", kReedClipLength, false, 1.0f, 2, nullptr, {0, 0, 1},
                          ReedAngle, ReedAngleRate, knots};
    // "Bone" moved by a constant curve: the same in every clip the Animator plays and unlike the
    // avatar's pose, it reaches the bone through the evaluation's defaults alone (no clip memory
    // samples constant curves).
    bendCurves.constantPath = "Bone";
    for (int i = 0; i < 3; ++i)
        bendCurves.constantPosition[i] = kReedShift[i];
    AnimationClip* bend = MakeClip(bendCurves);
    AnimatorController* controller = MakeOneStateController("ReedController", "Bend", bend);

    GameObject* reed = MakeNode("Reed", Vector3f(kReedPosition[0], kReedPosition[1], kReedPosition[2]), nullptr);
    Transform* reedTransform = reed->QueryComponentTransform();
    GameObject* skin = MakeNode("ReedSkin", Vector3f(0, 0, 0), reedTransform);
    Transform* skinTransform = skin->QueryComponentTransform();
    GameObject* bone = MakeNode("Bone", Vector3f(0, 0, 0), reedTransform);
    GameObject* joint = MakeNode("Joint", Vector3f(kReedJoint[0], kReedJoint[1], kReedJoint[2]), bone->QueryComponentTransform());
    (void)joint;
    Avatar* avatar = AvatarBuilder::BuildGenericAvatar(*reed, "");
    if (avatar == nullptr)
        return false;
    avatar->SetName("ReedAvatar");
    // Optimised away: the bones are not in the scene.
    bone->QueryComponentTransform()->SetParent(nullptr);

    Animator* animator = NewObject<Animator>();
    GameObject::AddComponentInternal(*reed, animator);
    reed->SetActiveBitInternal(false);
    animator->SetAvatar(avatar);
    animator->SetHasTransformHierarchy(false);
    animator->SetRuntimeAnimatorController(controller);
    reed->SetActiveBitInternal(true);

    // The exposed joint, at the scene's pose of its node until the Animator writes it.
    GameObject* exposed = MakeNode("Joint", Vector3f(kReedShift[0] + kReedJoint[0], kReedShift[1] + kReedJoint[1], kReedShift[2] + kReedJoint[2]),
                                   reedTransform);
    Transform* exposedTransform = exposed->QueryComponentTransform();
    MonoBehaviour* exposedScript = demokit::AddBehaviour(*exposed, *gExposedScript);

    Mesh* mesh = NewObject<Mesh>();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(stripMesh, bytes, kTransferMemoryCopy);
    ReadObjectFromBytes(*mesh, bytes, kTransferMemoryCopy);
    mesh->SetName("ReedMesh");
    const uint32_t paths[2] = {ComputeStringCRC32("Bone"), ComputeStringCRC32("Bone/Joint")};
    mesh->SetBonePathHashes(paths, 2);
    SkinnedMeshRenderer* renderer = NewObject<SkinnedMeshRenderer>();
    GameObject::AddComponentInternal(*skin, renderer);
    renderer->SetMesh(mesh);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(&stripMaterial), 0);

    demokit::LevelObjects objects(id);
    objects.Add(bend, controller, avatar, mesh, reed, reedTransform, animator, skin, skinTransform, renderer, exposed, exposedTransform);
    objects.AddBehaviour(exposedScript);
    id = objects.NextLocalID();
    scene.DeclareExternalObject(gExposedScript->GetInstanceID(), kManagerAssetsFile, kExposedScriptLocalID);
    return objects.Write(scene, [&](int, int64_t localID) {
        return demokit::AddScriptBehaviour(scene, *exposedScript, localID, *gExposedScript, "DemoAnimatorExposed");
    });
}
}  // namespace

namespace
{
// "Stone": an Animator without controller whose script plays, through a script graph of one clip
// playable, a clip of constant curves only: its child "Pebble" (at the origin in the scene) held at
// kPebblePosition.
bool AddStone(DemoFileWriter& scene, int64_t& id)
{
    Clip* runtime = nullptr;
    AnimationClip* clip = NewRuntimeClip("StoneStill", 1.0f, true, runtime);
    runtime->m_ConstantClip.data.Assign(kPebblePosition, 3, clip->GetClipMemory());
    GenericBinding position{};
    position.path = ComputeStringCRC32("Pebble");
    position.attribute = 1;  // local position
    position.classID = 4;
    clip->GetBindingConstant().genericBindings.push_back(position);

    GameObject* stone = MakeNode("Stone", Vector3f(kStonePosition[0], kStonePosition[1], kStonePosition[2]), nullptr);
    Transform* stoneTransform = stone->QueryComponentTransform();
    Animator* animator = NewObject<Animator>();
    GameObject::AddComponentInternal(*stone, animator);
    MonoBehaviour* script = demokit::AddBehaviour(*stone, *gStoneScript);
    GameObject* pebble = MakeNode("Pebble", Vector3f(0, 0, 0), stoneTransform);
    Transform* pebbleTransform = pebble->QueryComponentTransform();

    demokit::LevelObjects objects(id);
    objects.Add(clip, stone, stoneTransform, animator);
    objects.AddBehaviour(script);
    objects.Add(pebble, pebbleTransform);
    id = objects.NextLocalID();
    scene.DeclareExternalObject(gStoneScript->GetInstanceID(), kManagerAssetsFile, kStoneScriptLocalID);
    StoneFields fields;
    fields.clip = PPtr<AnimationClip>(clip);
    return objects.Write(scene, [&](int, int64_t localID) {
        return demokit::AddScriptBehaviour(scene, *script, localID, *gStoneScript, "DemoAnimatorStone", &fields);
    });
}
}  // namespace

namespace
{
// A clip of one constant local position of "Tip".
AnimationClip* MakeTipClip(const char* name, const float position[3])
{
    Clip* runtime = nullptr;
    AnimationClip* clip = NewRuntimeClip(name, 1.0f, true, runtime);
    runtime->m_ConstantClip.data.Assign(position, 3, clip->GetClipMemory());
    GenericBinding binding{};
    binding.path = ComputeStringCRC32("Tip");
    binding.attribute = 1;  // local position
    binding.classID = 4;
    clip->GetBindingConstant().genericBindings.push_back(binding);
    return clip;
}

// "Twin": an Animator playing the override controller "TwinOverride", whose base "TwinController"
// holds one state "Hold" playing "TwinBase" (the child "Tip" at kTwinBaseTip) with the behaviour
// DemoAnimatorTwinState; the override plays "TwinOverride" (kTwinOverrideTip) in its place. Its
// script DemoAnimatorTwin builds its generic avatar on wake and logs the tip.
bool AddTwin(DemoFileWriter& scene, int64_t& id)
{
    AnimationClip* baseClip = MakeTipClip("TwinBase", kTwinBaseTip);
    AnimationClip* overrideClip = MakeTipClip("TwinOverride", kTwinOverrideTip);
    AnimatorController* controller = MakeOneStateController("TwinController", "Hold", baseClip);
    MonoBehaviour* state = NewObject<MonoBehaviour>();
    state->SetName("DemoAnimatorTwinState");
    state->SetScript(PPtr<MonoScript>::FromInstanceID(gTwinStateScript->GetInstanceID()));
    controller->GetBehavioursToBuild().push_back(PPtr<Object>(state));
    StateMachineBehaviourVectorDescription& description = controller->GetBehaviourDescriptionToBuild();
    description.m_StateMachineBehaviourRanges[StateKey{ComputeStringCRC32("Base Layer.Hold"), 0}] = StateRange{0, 1};
    description.m_StateMachineBehaviourIndices.push_back(0);
    AnimatorOverrideController* overrides = NewObject<AnimatorOverrideController>();
    overrides->SetName("TwinOverride");
    overrides->SetController(controller);
    overrides->SetClip(baseClip, overrideClip, false);

    GameObject* twin = MakeNode("Twin", Vector3f(kTwinPosition[0], kTwinPosition[1], kTwinPosition[2]), nullptr);
    Transform* twinTransform = twin->QueryComponentTransform();
    Animator* animator = democontroller::AddAnimator(*twin, overrides);
    MonoBehaviour* script = demokit::AddBehaviour(*twin, *gTwinScript);
    GameObject* tip = MakeNode("Tip", Vector3f(0, 0, 0), twinTransform);
    Transform* tipTransform = tip->QueryComponentTransform();

    demokit::LevelObjects objects(id);
    objects.Add(baseClip, overrideClip, controller);
    objects.AddBehaviour(state);
    objects.Add(overrides, twin, twinTransform, animator);
    objects.AddBehaviour(script);
    objects.Add(tip, tipTransform);
    id = objects.NextLocalID();
    scene.DeclareExternalObject(gTwinScript->GetInstanceID(), kManagerAssetsFile, kTwinScriptLocalID);
    scene.DeclareExternalObject(gTwinStateScript->GetInstanceID(), kManagerAssetsFile, kTwinStateScriptLocalID);
    MonoScript* const scripts[2] = {gTwinScript, gTwinStateScript};
    const char* const classes[2] = {"DemoAnimatorTwin", "DemoAnimatorTwinState"};
    int16_t types[2];
    if (!demokit::AddScriptTypes(scene, scripts, classes, 2, types))
        return false;
    // The state's behaviour comes first, then the Animator's script.
    return objects.Write(scene, [&](int behaviour, int64_t localID) {
        if (behaviour == 0)
            scene.AddScriptComponent(*state, localID, types[1]);
        else
            scene.AddScriptComponent(*script, localID, types[0]);
        return true;
    });
}
}  // namespace

bool AddSceneObjects(DemoFileWriter& scene, Mesh& cubeMesh, Material& cubeMaterial, Mesh& stripMesh, Material& stripMaterial)
{
    const ClipCurves idleCurves{"MoverIdle", "Cube", 1.0f, true, 10.0f, 11, IdlePosition, {0, 1, 0}, IdleAngle, IdleAngleRate, {0.0f, 0.5f, 1.0f}};
    const ClipCurves moveCurves{"MoverMove", "Cube", 1.0f, true, 5.0f, 6, MovePosition, {1, 0, 0}, MoveAngle, MoveAngleRate, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}};
    AnimationClip* idle = MakeClip(idleCurves);
    AnimationClip* move = MakeClip(moveCurves);
    AnimationEvent step;
    step.time = kEventTime;
    step.functionName = "OnMoverStep";
    step.floatParameter = kEventParameter;
    idle->AddEvent(step);
    AnimatorController* controller = democontroller::MakeDemoController(idle, move);

    GameObject* mover = MakeNode("Mover", Vector3f(kMoverPosition[0], kMoverPosition[1], kMoverPosition[2]), nullptr);
    Transform* moverTransform = mover->QueryComponentTransform();
    Animator* animator = democontroller::AddAnimator(*mover, controller);
    MonoBehaviour* script = demokit::AddBehaviour(*mover, *gScript);
    GameObject* cube = MakeNode("Cube", Vector3f(0, 0, 0), moverTransform);
    Transform* cubeTransform = cube->QueryComponentTransform();
    cubeTransform->SetLocalScale(Vector3f(kCubeScale, kCubeScale, kCubeScale));
    MeshFilter* filter = NewObject<MeshFilter>();
    GameObject::AddComponentInternal(*cube, filter);
    filter->SetSharedMesh(PPtr<Mesh>(&cubeMesh));
    MeshRenderer* renderer = NewObject<MeshRenderer>();
    GameObject::AddComponentInternal(*cube, renderer);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(&cubeMaterial), 0);

    demokit::LevelObjects objects(kFirstSceneLocalID);
    objects.Add(idle, move, controller, mover, moverTransform, animator);
    objects.AddBehaviour(script);
    objects.Add(cube, cubeTransform, filter, renderer);
    int64_t id = objects.NextLocalID();
    scene.DeclareExternalObject(gScript->GetInstanceID(), kManagerAssetsFile, kScriptLocalID);
    const bool written = objects.Write(scene, [&](int, int64_t localID) {
        return demokit::AddScriptBehaviour(scene, *script, localID, *gScript, "DemoAnimatorProbe");
    });
    return written && AddReed(scene, stripMesh, stripMaterial, id) && AddStone(scene, id) && AddTwin(scene, id);
}
}  // namespace demoanimator
