// A clip playable evaluated with generic root motion, against Data/ClipPlayable/make_clip_playable.py
// (an independent double-precision model of the clip's curves): the values, additive inputs made
// relative to the clip's start or reference pose, the loop blend, the root motion as deltas (or per
// second with linear velocity blending) and the gravity weight; and a layer mixer taking root motion
// only from the layers marked for it.
#include "ClipPlayableTestSupport.h"
#include "ClipSetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace playable_root_motion_tests
{
// The reference script's curves, in its order: p (3), r (4), f, motion T (3), motion Q (4).
std::vector<float> Curves(double s)
{
    // Both rotations turn about y, by 0.8 s for the value r and 0.4 s for the motion, written as
    // half-angle quaternions: at s = 1, r is (0, sin 0.4, 0, cos 0.4).
    const double a = 0.8 * s, m = 0.4 * s;
    // At s = 0.5 this gives p = (1, 1, -0.5), f = 2.5 and motion T = (0.5, 0, 1). The index arrays
    // in SetUp rely on this order.
    return {float(2 * s), 1.0f, float(-s), 0.0f, float(std::sin(a / 2)), 0.0f, float(std::cos(a / 2)), float(3 * s + 1),
            float(s), 0.0f, float(2 * s), 0.0f, float(std::sin(m / 2)), 0.0f, float(std::cos(m / 2))};
}
// 3 + 4 + 1 + 3 + 4 values from Curves. It is the stride of the dense samples, so a curve added to
// Curves has to be counted here as well.
const uint32_t kCurveCount = 15;

// Bakes Curves into the inherited clip as dense samples and binds its first eight curves to one
// position, one rotation and one float, so that a test can compare the engine's output with a
// formula.
class PlayableRootMotion : public ClipPlayableTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because everything below edits members inherited from it.
        ClipPlayableTest::SetUp();
        ClipMuscleConstant& muscle = clip->EnsureMuscleClip();
        BlobBlockMemory& memory = clip->GetClipMemory();
        Clip* runtime = memory.Construct<Clip>();
        std::vector<float> samples;
        // The bound is inclusive: eleven frames from 0 s to 1 s, stored frame by frame, 11 * 15 =
        // 165 floats.
        for (int frame = 0; frame <= 10; ++frame)
            for (float v : Curves(frame / 10.0))
                samples.push_back(v);
        // These three have to agree with the loop above. At 10 samples a second, frame 10 lands on
        // 1 s, the end of the clip.
        runtime->m_DenseClip.m_CurveCount = kCurveCount;
        runtime->m_DenseClip.m_FrameCount = 11;
        runtime->m_DenseClip.m_SampleRate = 10.0f;
        runtime->m_DenseClip.m_SampleArray.Assign(samples.data(), samples.size(), memory);
        muscle.m_Clip.Set(runtime);
        // p, r and f take curves 0 to 7, so motion T starts at 8 and motion Q ends at 14.
        for (int i = 0; i < 7; ++i)
            muscle.m_IndexArray[i] = 8 + i;  // the motion transform
        // The delta array holds the curve values at both ends of the clip: curve 0 gets {0, 2} and
        // curve 7 gets {1, 4}.
        const std::vector<float> start = Curves(0.0), stop = Curves(1.0);
        muscle.m_ValueArrayDelta.Create(kCurveCount, memory);
        for (uint32_t c = 0; c < kCurveCount; ++c)
            muscle.m_ValueArrayDelta[c] = ValueDelta{start[c], stop[c]};

        Layout({kValuePosition, kValueRotation, kValueFloat}, 70);
        set->clips[0].curveCount = kCurveCount;
        // An entry is the first curve of the value it feeds: the position reads curves 0 to 2, the
        // rotation 3 to 6 and the float 7. An entry of -1 switches a slot off, as the Euler test
        // does.
        set->clips[0].positions.push_back(0);
        set->clips[0].rotations.push_back(3);
        set->clips[0].floats.push_back(7);
        constant.rootMotion = true;
    }
};

// Each row of the file is one evaluation: a name, eight settings, then sixteen expected numbers.
// The settings go into the shared clip and constants, a new node is evaluated, and its pose and
// motion are compared one number at a time.
TEST_F(PlayableRootMotion, ClipEvaluationMatchesTheReference)
{
    std::ifstream file(AnimationTestData("ClipPlayable/clip_playable.txt"));
    ASSERT_TRUE(file.good());
    ClipMuscleConstant& muscle = *clip->GetMuscleClip();
    std::string line;
    int cases = 0;
    while (std::getline(file, line))
    {
        std::istringstream in(line);
        std::string name;
        float time, previous, reference;
        int loop, loopBlend, additive, linear, gravityCurve;
        float expected[16];
        in >> name >> time >> previous >> loop >> loopBlend >> additive >> reference >> linear >> gravityCurve;
        for (float& e : expected)
            in >> e;
        // A failed extraction leaves the stream failed, so this one check covers the settings and
        // the sixteen numbers together.
        ASSERT_FALSE(in.fail()) << line;
        // The clip is shared by the rows, so both flags are written on every row and not only when
        // they are set.
        muscle.m_LoopTime = loop != 0;
        muscle.m_LoopBlend = loopBlend != 0;
        // Cleared first, so that a row with a negative reference time does not inherit the pose of
        // an earlier row.
        muscle.m_ValueArrayReferencePose.Clear();
        if (reference >= 0.0f)
        {
            // The reference pose is the formula itself at the reference time; at 0.5 its float is
            // 2.5.
            const std::vector<float> pose = Curves(reference);
            muscle.m_ValueArrayReferencePose.Assign(pose.data(), pose.size(), clip->GetClipMemory());
        }
        animator.linearVelocityBlending = linear != 0;
        constant.gravityWeightIndex = gravityCurve != 0 ? 0 : -1;
        AnimationClipPlayable* node = ClipNode(time, previous);
        roots.push_back(node);
        const AnimationEvaluationOutput& out = *Evaluate(*node, additive != 0);
        const float3& p = out.values->m_PositionValues[0];
        float4 q = out.values->m_QuaternionValues[0];
        // q and -q are the same rotation, but the comparison goes by component. Both need one
        // sign, so (0, -0.2, 0, -0.98) becomes (0, 0.2, 0, 0.98).
        if (q.w < 0)
            q = float4{-q.x, -q.y, -q.z, -q.w};
        // The order is that of the file's columns and of names below, since one index k walks all
        // three.
        const float actual[16] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w, out.values->m_FloatValues[0],
                                  out.motion->m_Velocity.x, out.motion->m_Velocity.y, out.motion->m_Velocity.z,
                                  out.motion->m_AngularVelocity.x, out.motion->m_AngularVelocity.y, out.motion->m_AngularVelocity.z,
                                  out.motion->m_DeltaTime, out.motion->m_GravityWeight};
        const char* names[] = {"p.x", "p.y", "p.z", "r.x", "r.y", "r.z", "r.w", "f", "v.x", "v.y", "v.z", "w.x", "w.y", "w.z", "dt", "gravity"};
        // k = 0 to 7 is the pose, 8 to 10 the velocity, 11 to 13 the angular velocity, 14 the time
        // step and 15 the gravity weight. Linear blending widens the bounds from k = 8 on: 2e-2
        // instead of 4e-3 for the angular velocity, 4e-4 instead of 2e-5 for the rest.
        for (int k = 0; k < 16; ++k)
        {
            // The angular velocity comes from the engine's fast rotation-vector form.
            const float tolerance = k >= 11 && k <= 13 ? (linear ? 2e-2f : 4e-3f) : (linear && k >= 8 ? 4e-4f : 2e-5f);
            EXPECT_NEAR(actual[k], expected[k], tolerance) << name << " " << names[k];
        }
        // A number could match while its slot is not marked as written, so the masks are checked
        // too.
        EXPECT_TRUE(out.valueMask->m_PositionValues[0] && out.valueMask->m_QuaternionValues[0] && out.valueMask->m_FloatValues[0]) << name;
        ++cases;
    }
    // Without the count, a file that ends early would pass with fewer checks.
    EXPECT_EQ(cases, 9);
}

// A rotation stored as three Euler curves in degrees, in each of the six orders, against
// Data/ClipPlayable/make_euler_rotations.py.
TEST_F(PlayableRootMotion, EulerCurvesInEachOrder)
{
    std::ifstream file(AnimationTestData("ClipPlayable/euler_rotations.txt"));
    ASSERT_TRUE(file.good());
    ScopedObject<AnimationClip> euler;
    set->clips[0].clip = euler.get();
    set->clips[0].curveCount = 3;
    // The fixture's entries reach up to curve 7 and this clip has three curves. They are switched
    // off, and the rotation is fed by the Euler entry alone.
    set->clips[0].positions[0] = -1;
    set->clips[0].floats[0] = -1;
    set->clips[0].rotations[0] = -1;
    // Two parallel arrays: the first of the three curves and the order in which they are applied.
    // The order is replaced for each row.
    set->clips[0].eulerRotations.push_back(0);
    set->clips[0].eulerRotationOrders.push_back(0);
    constant.rootMotion = false;
    float x, y, z, qx, qy, qz, qw;
    int order, cases = 0;
    while (file >> x >> y >> z >> order >> qx >> qy >> qz >> qw)
    {
        ClipDescription d;
        // Constant curves make the result independent of time, so the node is given no time.
        d.constants = {x, y, z};
        FillRuntimeClip(*euler, d);
        set->clips[0].eulerRotationOrders[0] = int16_t(order);
        AnimationClipPlayable* node = QORVA_NEW(AnimationClipPlayable, kMemDirector)();
        roots.push_back(node);
        node->SetClip(PPtr<AnimationClip>(euler.get()));
        AnimationEvaluationOutput* output = CreateEvaluationOutput(*layout, false, false, true, heap);
        outputs.push_back(output);
        // The tree is prepared with the constants and the output cleared before Evaluate, so what
        // is read below comes from this evaluation.
        AnimationPlayable::PrepareEvaluationTree(node, &constant);
        ClearEvaluationOutput(constant, *output);
        AnimationOutputSlot slot{output, false};
        node->Evaluate(constant, AnimationEvaluationInput(), slot);
        float4 q = output->values->m_QuaternionValues[0];
        if (q.w < 0)
            q = float4{-q.x, -q.y, -q.z, -q.w};
        EXPECT_TRUE(output->valueMask->m_QuaternionValues[0]);
        EXPECT_NEAR(q.x, qx, 2e-6f) << x << " " << y << " " << z << " order " << order;
        EXPECT_NEAR(q.y, qy, 2e-6f) << x << " " << y << " " << z << " order " << order;
        EXPECT_NEAR(q.z, qz, 2e-6f) << x << " " << y << " " << z << " order " << order;
        EXPECT_NEAR(q.w, qw, 2e-6f) << x << " " << y << " " << z << " order " << order;
        ++cases;
    }
    // The loop also ends at the first number it can't parse; the count tells that from the end of
    // the file.
    EXPECT_EQ(cases, 24);
}

// Root motion reaches a layer mixer's output only from layers marked for it (a lone input passes
// its own unchanged).
TEST_F(PlayableRootMotion, LayerMixerTakesRootMotionOnlyFromMarkedLayers)
{
    // Returns the velocity by value, so single stays valid while later evaluations run.
    auto velocityOf = [&](AnimationPlayable& root) { return Evaluate(root, false)->motion->m_Velocity; };
    AnimationClipPlayable* lone = ClipNode(0.5f, 0.2f);
    roots.push_back(lone);
    const float4 single = velocityOf(*lone);
    // From 0.2 s to 0.5 s motion z goes from 0.4 to 1.0, a delta of about 0.6. If it were zero,
    // the three cases below would all expect zero and prove nothing.
    ASSERT_GT(single.z, 0.5f);

    struct Case
    {
        // The two marks are the only difference between the cases; clips, times and weights stay
        // the same.
        bool marked0, marked1;
        float expectedZ;
    } cases[] = {
        {false, false, 0.0f},        // as from a script: no root motion at all
        {true, false, single.z},     // layer 0 only
        {false, true, single.z * 0.5f + 0.0f},  // layer 1 (of weight 0.5) over nothing
    };
    for (const Case& c : cases)
    {
        AnimationLayerMixerPlayable* layers = QORVA_NEW(AnimationLayerMixerPlayable, kMemDirector)();
        roots.push_back(layers);
        // Two connections give the inputs 0 and 1. They have to exist before the weights and layer
        // settings below are set by index.
        ASSERT_TRUE(Playable::Connect(ClipNode(0.5f, 0.2f), layers, 0, -1));
        ASSERT_TRUE(Playable::Connect(ClipNode(0.5f, 0.2f), layers, 0, -1));
        layers->SetInputWeight(0, 1.0f);
        layers->SetInputWeight(1, 0.5f);
        layers->GetLayerSettings(0)->layerRootMotion = c.marked0;
        layers->GetLayerSettings(1)->layerRootMotion = c.marked1;
        EXPECT_NEAR(velocityOf(*layers).z, c.expectedZ, 1e-6f) << c.marked0 << c.marked1;
    }
    AnimationLayerMixerPlayable* one = QORVA_NEW(AnimationLayerMixerPlayable, kMemDirector)();
    roots.push_back(one);
    ASSERT_TRUE(Playable::Connect(ClipNode(0.5f, 0.2f), one, 0, -1));
    // Compared exactly, not within a tolerance: the lone input's motion is passed on, not blended,
    // although its layer is not marked here.
    EXPECT_EQ(velocityOf(*one).z, single.z);
}
}  // namespace playable_root_motion_tests
