/*
 * Builds two animation clips and a two-state controller in memory, then writes them to the scene
 * with an Animator, a cube for the clips to move and a scripted object. MakeClip turns position
 * and angle functions into curve data, and MakeController links states, transitions and parameters
 * by the CRC32 of their names. AddScript must run first, since AddRuntimeScript and
 * AddSceneObjects dereference the script pointers it stores. In the scene, each object is declared
 * under a local id before the first is written, so that references between them can be resolved.
 */
#include "DemoController.h"
#include "DemoKit.h"

#include "DemoFileWriter.h"

#include "Animation/AnimationClip.h"
#include "Animation/Animator.h"
#include "Animation/Avatar.h"
#include "Animation/AnimatorController.h"
#include "Animation/Constants/CopyBlob.h"
#include "Animation/Evaluation/ControllerMemory.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/StateMachine.h"
#include "Animation/Evaluation/ValueArrayOperations.h"
#include "Animation/TransformBinding.h"
#include "Foundation/Hashes/CRC32.h"
#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace democontroller
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
const int64_t kScriptLocalID = 931;
// AddScript counts up from kScriptLocalID, so this must stay one above it.
const int64_t kLoggerScriptLocalID = 932;
// The nine objects listed in AddSceneObjects take 9803 to 9811, directly after the controller and
// its two clips at 9800 to 9802.
const int64_t kFirstObjectLocalID = 9803;

bool gOn = false;
MonoScript* gScript = nullptr;
MonoScript* gLoggerScript = nullptr;

// Hashes the characters without the terminating zero. Names are joined by this value alone, so a
// text must be spelled identically wherever it is hashed.
uint32_t Hash(const char* text) { return ComputeCRC32(text, std::strlen(text)); }

// The script's serialized fields.
struct ControllerFields
{
    PPtr<RuntimeAnimatorController> controller;
    PPtr<AnimationClip> clip;
    PPtr<Transform> cube;
    static const char* GetTypeString() { return "DemoControllerPlayable"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(controller, "controller");
        transfer.Transfer(clip, "clip");
        transfer.Transfer(cube, "cube");
    }
};

const double kPi = 3.14159265358979323846;
const float kCubeScale = 1.25f;

// Copies the float's bit pattern unchanged, because streamed curve data mixes integers and floats
// in one array of 32-bit words.
uint32_t Bits(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
}

// One demo clip's curves on the child "Cube": the local position `position(t)` sampled `rate`
// times a second over `frames` frames from time 0, the local rotation about `axis` by `angle(t)`
// degrees as cubic segments between `knots` (each matching the angle's value and slope at its
// ends), and the constant scale kCubeScale.
struct CubeCurves
{
    const char* name;
    float rate;
    int frames;
    void (*position)(double t, double out[3]);
    // Must have length 1, as CubeRotation scales it by the sine of the half angle to make a unit
    // quaternion.
    double axis[3];
    double (*angle)(double t);
    // The derivative of `angle`, in degrees per second; the cubic segments take their end slopes
    // from it.
    double (*angleRate)(double t);
    // Times in seconds, strictly ascending: two equal neighbours would make a segment of length
    // zero, and MakeClip divides by that length.
    std::vector<double> knots;
};

// Starts and ends at the origin, so the position loops without a jump; at t = 0.25 it is (0.25,
// 0.1, 0).
void IdlePosition(double t, double out[3])
{
    out[0] = 0.25 * std::sin(2.0 * kPi * t);
    out[1] = 0.1 * (1.0 - std::cos(2.0 * kPi * t));
    out[2] = 0.0;
}
// A steady turn that reaches 120 degrees at t = 1, so unlike the position it does not end where it
// began.
double IdleAngle(double t) { return 120.0 * t; }
double IdleAngleRate(double) { return 120.0; }
// A circle of radius 0.4 in the xz plane around (-0.4, 0.2, 0), which starts and ends at (0, 0.2,
// 0).
void MovePosition(double t, double out[3])
{
    out[0] = 0.4 * std::cos(2.0 * kPi * t) - 0.4;
    out[1] = 0.2;
    out[2] = 0.4 * std::sin(2.0 * kPi * t);
}
double MoveAngle(double t) { return 30.0 * std::sin(2.0 * kPi * t); }
double MoveAngleRate(double t) { return 60.0 * kPi * std::cos(2.0 * kPi * t); }

// The rotation's quaternion and its rate of change at time t.
void CubeRotation(const CubeCurves& c, double t, double q[4], double rate[4])
{
    // Dividing by 360 halves the angle and converts it to radians in one step. For the idle curves
    // at t = 0.5 the angle is 60 degrees, so half is 0.5236 and q is (0, 0.5, 0, 0.866); halfRate
    // is 1.0472, which makes the rate (0, 0.907, 0, -0.5236).
    const double half = c.angle(t) * kPi / 360.0, halfRate = c.angleRate(t) * kPi / 360.0;
    for (int i = 0; i < 3; ++i)
    {
        q[i] = c.axis[i] * std::sin(half);
        rate[i] = c.axis[i] * std::cos(half) * halfRate;
    }
    q[3] = std::cos(half);
    rate[3] = -std::sin(half) * halfRate;
}

// A one-second looping clip of the curves: the rotation streamed (curves 0..3), the position dense
// (4..6), the scale constant (7..9).
AnimationClip* MakeClip(const CubeCurves& c)
{
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->SetName(c.name);
    ClipMuscleConstant& muscle = clip->EnsureMuscleClip();
    muscle.m_StartTime = 0.0f;
    muscle.m_StopTime = 1.0f;
    muscle.m_LoopTime = true;
    BlobBlockMemory& memory = clip->GetClipMemory();
    // The runtime clip and the arrays assigned to it below are all allocated from the animation
    // clip's own blob memory.
    Clip* runtime = memory.Construct<Clip>();
    muscle.m_Clip.Set(runtime);
    // Each knot is a frame of four keys ((a·u + b)·u + c)·u + d in u = t − knot; the last one holds.
    std::vector<uint32_t> words;
    for (size_t k = 0; k < c.knots.size(); ++k)
    {
        const bool last = k + 1 == c.knots.size();
        // For the last knot t1 equals t0 and h is 0, so the coefficients below test `last` before
        // they divide by h.
        const double t0 = c.knots[k], t1 = last ? t0 : c.knots[k + 1], h = t1 - t0;
        double q0[4], r0[4], q1[4], r1[4];
        CubeRotation(c, t0, q0, r0);
        CubeRotation(c, t1, q1, r1);
        // A frame is its time and key count followed by five words per key: curve index, a, b, c
        // and d. That makes 22 words a knot, or 66 for the three idle knots.
        words.insert(words.end(), {Bits(float(t0)), 4u});
        for (uint32_t i = 0; i < 4; ++i)
        {
            // Solves the cubic so that at u = h it has the value q1 and the slope r1, with c and d
            // already giving r0 and q0 at u = 0. For w in the first idle segment, q goes from 1 to
            // 0.866, the rate from 0 to -0.5236 and h is 0.5, which gives b = -0.5605 and a =
            // 0.0492; at u = 0.5 the sum is 0.866 again.
            const double b = last ? 0.0 : (3.0 * (q1[i] - q0[i]) / h - 2.0 * r0[i] - r1[i]) / h;
            const double a = last ? 0.0 : (2.0 * (q0[i] - q1[i]) / h + r0[i] + r1[i]) / (h * h);
            words.insert(words.end(), {i, Bits(float(a)), Bits(float(b)), Bits(float(last ? 0.0 : r0[i])), Bits(float(q0[i]))});
        }
    }
    runtime->m_StreamedClip.curveCount = 4;
    runtime->m_StreamedClip.data.Assign(words.data(), words.size(), memory);
    std::vector<float> samples;
    for (int k = 0; k < c.frames; ++k)
    {
        double p[3];
        c.position(k / double(c.rate), p);
        // The samples are interleaved by frame, x, y, z and then the next frame, so the idle
        // clip's 11 frames give 33 floats.
        samples.insert(samples.end(), {float(p[0]), float(p[1]), float(p[2])});
    }
    runtime->m_DenseClip.m_CurveCount = 3;
    runtime->m_DenseClip.m_FrameCount = c.frames;
    runtime->m_DenseClip.m_SampleRate = c.rate;
    runtime->m_DenseClip.m_SampleArray.Assign(samples.data(), samples.size(), memory);
    const float scale[3] = {kCubeScale, kCubeScale, kCubeScale};
    runtime->m_ConstantClip.data.Assign(scale, 3, memory);
    // The binding order has to follow the curve numbers: four streamed values for rotation, three
    // dense for position, three constant for scale. In another order a property would read the
    // curves of its neighbour.
    for (int attribute : {kTransformRotation, kTransformPosition, kTransformScale})
    {
        GenericBinding binding{};
        binding.path = Hash("Cube");
        binding.attribute = uint32_t(attribute);
        binding.classID = 4;  // Transform
        clip->GetBindingConstant().genericBindings.push_back(binding);
    }
    return clip;
}

TransitionConstant* Transition(ConditionConstant* condition, uint32_t destination, const char* name, float duration, BlobAllocator& memory)
{
    // The builder takes an array of conditions; the address of the parameter serves as an array of
    // one, and a null condition passes the count 0.
    TransitionConstant* t = CreateTransitionConstant(&condition, condition != nullptr ? 1 : 0, destination, memory);
    t->m_FullPathID = t->m_ID = Hash(name);
    t->m_TransitionDuration = duration;
    return t;
}

StateConstant* State(const char* name, const char* path, uint32_t clip, TransitionConstant* transition, uint32_t speedParam, BlobAllocator& memory)
{
    // `clip` is an index into the controller's clip list, not an id: 0 is the idle clip and 1 the
    // move clip, in the order MakeController pushes them.
    BlendTreeConstant* tree = CreateSingleLeafTree(clip, 1.0f, 0.0f, false, memory);
    StateScalars scalars;
    scalars.nameID = Hash(name);
    scalars.pathID = scalars.fullPathID = Hash(path);
    scalars.speedParamID = speedParam;
    scalars.loop = true;
    return CreateStateConstant(&transition, 1, &tree, 1, scalars, memory);
}

// The demo controller, made with the run-time builders in the asset's own blob memory.
AnimatorController* MakeController(AnimationClip* idle, AnimationClip* move)
{
    AnimatorController* controller = NewObject<AnimatorController>();
    controller->SetName("DemoController");
    BlobAllocator& memory = controller->GetBlobMemory();
    // Without a condition this transition depends on its exit time alone. The Idle clip lasts one
    // second, so the blend begins 0.75 s in and its 0.25 ends together with the clip.
    TransitionConstant* toMove = Transition(nullptr, 1, "Idle -> Move", 0.25f, memory);
    toMove->m_HasExitTime = true;
    toMove->m_ExitTime = 0.75f;
    ConditionConstant* go = CreateConditionConstant(kConditionIf, Hash("Go"), 0.0f, memory);
    TransitionConstant* toIdle = Transition(go, 0, "Move -> Idle", 0.1f, memory);
    StateConstant* states[2] = {State("Idle", "Base Layer.Idle", 0, toMove, 0, memory),
                                State("Move", "Base Layer.Move", 1, toIdle, Hash("Speed"), memory)};
    StateMachineConstant* machine = CreateStateMachineConstant(states, 2, nullptr, 0, nullptr, 0, 0, 1, memory);
    LayerConstant* layer = CreateLayerConstant(0, 0, memory);
    HumanPoseMaskAll(layer->m_BodyMask);
    layer->m_Binding = Hash("Base Layer");
    layer->m_DefaultWeight = 1.0f;
    ValueArrayConstant* values = memory.Construct<ValueArrayConstant>();
    values->m_ValueArray.Create(2, memory);
    values->m_ValueArray[0].m_ID = Hash("Speed");
    values->m_ValueArray[0].m_Type = kValueFloat;
    values->m_ValueArray[1].m_ID = Hash("Go");
    values->m_ValueArray[1].m_Type = kValueTrigger;
    ValueArray* defaults = CreateValueArray(*values, memory);
    // "Speed" is the only float among the two values, so it has float slot 0; the value 1 plays
    // Move at its normal rate.
    defaults->m_FloatValues[0] = 1.0f;
    ControllerConstant* constant = CreateControllerConstant(1, &layer, 1, &machine, values, defaults, memory);
    dynamic_array<uint8_t> image(kMemTempAlloc);
    // The image is written only to learn its size, which SetControllerConstant needs, so the
    // constant must be complete by this point.
    WriteBlobImage(*constant, image);
    controller->SetControllerConstant(constant, uint32_t(image.size()));
    // This table leads from a hash back to its text for the layer, the states with their full
    // paths, and the parameters.
    for (const char* text : {"Base Layer", "Idle", "Move", "Base Layer.Idle", "Base Layer.Move", "Speed", "Go"})
        controller->GetTOS()[Hash(text)] = text;
    // The push order fixes the clip indices that the states were built with.
    controller->GetClips().push_back(PPtr<AnimationClip>(idle));
    controller->GetClips().push_back(PPtr<AnimationClip>(move));
    return controller;
}
}  // namespace

AnimatorController* MakeDemoController(AnimationClip* idle, AnimationClip* move) { return MakeController(idle, move); }

Animator* AddAnimator(GameObject& gameObject, RuntimeAnimatorController* controller)
{
    Animator* animator = NewObject<Animator>();
    GameObject::AddComponentInternal(gameObject, animator);
    gameObject.SetActiveBitInternal(false);
    animator->SetRuntimeAnimatorController(controller);
    // The object ends up active whatever its state was before the call.
    gameObject.SetActiveBitInternal(true);
    return animator;
}

bool IsControllerPlayableGame() { return gOn; }
void SetControllerPlayableGame(bool on) { gOn = on; }

void AddScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    const std::pair<MonoScript**, const char*> scripts[] = {{&gScript, "DemoControllerPlayable"}, {&gLoggerScript, "DemoControllerStateLogger"}};
    int64_t id = kScriptLocalID;
    // The list order decides the ids: the playable script gets 931 and the logger 932, matching
    // the constants used for external references.
    for (const auto& entry : scripts)
        *entry.first = demokit::AddManagerScript(entry.second, id++, preload, managerAssets);
}

void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    mono.GetMonoScriptManager().GetRuntimeScripts().insert(gScript->GetInstanceID());
    mono.GetMonoScriptManager().GetRuntimeScripts().insert(gLoggerScript->GetInstanceID());
    managers.DeclareExternalObject(gScript->GetInstanceID(), kManagerAssetsFile, kScriptLocalID);
    managers.DeclareExternalObject(gLoggerScript->GetInstanceID(), kManagerAssetsFile, kLoggerScriptLocalID);
}

bool AddSceneObjects(DemoFileWriter& scene)
{
    // Sampling includes both ends of the one-second clip, so the frame count is the rate plus one:
    // 10 + 1 = 11 here and 5 + 1 = 6 for the move clip.
    const CubeCurves idleCurves{"DemoIdle", 10.0f, 11, IdlePosition, {0, 1, 0}, IdleAngle, IdleAngleRate, {0.0, 0.5, 1.0}};
    const CubeCurves moveCurves{"DemoMove", 5.0f, 6, MovePosition, {1, 0, 0}, MoveAngle, MoveAngleRate, {0.0, 0.25, 0.5, 0.75, 1.0}};
    AnimationClip* idle = MakeClip(idleCurves);
    AnimationClip* move = MakeClip(moveCurves);
    AnimatorController* controller = MakeController(idle, move);
    // The states' StateMachineBehaviour: one logger asset on both states of the base layer.
    MonoBehaviour* logger = NewObject<MonoBehaviour>();
    logger->SetName("DemoControllerStateLogger");
    logger->SetScript(PPtr<MonoScript>::FromInstanceID(gLoggerScript->GetInstanceID()));
    controller->GetBehavioursToBuild().push_back(PPtr<Object>(logger));
    StateMachineBehaviourVectorDescription& description = controller->GetBehaviourDescriptionToBuild();
    // A range is a start and a count into the index list below. Idle reads entry 0 and Move entry
    // 1; both entries hold 0, the single logger pushed above, so the two states share it.
    description.m_StateMachineBehaviourRanges[StateKey{Hash("Base Layer.Idle"), 0}] = StateRange{0, 1};
    description.m_StateMachineBehaviourRanges[StateKey{Hash("Base Layer.Move"), 0}] = StateRange{1, 1};
    description.m_StateMachineBehaviourIndices.push_back(0);
    description.m_StateMachineBehaviourIndices.push_back(0);
    // An Animator playing the controller, whose copy of the logger hears the states' messages.
    Transform* animatedTransform = nullptr;
    GameObject* animated = demokit::MakeObject("ControllerAnimator", animatedTransform);
    Animator* animator = AddAnimator(*animated, controller);
    // The child the clips move.
    Transform* cubeTransform = nullptr;
    GameObject* cube = demokit::MakeObject("Cube", cubeTransform);
    // The clips bind to the path "Cube" below the Animator's object, so the cube must be its
    // direct child and keep this name.
    cubeTransform->SetParent(animatedTransform);

    Transform* transform = nullptr;
    GameObject* go = demokit::MakeObject("ControllerPlayable", transform);
    MonoBehaviour* script = demokit::AddBehaviour(*go, *gScript);

    // Declarations come before the first Add because the objects refer to one another: the
    // controller, for example, points to both clips and the logger.
    scene.DeclareLocalObject(controller->GetInstanceID(), kControllerLocalID);
    scene.DeclareLocalObject(idle->GetInstanceID(), kIdleClipLocalID);
    scene.DeclareLocalObject(move->GetInstanceID(), kMoveClipLocalID);
    // The position in this list gives the local id, from 9803 for `go` to 9811 for
    // `cubeTransform`. The Add calls below must keep the same order.
    Object* const objects[] = {go, transform, script, logger, animated, animatedTransform, animator, cube, cubeTransform};
    static_assert(kFirstObjectLocalID + 3 == kLoggerLocalID, "the logger's place in the list");
    int64_t id = demokit::DeclareObjects(scene, objects, kFirstObjectLocalID);
    scene.DeclareExternalObject(gScript->GetInstanceID(), kManagerAssetsFile, kScriptLocalID);
    scene.DeclareExternalObject(gLoggerScript->GetInstanceID(), kManagerAssetsFile, kLoggerScriptLocalID);
    scene.Add(*controller, kControllerLocalID);
    scene.Add(*idle, kIdleClipLocalID);
    scene.Add(*move, kMoveClipLocalID);
    ControllerFields fields;
    fields.controller = PPtr<RuntimeAnimatorController>(controller);
    fields.clip = PPtr<AnimationClip>(move);
    fields.cube = PPtr<Transform>(cubeTransform);
    // Counting starts again at the first id, so that each object is written under the id it was
    // declared with.
    id = kFirstObjectLocalID;
    scene.Add(*go, id++);
    scene.Add(*transform, id++);
    // The || operator evaluates its left side first, so the script takes 9805 and the logger 9806.
    // If the script fails, the logger is not tried and the scene is reported as failed.
    if (!demokit::AddScriptBehaviour(scene, *script, id++, *gScript, "DemoControllerPlayable", &fields) ||
        !demokit::AddScriptBehaviour(scene, *logger, id++, *gLoggerScript, "DemoControllerStateLogger"))
        return false;
    scene.Add(*animated, id++);
    scene.Add(*animatedTransform, id++);
    scene.Add(*animator, id++);
    scene.Add(*cube, id++);
    scene.Add(*cubeTransform, id++);
    return true;
}
}  // namespace democontroller
