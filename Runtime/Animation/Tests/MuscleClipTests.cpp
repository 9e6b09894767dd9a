// Muscle clip evaluation and clip root motion on a dense clip whose root walks forward while it turns
// about the vertical axis with a constant tilt. The expected references, deltas and velocities are
// built with glm from the curves' own formulas (not from the sampled clip).
#include <gtest/gtest.h>

#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/MuscleClip.h"
#include "ClipEvaluationTestSupport.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

// Helpers and tests share a namespace of their own so that unity batches never mix them up.
namespace muscle_clip_tests
{
using dquat = glm::dquat;
using dvec3 = glm::dvec3;

constexpr double kTilt = 0.2;  // about X, constant
constexpr double kTurnRate = 0.5;  // rad per clip second about Y

dvec3 RootPosition(double s) { return dvec3(0.1 * s, 1.0, 2.0 * s); }
dquat RootYaw(double s) { return glm::angleAxis(kTurnRate * s, dvec3(0, 1, 0)); }
dquat RootRotation(double s) { return RootYaw(s) * glm::angleAxis(kTilt, dvec3(1, 0, 0)); }
dvec3 LeftFoot(double s) { return dvec3(-0.2, -0.9 + 0.05 * s, 0.3 * s); }

// A rigid transform (no scale) in double.
struct Rigid
{
    dvec3 t{0.0};
    dquat q{1, 0, 0, 0};
    Rigid operator*(const Rigid& b) const { return {t + q * b.t, q * b.q}; }
    Rigid Inverse() const
    {
        const dquat c = glm::conjugate(q);
        return {c * -t, c};
    }
};
Rigid Reference(double s) { return {RootPosition(s), RootYaw(s)}; }

simd4f V(const dvec3& v) { return simd4f(float(v.x), float(v.y), float(v.z), 0.0f); }

template<class Vector>
void ExpectNear3(const dvec3& expected, const Vector& actual, double tolerance, const std::string& what)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

void ExpectRotation(const dquat& expected, const float4& actual, double tolerance, const std::string& what)
{
    dquat a(actual.w, actual.x, actual.y, actual.z);
    if (glm::dot(a, expected) < 0)
        a = -a;
    EXPECT_NEAR(expected.x, a.x, tolerance) << what;
    EXPECT_NEAR(expected.y, a.y, tolerance) << what;
    EXPECT_NEAR(expected.z, a.z, tolerance) << what;
    EXPECT_NEAR(expected.w, a.w, tolerance) << what;
}

// The rotation vector per second and the velocity a delta over `dt` gives.
void ExpectVelocities(const Rigid& delta, double dt, const MotionOutput& motion, double tolerance, const std::string& what)
{
    EXPECT_NEAR(dt, motion.m_DeltaTime, 1e-5) << what;
    ExpectNear3(delta.t / dt, motion.m_Velocity, tolerance, what + " velocity");
    dquat q = delta.q;
    if (q.w < 0)
        q = -q;
    const double angle = glm::angle(q);
    const dvec3 rotation = angle > 1e-9 ? glm::axis(q) * angle : dvec3(0.0);
    ExpectNear3(rotation / dt, motion.m_AngularVelocity, 4e-3 / dt + tolerance, what + " angular velocity");
}

// A dense clip sampled at 10 frames per second over one second: the root (7 curves), the left foot
// goal (7), muscle 0, left finger 0 and the motion transform (7, only with `motion`).
struct WalkingClip
{
    BlobBlockMemory memory;
    ClipMuscleConstant* constant = nullptr;
    Clip* clip = nullptr;
    CountingRuntimeAllocator allocator;
    ClipMemory* clipMemory = nullptr;
    ClipOutput* output = nullptr;
    std::vector<std::function<float(double)>> curves;

    explicit WalkingClip(bool loop, std::function<dquat(double)> motion = nullptr)
    {
        const auto add = [&](int entry, std::function<float(double)> f) {
            if (entry >= 0)
                constant->m_IndexArray[entry] = int32_t(curves.size());
            curves.push_back(std::move(f));
        };
        constant = memory.Construct<ClipMuscleConstant>();
        for (int i = 0; i < 3; ++i)
            add(7 + i, [i](double s) { return float(RootPosition(s)[i]); });
        for (int i = 0; i < 4; ++i)
            add(10 + i, [i](double s) {
                const dquat q = RootRotation(s);
                return float(i == 0 ? q.x : i == 1 ? q.y : i == 2 ? q.z : q.w);
            });
        for (int i = 0; i < 3; ++i)
            add(14 + i, [i](double s) { return float(LeftFoot(s)[i]); });
        add(20, [](double) { return 1.0f; });  // the left foot's rotation w only
        add(42, [](double s) { return float(0.5 * s); });
        add(94, [](double s) { return float(-s); });
        if (motion)
            for (int i = 0; i < 4; ++i)
                add(3 + i, [motion, i](double s) {
                    const dquat q = motion(s);
                    return float(i == 0 ? q.x : i == 1 ? q.y : i == 2 ? q.z : q.w);
                });
        const uint32_t count = uint32_t(curves.size());
        const int frames = 11;
        std::vector<float> samples(size_t(frames) * count);
        for (int f = 0; f < frames; ++f)
            for (uint32_t k = 0; k < count; ++k)
                samples[size_t(f) * count + k] = curves[k](f / 10.0);
        clip = memory.Construct<Clip>();
        clip->m_DenseClip.m_CurveCount = count;
        clip->m_DenseClip.m_FrameCount = frames;
        clip->m_DenseClip.m_SampleRate = 10.0f;
        clip->m_DenseClip.m_SampleArray.Assign(samples.data(), samples.size(), memory);
        constant->m_Clip.Set(clip);
        constant->m_ValueArrayDelta.Create(count, memory);
        for (uint32_t k = 0; k < count; ++k)
            constant->m_ValueArrayDelta[k] = ValueDelta{curves[k](0.0), curves[k](1.0)};
        // Start root and the pose change whose inverse takes it to the stop root.
        constant->m_StartX.t = float3{float(RootPosition(0).x), float(RootPosition(0).y), float(RootPosition(0).z)};
        const dquat q0 = RootRotation(0);
        constant->m_StartX.q = float4{float(q0.x), float(q0.y), float(q0.z), float(q0.w)};
        const Rigid start{RootPosition(0), RootRotation(0)}, stop{RootPosition(1), RootRotation(1)};
        const Rigid change = stop.Inverse() * start;
        constant->m_DeltaPose.m_RootX.t = float3{float(change.t.x), float(change.t.y), float(change.t.z)};
        constant->m_DeltaPose.m_RootX.q = float4{float(change.q.x), float(change.q.y), float(change.q.z), float(change.q.w)};
        constant->m_StartTime = 0.0f;
        constant->m_StopTime = 1.0f;
        constant->m_LoopTime = loop;
        constant->m_KeepOriginalPositionY = false;
        clipMemory = CreateClipMemory(*clip, allocator);
        output = CreateClipOutput(*clip, allocator);
    }
    ~WalkingClip()
    {
        DestroyClipOutput(output, allocator);
        DestroyClipMemory(clipMemory, allocator);
        constant->~ClipMuscleConstant();
    }

    void Evaluate(const ClipMuscleInput& input, MotionOutput& motion, HumanPose& pose)
    {
        MotionOutputReset(motion);
        HumanPoseInit(pose);
        ComputeClipPreviousX(*constant, input, motion, *clipMemory);
        const ClipTime t = ComputeClipTime(input.time, constant->m_StartTime, constant->m_StopTime,
                                           input.cycleOffset + constant->m_CycleOffset, constant->m_LoopTime, input.stateSpeed, input.time < 0);
        EvaluateClip(*clip, t.time, *clipMemory, *output);
        EvaluateMuscleClip(*constant, input, output->m_Values, clip->GetCurveCount(), motion, pose, *clipMemory);
    }
};

ClipMuscleInput Input(float previous, float current, float speed = 1.0f)
{
    ClipMuscleInput input;
    input.previousTime = previous;
    input.time = current;
    input.stateSpeed = speed;
    return input;
}

TEST(MuscleClip, RootPathPoseDeltaAndTarget)
{
    WalkingClip walk(false);
    MotionOutput motion;
    HumanPose pose;
    walk.Evaluate(Input(0.3f, 0.5f), motion, pose);
    // The reference is the root turned only about Y: the pose keeps the tilt, at the reference's origin.
    ExpectNear3(dvec3(0.0), pose.m_RootX.t, 1e-4, "relative root");
    ExpectRotation(glm::angleAxis(kTilt, dvec3(1, 0, 0)), pose.m_RootX.q, 1e-4, "relative root");
    EXPECT_NEAR(0.25, pose.m_DoFArray[0], 1e-5);
    EXPECT_NEAR(-0.5, pose.m_LeftHandPose.m_DoFArray[0], 1e-5);
    // A goal in the reference's frame.
    const Rigid goal = Reference(0.5).Inverse() * Rigid{RootPosition(0.5), RootRotation(0.5)} * Rigid{LeftFoot(0.5), dquat(1, 0, 0, 0)};
    ExpectNear3(goal.t, pose.m_GoalArray[0].m_X.t, 1e-4, "left foot goal");
    ExpectVelocities(Reference(0.3).Inverse() * Reference(0.5), 0.2, motion, 1e-3, "forward");
    ExpectNear3(RootPosition(0.5), motion.m_MotionX.t, 1e-4, "motion transform");
    EXPECT_EQ(1.0f, motion.m_HorizontalWeight);
    // targetTime 1: the target is the stop reference, seen from the current one.
    const Rigid target = Reference(0.5).Inverse() * Reference(1.0);
    ExpectNear3(target.t, motion.m_TargetX.t, 1e-4, "target");
    ExpectRotation(target.q, motion.m_TargetX.q, 1e-4, "target");
    // The previous feet in the previous reference frame.
    const Rigid foot = Reference(0.3).Inverse() * Rigid{RootPosition(0.3), RootRotation(0.3)} * Rigid{LeftFoot(0.3), dquat(1, 0, 0, 0)};
    ExpectNear3(foot.t, motion.m_LeftFootX.t, 1e-4, "previous left foot");
    EXPECT_GT(motion.m_LeftFootSpeedT, 0.0f);
    EXPECT_TRUE(std::isfinite(motion.m_RightFootSpeedQ));

    // Root motion alone gives the same delta.
    MotionOutput rootOnly;
    MotionOutputReset(rootOnly);
    EvaluateClipRootMotion(*walk.constant, Input(0.3f, 0.5f), rootOnly, *walk.clipMemory);
    EXPECT_NEAR(motion.m_Velocity.z, rootOnly.m_Velocity.z, 1e-4);
    EXPECT_NEAR(motion.m_AngularVelocity.y, rootOnly.m_AngularVelocity.y, 1e-4);
    ExpectNear3(RootPosition(1.0), rootOnly.m_MotionStopX.t, 1e-4, "stop reference");
    ExpectRotation(RootYaw(1.0), rootOnly.m_MotionStopX.q, 1e-4, "stop reference");
    EXPECT_EQ(0u, walk.allocator.Misaligned());
}

TEST(MuscleClip, StillTimesAndStillSpeeds)
{
    WalkingClip walk(false);
    const struct
    {
        const char* name;
        ClipMuscleInput input;
    } cases[] = {{"same time twice", Input(0.4f, 0.4f)}, {"state speed 0", Input(0.3f, 0.5f, 0.0f)}};
    for (const auto& c : cases)
    {
        MotionOutput motion;
        HumanPose pose;
        walk.Evaluate(c.input, motion, pose);
        EXPECT_EQ(0.0f, motion.m_DeltaTime) << c.name;
        EXPECT_EQ(0.0f, Length3(LoadVector(motion.m_Velocity)).x()) << c.name;
        EXPECT_EQ(0.0f, Length3(LoadVector(motion.m_AngularVelocity)).x()) << c.name;
        EXPECT_EQ(0.0f, motion.m_LeftFootSpeedT + motion.m_LeftFootSpeedQ + motion.m_RightFootSpeedT + motion.m_RightFootSpeedQ) << c.name;
    }
}

TEST(MuscleClip, LoopingClipsCrossingCyclesBothWays)
{
    WalkingClip walk(true);
    const Rigid start = Reference(0.0), stop = Reference(1.0);
    const Rigid cycle = start.Inverse() * stop;
    const struct
    {
        const char* name;
        float previous, current, speed;
        Rigid delta;
    } cases[] = {
        {"forwards within a cycle", 0.2f, 0.4f, 1.0f, Reference(0.2).Inverse() * Reference(0.4)},
        {"forwards across the end", 0.9f, 1.1f, 1.0f, Reference(0.9).Inverse() * stop * start.Inverse() * Reference(0.1)},
        // A negative speed plays h = 1 − h: clip times 0.1 then 0.9, backwards across the start.
        {"backwards across the start", 0.9f, 1.1f, -1.0f, Reference(0.1).Inverse() * start * stop.Inverse() * Reference(0.9)},
        // Two cycle ends: one whole cycle between them.
        {"forwards across two ends", 0.9f, 2.1f, 1.0f, Reference(0.9).Inverse() * stop * cycle * start.Inverse() * Reference(0.1)},
    };
    for (const auto& c : cases)
    {
        MotionOutput motion;
        HumanPose pose;
        walk.Evaluate(Input(c.previous, c.current, c.speed), motion, pose);
        ExpectVelocities(c.delta, double(c.current - c.previous), motion, 2e-3, c.name);
    }
}

TEST(MuscleClip, MirroringAndLoopBaking)
{
    WalkingClip walk(false);
    MotionOutput plain, both, one;
    HumanPose plainPose, bothPose, onePose;
    walk.Evaluate(Input(0.3f, 0.5f), plain, plainPose);
    // A mirrored clip in a mirrored state is not mirrored.
    walk.constant->m_Mirror = true;
    ClipMuscleInput mirrored = Input(0.3f, 0.5f);
    mirrored.mirror = true;
    walk.Evaluate(mirrored, both, bothPose);
    EXPECT_EQ(0, std::memcmp(&plain, &both, sizeof(MotionOutput)));
    EXPECT_EQ(0, std::memcmp(&plainPose.m_RootX, &bothPose.m_RootX, sizeof(xform)));
    EXPECT_EQ(0, std::memcmp(plainPose.m_DoFArray.data, bothPose.m_DoFArray.data, sizeof(plainPose.m_DoFArray.data)));
    // Mirrored once: the delta's x and its turn about Y flip; the feet change sides.
    walk.Evaluate(Input(0.3f, 0.5f), one, onePose);
    EXPECT_NEAR(-plain.m_Velocity.x, one.m_Velocity.x, 1e-6);
    EXPECT_NEAR(plain.m_Velocity.z, one.m_Velocity.z, 1e-6);
    EXPECT_NEAR(-plain.m_AngularVelocity.y, one.m_AngularVelocity.y, 1e-6);
    EXPECT_NEAR(-plain.m_LeftFootX.t.x, one.m_RightFootX.t.x, 1e-6);
    walk.constant->m_Mirror = false;

    // Baked orientation on the root path: no turn in the root motion; baked XZ: no horizontal motion.
    walk.constant->m_LoopBlendOrientation = true;
    MotionOutput baked;
    HumanPose bakedPose;
    walk.Evaluate(Input(0.3f, 0.5f), baked, bakedPose);
    EXPECT_EQ(0.0f, Length3(LoadVector(baked.m_AngularVelocity)).x());
    walk.constant->m_LoopBlendOrientation = false;
    walk.constant->m_LoopBlendPositionXZ = true;
    walk.Evaluate(Input(0.3f, 0.5f), baked, bakedPose);
    EXPECT_EQ(0.0f, baked.m_Velocity.x);
    EXPECT_EQ(0.0f, baked.m_Velocity.z);
    EXPECT_EQ(0.0f, baked.m_HorizontalWeight);
}

TEST(MuscleClip, AHalfTurnOfTheMotionTransform)
{
    // Motion curves: a half turn about Y over the clip, so the delta from 0 to 1 has w 0.
    WalkingClip walk(false, [](double s) { return glm::angleAxis(3.14159265358979 * s, dvec3(0, 1, 0)); });
    MotionOutput motion;
    HumanPose pose;
    walk.Evaluate(Input(0.0f, 1.0f), motion, pose);
    EXPECT_NEAR(1.0, motion.m_DeltaTime, 1e-6);
    // The same rotation with w ≥ 0: π about +Y (within the fast arcsine's error).
    EXPECT_NEAR(3.14159265, motion.m_AngularVelocity.y, 2e-3);
    EXPECT_NEAR(0.0, motion.m_AngularVelocity.x, 1e-5);
    // The reference is the motion transform: the current one is the half turn.
    ExpectRotation(glm::angleAxis(3.14159265358979, dvec3(0, 1, 0)), motion.m_MotionX.q, 1e-5, "motion transform");
}

TEST(MuscleClip, TargetsAtAGivenTime)
{
    WalkingClip walk(false);
    const Rigid targetRoot{RootPosition(0.75), RootRotation(0.75)};
    const struct
    {
        const char* name;
        int targetIndex;
        Rigid expected;
    } cases[] = {
        {"the reference", 0, Reference(0.5).Inverse() * Reference(0.75)},
        {"the body root", 1, Reference(0.5).Inverse() * targetRoot},
        {"the left foot goal", 2, Reference(0.5).Inverse() * targetRoot * Rigid{LeftFoot(0.75), dquat(1, 0, 0, 0)}},
    };
    for (const auto& c : cases)
    {
        ClipMuscleInput input = Input(0.3f, 0.5f);
        input.targetIndex = c.targetIndex;
        input.targetTime = 0.75f;
        MotionOutput motion;
        HumanPose pose;
        walk.Evaluate(input, motion, pose);
        ExpectNear3(c.expected.t, motion.m_TargetX.t, 1e-4, c.name);
        ExpectRotation(c.expected.q, motion.m_TargetX.q, 1e-4, c.name);
    }
}

TEST(MuscleClip, TheLoopBlendSpreadsTheStartToStopDifference)
{
    WalkingClip walk(true);
    walk.constant->m_LoopBlend = true;
    // The clip's stop pose: muscle 0 0.2 further, the root tilted 0.1 further about X.
    walk.constant->m_DeltaPose.m_DoFArray[0] = 0.2f;
    const Rigid start{RootPosition(0), RootRotation(0)};
    const Rigid stop{RootPosition(1), RootYaw(1) * glm::angleAxis(kTilt + 0.1, dvec3(1, 0, 0))};
    const Rigid change = stop.Inverse() * start;
    walk.constant->m_DeltaPose.m_RootX.t = float3{float(change.t.x), float(change.t.y), float(change.t.z)};
    walk.constant->m_DeltaPose.m_RootX.q = float4{float(change.q.x), float(change.q.y), float(change.q.z), float(change.q.w)};
    MotionOutput motion;
    HumanPose pose;
    walk.Evaluate(Input(0.3f, 0.5f), motion, pose);
    // Half of the cycle: half of the pose change on top of the sampled pose.
    EXPECT_NEAR(0.25 + 0.5 * 0.2, pose.m_DoFArray[0], 1e-5);
    // The relative root: the sampled tilt, then the loop transform (stop relative root back to the start
    // one, a −0.1 tilt) weighted by h = 0.5 (its vector part scaled, then normalised).
    const dquat loop = glm::angleAxis(-0.1, dvec3(1, 0, 0));
    const dquat weighted = glm::normalize(dquat(loop.w, 0.5 * loop.x, 0.5 * loop.y, 0.5 * loop.z));
    ExpectRotation(glm::angleAxis(kTilt, dvec3(1, 0, 0)) * weighted, pose.m_RootX.q, 1e-4, "loop-blended root");
    // The root motion within the cycle is unchanged by the blend.
    ExpectVelocities(Reference(0.3).Inverse() * Reference(0.5), 0.2, motion, 1e-3, "within the cycle");
}

TEST(MuscleClip, AClipWithoutHumanCurves)
{
    BlobBlockMemory memory;
    ClipMuscleConstant* constant = memory.Construct<ClipMuscleConstant>();
    Clip* clip = memory.Construct<Clip>();
    const float constants[] = {3.0f};
    clip->m_ConstantClip.data.Assign(constants, 1, memory);
    constant->m_Clip.Set(clip);
    CountingRuntimeAllocator allocator;
    ClipMemory* clipMemory = CreateClipMemory(*clip, allocator);
    MotionOutput motion;
    MotionOutputReset(motion);
    HumanPose pose;
    HumanPoseInit(pose);
    pose.m_DoFArray[5] = 0.7f;
    const ClipMuscleInput input = Input(0.1f, 0.3f);
    ComputeClipPreviousX(*constant, input, motion, *clipMemory);
    EvaluateMuscleClip(*constant, input, constants, 1, motion, pose, *clipMemory);
    EXPECT_EQ(0.0f, pose.m_RootX.t.x);
    EXPECT_EQ(1.0f, pose.m_RootX.q.w);
    EXPECT_EQ(1.0f, pose.m_GoalArray[3].m_X.q.w);
    EXPECT_EQ(0.0f, pose.m_DoFArray[5]);
    EXPECT_EQ(0.0f, Length3(LoadVector(motion.m_Velocity)).x());
    // Root motion alone returns at once with zero velocities and an identity motion transform.
    motion.m_Velocity.x = 4.0f;
    EvaluateClipRootMotion(*constant, input, motion, *clipMemory);
    EXPECT_EQ(0.0f, motion.m_Velocity.x);
    EXPECT_EQ(1.0f, motion.m_MotionX.q.w);
    DestroyClipMemory(clipMemory, allocator);
    constant->~ClipMuscleConstant();
    EXPECT_EQ(0u, allocator.Live());
}

}  // namespace muscle_clip_tests
