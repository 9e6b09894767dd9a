// Sampling a clip onto the Animator's hierarchy: the clip's curves at one time written into the
// transforms (the Animator's own included) through bindings made from the clip alone, leaving the
// Animator's own bindings as they were; the refusals that leave the caller to sample the clip. And
// clips whose curves are all constant, played by a script graph or a controller.
#include "AnimatorTestSupport.h"

#include "Animation/AnimatorValueBinding.h"
#include "Animation/Evaluation/ClipSampling.h"

#include <cmath>
#include <cstring>

namespace
{
// A clip over "Cube": a dense local position sampled 10 times a second, p(k) = (0.1k, 0.2k, −0.1k)
// for frames 0..10 (so p(t) = (t, 2t, −t) between the samples as well), a constant local rotation
// q, and a constant local position (4, 5, 6) of the Animator's own transform (path 0).
void FillRampClip(AnimationClip& clip, const float q[4])
{
    ClipDescription d;
    d.dense = 3;
    d.constants = {q[0], q[1], q[2], q[3], 4, 5, 6};
    d.bindings = {Binding(ParameterId("Cube"), kTransformPosition, 4), Binding(ParameterId("Cube"), kTransformRotation, 4),
                  Binding(0, kTransformPosition, 4)};
    FillRuntimeClip(clip, d);
    ClipMuscleConstant& muscle = *clip.GetMuscleClip();
    muscle.m_StartTime = 0.0f;
    muscle.m_StopTime = 1.0f;
    Clip& runtime = *muscle.m_Clip.Get();
    std::vector<float> samples;
    for (int k = 0; k <= 10; ++k)
        samples.insert(samples.end(), {0.1f * k, 0.2f * k, -0.1f * k});
    runtime.m_DenseClip.m_FrameCount = 11;
    runtime.m_DenseClip.m_SampleRate = 10.0f;
    runtime.m_DenseClip.m_BeginTime = 0.0f;
    runtime.m_DenseClip.m_SampleArray.Assign(samples.data(), samples.size(), clip.GetClipMemory());
}

void ExpectVectorNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " axis " << i;
}
}  // namespace

TEST_F(AnimatorOnCube, SampleAnimationPosesTheHierarchyAtTheTime)
{
    UseController();
    ASSERT_TRUE(animator->EnsureInitialized());
    const float q[4] = {0.0f, 0.38268343f, 0.0f, 0.92387953f};
    ScopedObject<AnimationClip> ramp;
    FillRampClip(*ramp, q);
    Transform& own = *mover->QueryComponentTransform();
    struct Case
    {
        float time;
        Vector3f position;
    };
    // Between samples, on one, and past the end (the last sample holds).
    const Case cases[] = {{0.35f, Vector3f(0.35f, 0.7f, -0.35f)}, {0.6f, Vector3f(0.6f, 1.2f, -0.6f)}, {1.5f, Vector3f(1, 2, -1)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time);
        cube->QueryComponentTransform()->SetLocalPosition(Vector3f(9, 9, 9));
        own.SetLocalPosition(Vector3f(0, 0, 0));
        EXPECT_TRUE(animator->SampleAnimation(*ramp, c.time));
        ExpectVectorNear(CubePosition(), c.position, "cube position");
        const Quaternionf r = cube->QueryComponentTransform()->GetLocalRotation();
        EXPECT_NEAR(r.y, q[1], 1e-6f);
        EXPECT_NEAR(r.w, q[3], 1e-6f);
        ExpectVectorNear(own.GetLocalPosition(), Vector3f(4, 5, 6), "the Animator's own position");
    }
    // The Animator's own bindings are untouched: the next frames play the controller's Idle (1, 2, 3).
    EXPECT_TRUE(animator->IsInitialized());
    Frame();
    ExpectVectorNear(CubePosition(), Vector3f(1, 2, 3), "after a frame");
}

TEST_F(AnimatorOnCube, SampleAnimationRefusesWhatTheCallerSamples)
{
    const float q[4] = {0, 0, 0, 1};
    ScopedObject<AnimationClip> ramp;
    FillRampClip(*ramp, q);
    cube->QueryComponentTransform()->SetLocalPosition(Vector3f(9, 9, 9));
    EXPECT_FALSE(animator->SampleAnimation(*ramp, 0.5f)) << "no controller";
    UseController();
    ramp->SetLegacy(true);
    EXPECT_FALSE(animator->SampleAnimation(*ramp, 0.5f)) << "a legacy clip";
    ramp->SetLegacy(false);
    ScopedObject<AnimationClip> empty;
    EXPECT_FALSE(animator->SampleAnimation(*empty, 0.5f)) << "a clip without runtime data on a generic avatar";
    ExpectVectorNear(CubePosition(), Vector3f(9, 9, 9), "nothing written");
    EXPECT_TRUE(animator->SampleAnimation(*ramp, 0.5f));
    ExpectVectorNear(CubePosition(), Vector3f(0.5f, 1.0f, -0.5f), "then sampled");
}

// A script graph playing one clip whose curves are all constant (the clip set lists them after the
// animated bindings, as constants of every clip): the constants reach the cube with the constant
// optimisation on and off; the scene's value is what the bindings keep for the teardown.
TEST_F(AnimatorOnCube, AScriptGraphPlayingAConstantClipMovesItsTarget)
{
    const Quaternionf turn(0.0f, 0.0f, 0.38268343f, 0.92387953f);
    std::vector<AnimationClipPlayable*> played;
    ScopedObject<AnimationClip> clips[2];
    for (bool optimisation : {true, false})
    {
        SCOPED_TRACE(optimisation);
        AnimationClip& still = *clips[played.size()];
        ClipDescription d;
        d.constants = {1, 2, 3, turn.x, turn.y, turn.z, turn.w};
        d.bindings = {Binding(ParameterId("Cube"), kTransformPosition, 4), Binding(ParameterId("Cube"), kTransformRotation, 4)};
        FillRuntimeClip(still, d);
        Transform& cubeTransform = *cube->QueryComponentTransform();
        cubeTransform.SetLocalPosition(Vector3f(0, 0, 0));
        cubeTransform.SetLocalRotation(Quaternionf(0, 0, 0, 1));
        animator->SetAllowConstantClipSamplingOptimization(optimisation);
        AnimationClipPlayable* clipPlayable = QORVA_NEW(AnimationClipPlayable, kMemDirector)();
        clipPlayable->SetClip(PPtr<AnimationClip>(&still));
        played.push_back(clipPlayable);
        animator->AwakeFromLoad(kDefaultAwakeFromLoad);
        animator->Play(clipPlayable, nullptr);
        Frame();
        Frame();
        ASSERT_TRUE(animator->IsInitialized());
        EXPECT_EQ(CubePosition(), Vector3f(1, 2, 3));
        const Quaternionf r = cubeTransform.GetLocalRotation();
        EXPECT_NEAR(r.z, turn.z, 1e-6f);
        EXPECT_NEAR(r.w, turn.w, 1e-6f);
        const ValueArray* scene = animator->GetBindings().genericBindings->valueSet.values;
        ASSERT_EQ(scene->m_PositionValues.size(), 1u);
        EXPECT_EQ(scene->m_PositionValues[0].x, 0.0f) << "the teardown's values stay the scene's";
        animator->Stop();
    }
    for (AnimationClipPlayable* playable : played)
        GetDirectorManager().DestroyPlayable(playable);
}

// A controller whose clips agree on a constant: the constant reaches the cube as well.
TEST_F(AnimatorOnCube, AControllerWhoseClipsAgreeOnAConstantMovesItsTarget)
{
    ClipDescription same;
    same.constants = {7, 8, 9};
    same.bindings = {Binding(ParameterId("Cube"), kTransformPosition, 4)};
    FillRuntimeClip(*idle, same);
    FillRuntimeClip(*move, same);
    UseController();
    Frame();
    Frame();
    EXPECT_EQ(CubePosition(), Vector3f(7, 8, 9));
}
