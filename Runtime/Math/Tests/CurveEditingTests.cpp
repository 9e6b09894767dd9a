/*
 * Checks the curve editing helpers: smoothing tangents, moving and adding keys, closing loops,
 * cutting out a time range and merging scalar curves into vector or quaternion ones. Most cases
 * build a short curve, edit it in place and compare the keys with slopes worked out by hand.
 * Smoothing is the common ground: adding a key, adding a loop key and making quaternions
 * continuous all leave slopes that follow the same weighted mean of the two neighbouring
 * differences. Rejected edits are checked as well, since they have to leave the curve as it was.
 */
#include "Math/CurveEditing.h"
#include "MathTestHelpers.h"
#include <vector>

namespace
{
AnimationCurve Curve(std::initializer_list<Keyframe> keys)
{
    AnimationCurve c;
    for (const Keyframe& k : keys)
        c.AddKey(k);
    return c;
}

// Gives the key times as one vector, so a single comparison checks count, order and values
// together.
std::vector<float> Times(const AnimationCurve& c)
{
    std::vector<float> t;
    for (const Keyframe& k : c)
        t.push_back(k.time);
    return t;
}
}

// The slope to the previous key is (1 − 0)/1 = 1 and to the next (1 − 1)/2 = 0. The weight blends
// them as (0.5 + 0.5w)·prev + (0.5 − 0.5w)·next, so 0 gives the mean 0.5, 1 takes the previous
// side alone and −1 the next side alone.
TEST(CurveEditing, SmoothTangents)
{
    struct Case { float weight, slope; };
    for (Case c : { Case{ 0, 0.5f }, Case{ 1, 1 }, Case{ -1, 0 } })
    {
        AnimationCurve curve = Curve({ Keyframe(0, 0), Keyframe(1, 1), Keyframe(3, 1) });
        SmoothTangents(curve, 1, c.weight);
        EXPECT_EQ(curve.GetKey(1).inSlope, c.slope);
        EXPECT_EQ(curve.GetKey(1).outSlope, c.slope);
    }
    AnimationCurve two = Curve({ Keyframe(0, 1), Keyframe(2, 5) });
    // An end key has one neighbour, so it takes that side's slope, (5 − 1)/2 = 2, whatever the
    // weight.
    SmoothTangents(two, 0, 0.3f);
    EXPECT_EQ(two.GetKey(0).outSlope, 2.0f);
    SmoothTangents(two, 1, -0.3f);
    EXPECT_EQ(two.GetKey(1).inSlope, 2.0f);

    AnimationCurveQuat q;
    q.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1)));
    q.AddKey(KeyframeTpl<Quaternionf>(2, Quaternionf(1, 0, 0, 0)));
    SmoothTangents(q, 0, 0);
    // Quaternion slopes are plain per-component differences over time: x gives (1 − 0)/2 and w
    // gives (0 − 1)/2.
    EXPECT_EQ(q.GetKey(0).outSlope, Quaternionf(0.5f, 0, 0, -0.5f));
}

TEST(CurveEditing, SmoothTangentsLooped)
{
    AnimationCurve c = Curve({ Keyframe(0, 0), Keyframe(1, 2), Keyframe(2, 0) });
    SmoothTangentsLooped(c, 0, 0);   // prev = key 1 (n − 2), next = key 1
    // sPrev over (key 1 → key 0) = (0 − 2)/(0 − 1) = 2; sNext over (key 0 → key 1) = 2.
    EXPECT_EQ(c.GetKey(0).outSlope, 2.0f);
    SmoothTangentsLooped(c, 2, 0);   // prev = key 1, next = key 1, differences as they stand
    // sPrev = (0 − 2)/(2 − 1) = −2; sNext = (2 − 0)/(1 − 2) = −2.
    EXPECT_EQ(c.GetKey(2).inSlope, -2.0f);
    AnimationCurve two = Curve({ Keyframe(0, 0), Keyframe(1, 4) });
    SmoothTangentsLooped(two, 1, 0);   // next wraps to key 1 itself: that side counts as 0
    // The real side gives (4 − 0)/1 = 4, and its mean with the 0 from the wrapped side is 2.
    EXPECT_EQ(two.GetKey(1).outSlope, 2.0f);
}

// MoveKey returns the key's index after sorting. A target time that another key already holds, or
// almost holds as 2.000005 does next to 2, is refused and the key stays at 1. Moving to 3.5 passes
// two keys and gives index 3; moving to −1 gives index 0.
TEST(CurveEditing, MoveKey)
{
    struct Case { float newTime; int index; float keptTime; };
    for (Case c : { Case{ 2.000005f, 1, 1 }, Case{ 0, 1, 1 }, Case{ 1.5f, 1, 1.5f }, Case{ 3.5f, 3, 3.5f }, Case{ -1, 0, -1 } })
    {
        AnimationCurve curve = Curve({ Keyframe(0, 0), Keyframe(1, 10), Keyframe(2, 20), Keyframe(3, 30) });
        int index = MoveKey(curve, 1, Keyframe(c.newTime, 10));
        EXPECT_EQ(index, c.index) << c.newTime;
        ASSERT_EQ(curve.GetKeyCount(), 4);
        EXPECT_EQ(curve.GetKey(index).time, c.keptTime) << c.newTime;
        EXPECT_EQ(curve.GetKey(index).value, 10.0f);
    }
    AnimationCurve single = Curve({ Keyframe(1, 1) });
    EXPECT_EQ(MoveKey(single, 0, Keyframe(4, 2)), 0);
    EXPECT_EQ(single.GetKey(0).time, 4.0f);
}

TEST(CurveEditing, AddSmoothedKey)
{
    AnimationCurve c = Curve({ Keyframe(0, 0), Keyframe(2, 2, 7, 7) });
    // A time already in use gives −1, and the hand-set slope of 7 shows that a refused add smooths
    // nothing.
    EXPECT_EQ(AddSmoothedKey(c, 2, 5), -1);
    EXPECT_EQ(c.GetKey(1).inSlope, 7.0f);
    // The insertion changes its neighbours' slopes too. The new key sees 3 on its left and (2 −
    // 3)/1 = −1 on its right and takes their mean, 1, while each end key takes the slope of its
    // single side.
    EXPECT_EQ(AddSmoothedKey(c, 1, 3), 1);
    EXPECT_EQ(c.GetKey(0).outSlope, 3.0f);
    EXPECT_EQ(c.GetKey(1).outSlope, 0.5f * 3 + 0.5f * -1);
    EXPECT_EQ(c.GetKey(2).inSlope, -1.0f);
}

TEST(CurveEditing, AddLoopKey)
{
    AnimationCurve c = Curve({ Keyframe(0, 5, 0, 1), Keyframe(1, 7) });
    // Appends a copy of the first key's value at the given time and smooths both ends as looped
    // keys, which replaces the outgoing slope of 1 set above. An empty curve has nothing to copy
    // and stays empty.
    AddLoopKey(c, 2);
    ASSERT_EQ(c.GetKeyCount(), 3);
    EXPECT_EQ(c.GetKey(2).time, 2.0f);
    EXPECT_EQ(c.GetKey(2).value, 5.0f);
    // Key 0: prev = key 1 (slope (5 − 7)/(0 − 1) = 2), next = key 1 (slope 2): 2.
    EXPECT_EQ(c.GetKey(0).outSlope, 2.0f);
    // Key 2: prev = key 1 (slope −2), next = key 1 (slope (7 − 5)/(1 − 2) = −2).
    EXPECT_EQ(c.GetKey(2).inSlope, -2.0f);
    AnimationCurve empty;
    AddLoopKey(empty, 1);
    EXPECT_EQ(empty.GetKeyCount(), 0);
}

// q and −q are the same rotation, but blending components between them swings through unrelated
// values. A key whose dot product with the previous one is negative is therefore negated.
TEST(CurveEditing, QuaternionContinuity)
{
    AnimationCurveQuat c;
    c.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1)));
    c.AddKey(KeyframeTpl<Quaternionf>(1, Quaternionf(0, 0, -0.1f, -0.99f)));
    c.AddKey(KeyframeTpl<Quaternionf>(2, Quaternionf(0, 0, 0.2f, 0.98f)));
    MakeQuaternionsContinuous(c);
    // prev starts as the last key (w 0.98): key 0 stays, key 1 flips, key 2 stays.
    EXPECT_EQ(c.GetKey(1).value, Quaternionf(0, 0, 0.1f, 0.99f));
    EXPECT_EQ(c.GetKey(2).value, Quaternionf(0, 0, 0.2f, 0.98f));
    // Slopes have to be rebuilt after the flip: z now runs 0, 0.1, 0.2, so both sides give 0.1,
    // where the unflipped key would have given other differences.
    EXPECT_NEAR(c.GetKey(1).outSlope.z, 0.1f, 1e-6f);

    AnimationCurveQuat loop;
    loop.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1)));
    loop.AddKey(KeyframeTpl<Quaternionf>(1, Quaternionf(0, 0, 0, -1)));
    // Only the last key is negated to match the first, so the loop closes without a change of
    // sign.
    AlignLoopKeyQuaternion(loop);
    EXPECT_EQ(loop.GetKey(1).value, Quaternionf(0, 0, 0, 1));
}

TEST(CurveEditing, InterpolateKeyframe)
{
    Keyframe l(1, 2, 0, 3), r(3, 4, -1, 0);
    // Before the left key the curve counts as constant, so the new key takes that key's value and
    // a flat slope. Past the right key its value is used, with the requested time kept.
    Keyframe before = InterpolateKeyframe(l, r, 1 - 2e-5f * 2);
    EXPECT_EQ(before.value, 2.0f);
    EXPECT_EQ(before.outSlope, 0.0f);
    Keyframe after = InterpolateKeyframe(l, r, 3.1f);
    EXPECT_EQ(after.value, 4.0f);
    EXPECT_EQ(after.time, 3.1f);
    // Exactly on the left key the slope is that of the segment, l's outgoing 3, not its incoming
    // 0.
    Keyframe at = InterpolateKeyframe(l, r, 1);
    EXPECT_EQ(at.value, 2.0f);
    EXPECT_FLOAT_EQ(at.inSlope, 3.0f);
    // In the middle the key reproduces the curve's value and derivative.
    AnimationCurve c = Curve({ l, r });
    Keyframe mid = InterpolateKeyframe(l, r, 2.2f);
    EXPECT_NEAR(mid.value, c.Evaluate(2.2f), 1e-5f);
    float h = 1e-3f;
    // A central difference stands in for the derivative. Float rounding in the two values is
    // divided by 0.002, hence the wider tolerance.
    EXPECT_NEAR(mid.outSlope, (c.Evaluate(2.2f + h) - c.Evaluate(2.2f - h)) / (2 * h), 2e-2f);

    // An infinite slope marks a stepped segment: the left value holds across it, and the inserted
    // key carries the infinity on so that both halves stay stepped.
    Keyframe stepped = InterpolateKeyframe(Keyframe(0, 1, 0, std::numeric_limits<float>::infinity()), Keyframe(1, 5), 0.5f);
    EXPECT_EQ(stepped.value, 1.0f);
    EXPECT_EQ(stepped.inSlope, std::numeric_limits<float>::infinity());
    Keyframe tiny = InterpolateKeyframe(Keyframe(0, 1), Keyframe(1e-8f, 1), 0.5e-8f);
    EXPECT_EQ(tiny.inSlope, 5729578.0f);
    // Two keys at the same time leave a span of zero; the left key's value is returned.
    Keyframe same = InterpolateKeyframe(Keyframe(2, 1), Keyframe(2, 3), 2);
    EXPECT_EQ(same.value, 1.0f);
}

// A tie goes to the earlier key, as 0.5 between 0 and 1 shows. Between 1 and 4 the midpoint is
// 2.5, so 2.4 and 2.6 part ways, and times outside the curve give the nearest end.
TEST(CurveEditing, FindClosestKeyIndex)
{
    AnimationCurve c = Curve({ Keyframe(0, 0), Keyframe(1, 0), Keyframe(4, 0) });
    struct Case { float t; int expected; };
    for (Case k : { Case{ 0.5f, 0 }, Case{ 0.6f, 1 }, Case{ -3, 0 }, Case{ 2.4f, 1 }, Case{ 2.6f, 2 }, Case{ 9, 2 } })
        EXPECT_EQ(FindClosestKeyIndex(c, k.t), k.expected) << k.t;
}

// Both cuts get an interpolated key and times restart at the requested start: 0.5 to 1.5 keeps the
// key at 1, which moves to 0.5, between new keys at 0 and 1.
TEST(CurveEditing, ExtractRange)
{
    AnimationCurve c = Curve({ Keyframe(0, 0, 1, 1), Keyframe(1, 1, 0, 0), Keyframe(2, 0, -1, -1) });
    AnimationCurve dst;
    ASSERT_TRUE(ExtractRange(c, dst, 0.5f, 1.5f));
    EXPECT_EQ(Times(dst), (std::vector<float>{ 0, 0.5f, 1 }));
    // Sampling between the keys also proves the slopes at the cuts, since correct values alone
    // would not keep the shape.
    for (float t : { 0.0f, 0.25f, 0.5f, 0.9f, 1.0f })
        EXPECT_NEAR(dst.Evaluate(t), c.Evaluate(t + 0.5f), 1e-5f) << t;

    AnimationCurve untouched = Curve({ Keyframe(5, 5) });
    // A range of about 0.0009 is too short and is refused, with the destination left alone.
    EXPECT_FALSE(ExtractRange(c, untouched, 0.9995f, 1.0004f));
    EXPECT_EQ(untouched.GetKeyCount(), 1);
    // Requests outside the range are held to it; times shift by the requested start.
    ASSERT_TRUE(ExtractRange(c, dst, -1, 5));
    EXPECT_EQ(Times(dst), (std::vector<float>{ 1, 2, 3 }));
    EXPECT_FALSE(ExtractRange(AnimationCurve(), dst, 0, 1));
}

TEST(CurveEditing, CombineIntoComponentCurve)
{
    AnimationCurve y = Curve({ Keyframe(0, 2, 0, 1), Keyframe(1, 4, 1, 0) });
    y.SetPostInfinity(2);
    AnimationCurveVec3 v;
    // The target is empty, so the other components are filled from the default value with zero
    // slopes, while y brings its own values and slopes.
    CombineIntoComponentCurve(y, 1, v, Vector3f(1, 1, 1));
    ASSERT_EQ(v.GetKeyCount(), 2);
    EXPECT_EQ(v.GetKey(0).value, Vector3f(1, 2, 1));
    EXPECT_EQ(v.GetKey(1).outSlope, Vector3f(0, 0, 0));
    EXPECT_EQ(v.GetKey(0).outSlope, Vector3f(0, 1, 0));
    EXPECT_EQ(v.GetPostInfinity(), 8);   // wrap modes only follow component 0

    // A second component with other key times: the union of times, both components kept.
    AnimationCurve x = Curve({ Keyframe(0.5f, 10), Keyframe(2, 20) });
    x.SetPreInfinity(4);
    CombineIntoComponentCurve(x, 0, v, Vector3f(1, 1, 1));
    ASSERT_EQ(v.GetKeyCount(), 4);
    const float times[4] = { 0, 0.5f, 1, 2 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(v.GetKey(i).time, times[i]);
        float t = times[i];
        // EvaluateClamp matches how missing keys are filled: y ends at time 1, so its value at 2
        // is the last one, 4, and x starts at 0.5, so at 0 it is 10.
        EXPECT_NEAR(v.GetKey(i).value.y, y.EvaluateClamp(t), 1e-5f) << t;
        EXPECT_NEAR(v.GetKey(i).value.x, x.EvaluateClamp(t), 1e-5f) << t;
    }
    EXPECT_EQ(v.GetPreInfinity(), 4);

    AnimationCurveQuat q;
    CombineIntoComponentCurve(Curve({ Keyframe(0, 0.5f) }), 3, q, Quaternionf(0, 0, 0, 1));
    ASSERT_EQ(q.GetKeyCount(), 1);
    // Component 3 is w. The 0.5 is stored as it is; merging does not normalise the quaternion.
    EXPECT_EQ(q.GetKey(0).value, Quaternionf(0, 0, 0, 0.5f));
}
