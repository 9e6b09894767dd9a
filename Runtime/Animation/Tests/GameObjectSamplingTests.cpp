// Sampling a clip onto a game object without an Animator: the wrapped time, each curve list written
// into the hierarchy (Euler angles through their own degree factor and rotation order), float
// properties through their bindings with their owner told, curves that cannot be used or bound
// skipped, and one transform-changed round for what moved.

#include "BindingTestSupport.h"

#include "Animation/AnimationClip.h"
#include "Animation/Scripting/ClipSampling.h"
#include "Math/Rotations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct SamplingWrapCase
{
    float time, start, stop;
    int mode;
    float expected;
};

AnimationClip* SamplingLegacyClip(int wrapMode)
{
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->SetLegacy(true);
    clip->SetWrapMode(wrapMode);
    return clip;
}

// A linear position curve from (0, 0, 0) at 0 to (2, 4, 6) at 2 on `path`.
void AddSamplingRamp(AnimationClip& clip, const char* path)
{
    Vector3Curve& ramp = clip.GetPositionCurves().emplace_back();
    ramp.path = path;
    const Vector3f slope(1, 2, 3);
    ramp.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0), slope, slope));
    ramp.curve.AddKey(KeyframeTpl<Vector3f>(2.0f, Vector3f(2, 4, 6), slope, slope));
}

float SampledAngleBetween(const Quaternionf& a, const Quaternionf& b)
{
    const float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 2.0f * std::acos(std::fmin(1.0f, dot));
}
}  // namespace

TEST(GameObjectSampling, WrapTimeByMode)
{
    const SamplingWrapCase cases[] = {
        {0.5f, 0.0f, 2.0f, kClipWrapLoop, 0.5f},           // inside the range: unchanged
        {-1.0f, 0.0f, 2.0f, kClipWrapLoop, 1.0f},          // loop
        {5.0f, 0.0f, 2.0f, kClipWrapLoop, 1.0f},
        {2.0f, 0.0f, 2.0f, kClipWrapLoop, 0.0f},           // the stop time starts the next cycle
        {-1.0f, 0.0f, 2.0f, kClipWrapOnce, 0.0f},          // once: the nearer end
        {3.0f, 0.0f, 2.0f, kClipWrapOnce, 2.0f},
        {3.0f, 0.0f, 2.0f, kClipWrapClampForever, 2.0f},
        {-1.0f, 0.0f, 2.0f, kClipWrapDefault, -1.0f},      // default: the curves clamp
        {-1.0f, 0.0f, 2.0f, kClipWrapPingPong, 1.0f},      // ping-pong folds back
        {3.0f, 0.0f, 2.0f, kClipWrapPingPong, 1.0f},
        {4.5f, 0.0f, 2.0f, kClipWrapPingPong, 0.5f},
        {3.5f, 1.0f, 3.0f, kClipWrapLoop, 1.5f},           // a range that does not start at 0
        {3.5f, 1.0f, 3.0f, kClipWrapPingPong, 2.5f},
        {3.0f, 1.0f, 1.0f, kClipWrapLoop, 1.0f},           // zero length: the start, no division
        {-3.0f, 1.0f, 1.0f, kClipWrapPingPong, 1.0f},
        {7.0f, 1.0f, 1.0f, kClipWrapOnce, 1.0f},
    };
    for (const SamplingWrapCase& c : cases)
        EXPECT_FLOAT_EQ(c.expected, WrapClipTime(c.time, c.start, c.stop, c.mode))
            << c.time << " in [" << c.start << ", " << c.stop << ") mode " << c.mode;
}

TEST(GameObjectSampling, TheClipsWrapModeWrapsTheSampledTime)
{
    GameObject* go = MakeNode("Sampled");
    for (const SamplingWrapCase& c : {SamplingWrapCase{-1.0f, 0, 2, kClipWrapLoop, 1.0f}, SamplingWrapCase{-1.0f, 0, 2, kClipWrapOnce, 0.0f},
                              SamplingWrapCase{-1.0f, 0, 2, kClipWrapDefault, 0.0f}, SamplingWrapCase{3.0f, 0, 2, kClipWrapPingPong, 1.0f}})
    {
        AnimationClip* clip = SamplingLegacyClip(c.mode);
        AddSamplingRamp(*clip, "");
        clip->NotifyModified();  // the range is read again
        SampleAnimation(*go, *clip, c.time);
        // The ramp's x is its time; mode 0 samples -1, which the curve clamps to its first key.
        EXPECT_FLOAT_EQ(c.expected, TransformOf(*go).GetLocalPosition().x) << c.mode;
        DestroySingleObject(clip);
    }
    DestroyNode(go);
}

TEST(GameObjectSampling, EulerCurvesMatchTheQuaternionOfTheSameTurn)
{
    GameObject* byEuler = MakeNode("ByEuler");
    GameObject* byQuaternion = MakeNode("ByQuaternion");
    AnimationClip* euler = SamplingLegacyClip(kClipWrapOnce);
    Vector3Curve& turn = euler->GetEulerCurves().emplace_back();
    turn.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(90, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    turn.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(90, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    AnimationClip* quaternion = SamplingLegacyClip(kClipWrapOnce);
    QuaternionCurve& same = quaternion->GetRotationCurves().emplace_back();
    const float h = std::sqrt(0.5f);
    const Quaternionf quarter(h, 0, 0, h);
    same.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, quarter, Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)));
    same.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, quarter, Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)));
    euler->NotifyModified();
    quaternion->NotifyModified();
    SampleAnimation(*byEuler, *euler, 0.5f);
    SampleAnimation(*byQuaternion, *quaternion, 0.5f);
    const Quaternionf a = TransformOf(*byEuler).GetLocalRotation(), b = TransformOf(*byQuaternion).GetLocalRotation();
    EXPECT_NEAR(0.0f, SampledAngleBetween(a, b), 1e-3f);
    EXPECT_NEAR(h, a.x, 1e-6f);
    EXPECT_NEAR(h, a.w, 1e-6f);

    // Another rotation order turns the same angles into another rotation.
    AnimationClip* ordered = SamplingLegacyClip(kClipWrapOnce);
    Vector3Curve& xyzTurn = ordered->GetEulerCurves().emplace_back();
    xyzTurn.curve.SetRotationOrder(math::kOrderXYZ);
    xyzTurn.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(30, 45, 60), Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    xyzTurn.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(30, 45, 60), Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    ordered->NotifyModified();
    SampleAnimation(*byEuler, *ordered, 0.5f);
    const Quaternionf xyz = TransformOf(*byEuler).GetLocalRotation();
    const Quaternionf expected = EulerToQuaternion(Vector3f(0.5235988f, 0.7853982f, 1.0471976f), math::kOrderXYZ);
    const Quaternionf otherOrder = EulerToQuaternion(Vector3f(0.5235988f, 0.7853982f, 1.0471976f), math::kOrderZXY);
    EXPECT_NEAR(0.0f, SampledAngleBetween(xyz, expected), 1e-3f);
    EXPECT_GT(SampledAngleBetween(expected, otherOrder), 0.1f);
    DestroySingleObject(ordered);
    DestroySingleObject(euler);
    DestroySingleObject(quaternion);
    DestroyNode(byEuler);
    DestroyNode(byQuaternion);
}

TEST(GameObjectSampling, FloatCurvesNotifyTheirOwnerAndUnboundCurvesAreSkipped)
{
    GameObject* root = MakeNode("Root");
    GameObject* arm = MakeNode("Arm", root);
    AnimatedTestComponent* component = AddComponent<AnimatedTestComponent>(*arm);
    AnimatedTestComponent* listener = AddComponent<AnimatedTestComponent>(*root);
    AnimationClip* clip = SamplingLegacyClip(kClipWrapOnce);
    FloatCurve& speed = clip->GetFloatCurves().emplace_back();
    speed.path = "Arm";
    speed.attribute = "m_Speed";
    speed.classID = kClassIDAnimatedTestComponent;
    speed.curve.AddKey(KeyframeTpl<float>(0.0f, 2.0f, 4.0f, 4.0f));
    speed.curve.AddKey(KeyframeTpl<float>(1.0f, 6.0f, 4.0f, 4.0f));
    FloatCurve missing = speed;  // copied first: the list may move as it grows
    missing.path = "Arm/Missing";
    clip->GetFloatCurves().push_back(missing);
    AddSamplingRamp(*clip, "Arm");
    AddSamplingRamp(*clip, "Leg");  // no such transform
    QuaternionCurve& empty = clip->GetRotationCurves().emplace_back();  // no keys
    empty.path = "Arm";
    Vector3Curve& infinite = clip->GetScaleCurves().emplace_back();  // a range that is not finite
    infinite.path = "Arm";
    infinite.curve.AddKey(KeyframeTpl<Vector3f>(-std::numeric_limits<float>::infinity(), Vector3f(9, 9, 9), Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    clip->NotifyModified();
    component->awakeModes.clear();
    listener->transformChanges.clear();

    SampleAnimation(*root, *clip, 0.5f);
    EXPECT_FLOAT_EQ(4.0f, component->m_Speed);
    ASSERT_FALSE(component->awakeModes.empty());
    EXPECT_EQ(16, component->awakeModes.back());
    EXPECT_EQ(Vector3f(0.5f, 1.0f, 1.5f), TransformOf(*arm).GetLocalPosition());
    EXPECT_EQ(Vector3f(1, 1, 1), TransformOf(*arm).GetLocalScale());
    EXPECT_EQ(Vector3f(0, 0, 0), TransformOf(*root).GetLocalPosition());
    // The arm moved under the root; the root's own components hear nothing of its children.
    EXPECT_TRUE(listener->transformChanges.empty());
    DestroySingleObject(clip);
    DestroyNode(root);
}
