// What a clip playable makes of curves beyond plain values: object-reference curves picking entries
// of the clip's table of referenced objects, a humanoid pose made relative to the clip's reference
// pose for an additive input, and the root-motion bone of a generic avatar made relative to the
// root motion, and a mixer blending a clip's samples in place frame after frame (varying and constant
// curves, the clip changed between frames). Expectations come from the curves' own formulas,
// composed with glm in double.
#include "Animation/AvatarConstant.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "ClipPlayableTestSupport.h"
#include "ClipSetTestSupport.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace playable_clip_curves_tests
{
using Curves = std::function<std::vector<float>(double)>;

// Dense curves sampled at 10 frames per second over one second, with their start and stop values.
void FillDenseClip(AnimationClip& clip, uint32_t count, const Curves& curves)
{
    ClipMuscleConstant& muscle = clip.EnsureMuscleClip();
    BlobBlockMemory& memory = clip.GetClipMemory();
    Clip* runtime = memory.Construct<Clip>();
    std::vector<float> samples;
    for (int frame = 0; frame <= 10; ++frame)
        for (float v : curves(frame / 10.0))
            samples.push_back(v);
    runtime->m_DenseClip.m_CurveCount = count;
    runtime->m_DenseClip.m_FrameCount = 11;
    runtime->m_DenseClip.m_SampleRate = 10.0f;
    runtime->m_DenseClip.m_SampleArray.Assign(samples.data(), samples.size(), memory);
    muscle.m_Clip.Set(runtime);
    const std::vector<float> start = curves(0.0), stop = curves(1.0);
    muscle.m_ValueArrayDelta.Create(count, memory);
    for (uint32_t c = 0; c < count; ++c)
        muscle.m_ValueArrayDelta[c] = ValueDelta{start[c], stop[c]};
    muscle.m_StartTime = 0.0f;
    muscle.m_StopTime = 1.0f;
}

glm::dquat Quat(const float4& q) { return glm::dquat(q.w, q.x, q.y, q.z); }

glm::dmat4 Matrix(const float3& t, const float4& q)
{
    return glm::translate(glm::dmat4(1.0), glm::dvec3(t.x, t.y, t.z)) * glm::mat4_cast(glm::normalize(Quat(q)));
}

void ExpectMatrix(const glm::dmat4& expected, const glm::dmat4& actual, double tolerance, const std::string& what)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(expected[c][r], actual[c][r], tolerance) << what << " [" << c << "][" << r << "]";
}

class PlayableClipCurves : public ClipPlayableTest
{
protected:
    AnimationEvaluationOutput* Evaluate(float time, float previous, bool additive, bool writeDefaults = true,
                                        const ValueArray* base = nullptr)
    {
        AnimationClipPlayable* node = ClipNode(time, previous);
        roots.push_back(node);
        node->m_WriteDefaultValues = writeDefaults;
        return ClipPlayableTest::Evaluate(*node, additive, base);
    }
};

// An object-reference curve's value, truncated, picks the instance id of that entry of the clip's
// table; a value outside the table (or not a number) leaves the reference unprovided.
TEST_F(PlayableClipCurves, ObjectReferenceCurvesPickEntriesOfTheClipTable)
{
    Layout({kValueInt, kValueInt});
    dynamic_array<PPtr<Object>>& mapping = clip->GetBindingConstant().pptrCurveMapping;
    for (int id : {501, 502, 503})
        mapping.push_back(PPtr<Object>::FromInstanceID(id));
    set->clips[0].objectReferenceMapping = mapping.data();
    set->clips[0].objectReferenceMappingCount = uint32_t(mapping.size());
    set->clips[0].objectReferences.push_back(0);
    set->clips[0].objectReferences.push_back(-1);  // the second reference is not in this clip
    set->clips[0].curveCount = 1;
    defaults->m_IntValues[0] = 77;
    defaults->m_IntValues[1] = 78;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float curve;
        bool provided;
        int32_t id;
    } cases[] = {{0.0f, true, 501}, {1.9f, true, 502}, {2.0f, true, 503}, {-0.5f, true, 501}, {3.0f, false, 77},
                 {-1.0f, false, 77}, {1e9f, false, 77},  {nan, false, 77},  {2.99f, true, 503}};
    for (const auto& c : cases)
    {
        ClipDescription d;
        d.constants = {c.curve};
        FillRuntimeClip(*clip, d);
        const AnimationEvaluationOutput& out = *Evaluate(0.0f, 0.0f, false);
        EXPECT_EQ(out.valueMask->m_IntValues[0], c.provided) << c.curve;
        EXPECT_EQ(out.values->m_IntValues[0], c.id) << c.curve;
        EXPECT_FALSE(out.valueMask->m_IntValues[1]) << c.curve;  // unbound, defaults written
    }
    // Without default values an unbound reference keeps the base value and counts as provided.
    ClipDescription d;
    d.constants = {1.0f};
    FillRuntimeClip(*clip, d);
    ValueArray* base = CreateValueArray(*layout, heap);
    base->m_IntValues[1] = 600;
    const AnimationEvaluationOutput& out = *Evaluate(0.0f, 0.0f, false, false, base);
    EXPECT_EQ(out.values->m_IntValues[0], 502);
    EXPECT_TRUE(out.valueMask->m_IntValues[1]);
    EXPECT_EQ(out.values->m_IntValues[1], 600);
    DestroyValueArray(base, heap);
}
// The binding entry's reduced curve count (the constants all clips share left out) limits the
// mapping only under the constant-clip optimisation; otherwise every sampled curve is mapped.
TEST_F(PlayableClipCurves, ReducedCurveCountOnlyUnderTheConstantClipOptimisation)
{
    Layout({kValueFloat, kValueFloat});
    ClipDescription d;
    d.constants = {3.0f, 4.0f};
    FillRuntimeClip(*clip, d);
    set->clips[0].floats.push_back(0);
    set->clips[0].floats.push_back(1);
    set->clips[0].curveCount = 1;
    defaults->m_FloatValues[1] = 9.0f;
    for (bool optimised : {false, true})
    {
        constant.constantClipOptimization = optimised;
        const AnimationEvaluationOutput& out = *Evaluate(0.0f, 0.0f, false);
        EXPECT_EQ(out.values->m_FloatValues[0], 3.0f) << optimised;
        EXPECT_TRUE(out.valueMask->m_FloatValues[0]) << optimised;
        EXPECT_EQ(out.valueMask->m_FloatValues[1], !optimised) << optimised;
        EXPECT_EQ(out.values->m_FloatValues[1], optimised ? 9.0f : 4.0f) << optimised;
    }
}

// A mixer blends a clip's samples in place over several frames: the dense curves follow the
// playable's time, the constant one holds the clip's value, and after the clip is changed the
// values (constant included) are the new clip's.
TEST_F(PlayableClipCurves, BlendedSamplesFollowTheTimeAndTheClip)
{
    Layout({kValueFloat, kValueFloat, kValueFloat});
    ScopedObject<AnimationClip> other;
    FillDenseClip(*clip, 2, [](double s) { return std::vector<float>{float(s), float(2.0 * s)}; });
    FillDenseClip(*other, 2, [](double s) { return std::vector<float>{float(1.0 - s), 5.0f}; });
    const float constants[2] = {7.0f, -3.0f};
    AnimationClip* clips[2] = {clip.get(), other.get()};
    DestroyAnimationSet(set);
    set = CreateAnimationSet(2, 0, 0);
    constant.clipBindings = set;
    for (int k = 0; k < 2; ++k)
    {
        Clip& runtime = *clips[k]->EnsureMuscleClip().m_Clip.Get();
        runtime.m_ConstantClip.data.Assign(&constants[k], 1, clips[k]->GetClipMemory());
        set->clips[k].clip = clips[k];
        for (int16_t c = 0; c < 3; ++c)
            set->clips[k].floats.push_back(c);  // the two dense curves, then the constant one
    }
    defaults->m_FloatValues[0] = 10.0f, defaults->m_FloatValues[1] = 20.0f, defaults->m_FloatValues[2] = 30.0f;
    AnimationMixerPlayable* mixer = QORVA_NEW(AnimationMixerPlayable, kMemDirector)();
    roots.push_back(mixer);
    AnimationClipPlayable* node = ClipNode(0.0f, 0.0f);
    Playable::Connect(node, mixer, 0, -1);
    mixer->SetInputWeight(0, 0.5f);  // below 1: blended with the defaults, in place
    struct Frame
    {
        int clip;
        float time;
        float expected[3];  // the clip's values at the time, before the blend
    } frames[] = {
        {0, 0.2f, {0.2f, 0.4f, 7.0f}}, {0, 0.7f, {0.7f, 1.4f, 7.0f}}, {1, 0.3f, {0.7f, 5.0f, -3.0f}},
        {1, 0.9f, {0.1f, 5.0f, -3.0f}}, {0, 0.5f, {0.5f, 1.0f, 7.0f}},
    };
    for (const Frame& f : frames)
    {
        if (node->GetClipObject() != clips[f.clip])
            node->SetClip(PPtr<AnimationClip>(clips[f.clip]));
        node->m_Time = f.time;
        const AnimationEvaluationOutput& out = *ClipPlayableTest::Evaluate(*mixer, false);
        for (int v = 0; v < 3; ++v)
        {
            EXPECT_TRUE(out.valueMask->m_FloatValues[v]) << f.clip << " " << f.time << " value " << v;
            EXPECT_NEAR(out.values->m_FloatValues[v], 0.5f * f.expected[v] + 0.5f * defaults->m_FloatValues[v], 1e-5f)
                << f.clip << " " << f.time << " value " << v;
        }
    }
}

glm::dvec3 RootPosition(double s) { return glm::dvec3(0.1 * s, 1.0 + 0.2 * s, 2.0 * s); }
glm::dquat RootRotation(double s)
{
    return glm::angleAxis(0.5 * s, glm::dvec3(0, 1, 0)) * glm::angleAxis(0.2 + 0.3 * s, glm::dvec3(1, 0, 0));
}
glm::dvec3 MotionPosition(double s) { return glm::dvec3(0.1 * s, 0.0, 2.0 * s); }
glm::dquat MotionRotation(double s) { return glm::angleAxis(0.4 * s, glm::dvec3(0, 1, 0)); }

void Push(std::vector<float>& v, const glm::dvec3& t) { v.insert(v.end(), {float(t.x), float(t.y), float(t.z)}); }
void Push(std::vector<float>& v, const glm::dquat& q) { v.insert(v.end(), {float(q.x), float(q.y), float(q.z), float(q.w)}); }

// The humanoid clip's curves: root (index entries 7..13), the left foot goal (14..20), muscle 0 (42),
// left finger 0 (94) and, with `motion`, the motion transform (0..6).
std::vector<float> HumanCurves(double s, bool motion)
{
    std::vector<float> v;
    Push(v, RootPosition(s));
    Push(v, RootRotation(s));
    Push(v, glm::dvec3(-0.2, -0.9 + 0.05 * s, 0.3 * s));
    Push(v, glm::dquat(1, 0, 0, 0));
    v.push_back(float(0.5 * s));
    v.push_back(float(-s));
    if (motion)
    {
        Push(v, MotionPosition(s));
        Push(v, MotionRotation(s));
    }
    return v;
}

// An additive humanoid input: the pose relative to the clip's reference pose (its reference values,
// else its start values), with the root back in the clip's space, no goals and no root motion; the
// reference is mirrored with a mirrored clip.
TEST_F(PlayableClipCurves, AdditiveHumanPoseIsRelativeToTheReferencePose)
{
    Layout({kValueFloat});
    constant.humanoid = true;
    const struct
    {
        bool motion;
        double reference;  // < 0: none, the start values
        bool mirror;
    } cases[] = {{false, -1.0, false}, {false, 0.3, false}, {true, -1.0, false}, {true, 0.3, false}, {false, 0.3, true}};
    const double time = 0.6;
    for (const auto& c : cases)
    {
        const std::string what = std::string(c.motion ? "motion" : "root path") + " reference " + std::to_string(c.reference) +
                                 (c.mirror ? " mirrored" : "");
        const uint32_t count = c.motion ? 23 : 16;
        FillDenseClip(*clip, count, [&](double s) { return HumanCurves(s, c.motion); });
        ClipMuscleConstant& muscle = *clip->GetMuscleClip();
        for (int e = 0; e < 7; ++e)
        {
            muscle.m_IndexArray[e] = c.motion ? 16 + e : -1;
            muscle.m_IndexArray[7 + e] = e;
            muscle.m_IndexArray[14 + e] = 7 + e;
        }
        muscle.m_IndexArray[42] = 14;
        muscle.m_IndexArray[94] = 15;
        muscle.m_Mirror = c.mirror;
        muscle.m_ValueArrayReferencePose.Clear();
        if (c.reference >= 0.0)
        {
            const std::vector<float> pose = HumanCurves(c.reference, c.motion);
            muscle.m_ValueArrayReferencePose.Assign(pose.data(), pose.size(), clip->GetClipMemory());
        }
        const double reference = c.reference >= 0.0 ? c.reference : 0.0;

        const AnimationEvaluationOutput& plain = *Evaluate(float(time), 0.5f, false);
        ASSERT_GT(std::fabs(plain.motion->m_Velocity.z) + std::fabs(plain.motion->m_Velocity.x), 0.01f) << what;
        const AnimationEvaluationOutput& out = *Evaluate(float(time), 0.5f, true);
        const HumanPose& pose = *out.humanPose;
        if (!c.mirror)
        {
            // The root relative to the reference root: conj(qr)·(t − tr), conj(qr)·q.
            const glm::dquat qr = RootRotation(reference);
            const glm::dvec3 t = glm::conjugate(qr) * (RootPosition(time) - RootPosition(reference));
            const glm::dquat q = glm::conjugate(qr) * RootRotation(time);
            EXPECT_NEAR(t.x, pose.m_RootX.t.x, 1e-4) << what;
            EXPECT_NEAR(t.y, pose.m_RootX.t.y, 1e-4) << what;
            EXPECT_NEAR(t.z, pose.m_RootX.t.z, 1e-4) << what;
            const double sign = glm::dot(q, Quat(pose.m_RootX.q)) < 0 ? -1.0 : 1.0;
            EXPECT_NEAR(q.x, sign * pose.m_RootX.q.x, 1e-4) << what;
            EXPECT_NEAR(q.y, sign * pose.m_RootX.q.y, 1e-4) << what;
            EXPECT_NEAR(q.w, sign * pose.m_RootX.q.w, 1e-4) << what;
        }
        EXPECT_NEAR(0.5 * (time - reference), pose.m_DoFArray[0], 1e-5) << what;
        // Mirrored, the left hand's finger moves to the right hand, in the pose and in its reference.
        const HandPose& moved = c.mirror ? pose.m_RightHandPose : pose.m_LeftHandPose;
        const HandPose& other = c.mirror ? pose.m_LeftHandPose : pose.m_RightHandPose;
        EXPECT_NEAR(-(time - reference), moved.m_DoFArray[0], 1e-5) << what;
        EXPECT_NEAR(0.0, other.m_DoFArray[0], 1e-5) << what;
        for (int g = 0; g < HumanPose::kGoalCount; ++g)
        {
            const xform& x = pose.m_GoalArray[g].m_X;
            EXPECT_TRUE(x.t.x == 0 && x.t.y == 0 && x.t.z == 0 && x.q.w == 1 && x.s.x == 1) << what << " goal " << g;
        }
        EXPECT_EQ(0.0f, out.motion->m_Velocity.x) << what;
        EXPECT_EQ(0.0f, out.motion->m_Velocity.z) << what;
        EXPECT_EQ(0.0f, out.motion->m_AngularVelocity.y) << what;
        EXPECT_EQ(1.0f, out.motion->m_MotionX.q.w) << what;
    }
}

// The root-motion bone of a generic avatar (node 2 of the chain 0-1-2) made relative to the motion
// the clip extracts: M ∘ L1 ∘ L2' = L1 ∘ L2, node 1 written back unchanged; an additive input gets
// no root motion and keeps the bone as sampled.
TEST_F(PlayableClipCurves, RootMotionBoneIsRelativeToTheExtractedMotion)
{
    Layout({kValuePosition, kValueRotation, kValuePosition, kValueRotation});
    constant.rootMotion = true;
    // Curves: node 1 position (3) and rotation (4), node 2 position and rotation, motion T and Q.
    const auto local1 = [](double s) { return std::make_pair(glm::dvec3(0.0, 1.0 + 0.1 * s, 0.2 * s), glm::angleAxis(0.3 * s, glm::dvec3(0, 0, 1))); };
    const auto local2 = [](double s) { return std::make_pair(glm::dvec3(0.4 * s, 0.5, 1.0 * s), glm::angleAxis(0.2 + 0.6 * s, glm::dvec3(0, 1, 0))); };
    const Curves curves = [&](double s) {
        std::vector<float> v;
        Push(v, local1(s).first);
        Push(v, local1(s).second);
        Push(v, local2(s).first);
        Push(v, local2(s).second);
        Push(v, MotionPosition(s));
        Push(v, MotionRotation(s));
        return v;
    };
    FillDenseClip(*clip, 21, curves);
    ClipMuscleConstant& muscle = *clip->GetMuscleClip();
    for (int e = 0; e < 7; ++e)
        muscle.m_IndexArray[e] = 14 + e;
    muscle.m_LoopBlendPositionY = false;
    set->clips[0].curveCount = 21;
    for (int16_t index : {int16_t(0), int16_t(7)})
    {
        set->clips[0].positions.push_back(index);
        set->clips[0].rotations.push_back(int16_t(index + 3));
    }

    BlobBlockMemory memory;
    AvatarConstant* avatar = memory.Construct<AvatarConstant>();
    const auto chain = [&]() {
        Skeleton* skeleton = CreateSkeleton(3, 0, memory);
        for (int i = 0; i < 3; ++i)
        {
            skeleton->m_Node[i].m_ParentId = i - 1;
            skeleton->m_ID[i] = uint32_t(700 + i);
        }
        return skeleton;
    };
    Skeleton* skeleton = chain();
    avatar->m_AvatarSkeleton.Set(skeleton);
    avatar->m_AvatarSkeletonPose.Set(CreateSkeletonPose(*skeleton, memory));
    avatar->m_RootMotionSkeleton.Set(chain());
    avatar->m_RootMotionBoneIndex = 2;
    avatar->m_RootMotionSkeletonIndexArray.Create(3, memory);
    for (int i = 0; i < 3; ++i)
        avatar->m_RootMotionSkeletonIndexArray[i] = i;
    const SkeletonValueIndices indices[3] = {{-1, -1, -1}, {0, 0, -1}, {1, 1, -1}};
    constant.avatar = avatar;
    constant.skeletonValueIndices = indices;

    const double time = 0.5;
    const AnimationEvaluationOutput& out = *Evaluate(float(time), 0.3f, false);
    const ValueArray& v = *out.values;
    const xform& m = out.motion->m_MotionX;
    ExpectMatrix(glm::translate(glm::dmat4(1.0), MotionPosition(time)) * glm::mat4_cast(MotionRotation(time)), Matrix(m.t, m.q), 1e-5,
                 "motion transform");
    const glm::dmat4 l1 = glm::translate(glm::dmat4(1.0), local1(time).first) * glm::mat4_cast(local1(time).second);
    const glm::dmat4 l2 = glm::translate(glm::dmat4(1.0), local2(time).first) * glm::mat4_cast(local2(time).second);
    ExpectMatrix(l1, Matrix(v.m_PositionValues[0], v.m_QuaternionValues[0]), 1e-5, "node 1 unchanged");
    ExpectMatrix(l1 * l2, Matrix(m.t, m.q) * l1 * Matrix(v.m_PositionValues[1], v.m_QuaternionValues[1]), 1e-4, "bone relative to the motion");
    EXPECT_GT(out.motion->m_Velocity.z, 0.1f);
    EXPECT_EQ(0.0f, out.motion->m_GravityWeight);  // an avatar with a root-motion bone, without m_LoopBlendPositionY

    const AnimationEvaluationOutput& additive = *Evaluate(float(time), 0.3f, true);
    EXPECT_EQ(0.0f, additive.motion->m_Velocity.z);
    EXPECT_EQ(1.0f, additive.motion->m_MotionX.q.w);
    // Additive values are relative to the clip's start: the bone's position is L2's minus the start's.
    EXPECT_NEAR(local2(time).first.x - local2(0.0).first.x, additive.values->m_PositionValues[1].x, 1e-5);
    EXPECT_NEAR(local2(time).first.z - local2(0.0).first.z, additive.values->m_PositionValues[1].z, 1e-5);
}
}  // namespace playable_clip_curves_tests
