// Human poses: the blend, copy, mask, mirror and composition cases as one table over random poses,
// with rotations checked against glm's quaternion product.
#include <gtest/gtest.h>

#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/SkeletonXForm.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace
{
// w is drawn from 0.2 to 2.2 while x, y and z lie within -1 to 1, so the length is never near zero
// and normalize cannot divide by it. glm's constructor takes w first, whereas float4 stores x, y,
// z, w, hence the reordering on return.
float4 RandomRotation(std::mt19937& random)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const glm::quat q = glm::normalize(glm::quat(u(random) + 1.2f, u(random), u(random), u(random)));
    return float4{q.x, q.y, q.z, q.w};
}

// Builds a full pose from one seed, so the same seed gives the same pose again within a run. The
// numbers drawn depend on the standard library's distribution, which is why the cases compare
// poses with each other and not with stored values. With unitScale false, x and z scale fall
// between 0.7 and 1.3 and y stays 1.
HumanPose RandomPose(uint32_t seed, bool unitScale = true)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    HumanPose pose;
    HumanPoseInit(pose);
    auto fill = [&](xform& x) {
        x.t = float3{u(random), u(random), u(random)};
        x.q = RandomRotation(random);
        x.s = unitScale ? float3{1.0f, 1.0f, 1.0f} : float3{1.0f + 0.3f * u(random), 1.0f, 1.0f + 0.3f * u(random)};
    };
    fill(pose.m_RootX);
    for (int g = 0; g < 4; ++g)
    {
        fill(pose.m_GoalArray[g].m_X);
        // Gives goals 0 to 3 the weights 0.25, 0.5, 0.75 and 1, so a weight that moves to another
        // goal is noticed.
        pose.m_GoalArray[g].m_WeightT = 0.25f * float(g + 1);
        pose.m_GoalArray[g].m_HintT = float3{float(g), 1.0f, 2.0f};
    }
    for (int m = 0; m < 52; ++m)
        pose.m_DoFArray[m] = u(random);
    for (int f = 0; f < 20; ++f)
    {
        pose.m_LeftHandPose.m_DoFArray[f] = u(random);
        pose.m_RightHandPose.m_DoFArray[f] = u(random);
    }
    pose.m_LeftHandPose.m_Grab = 0.75f;
    for (int i = 0; i < 7; ++i)
        pose.m_TDoFArray[i] = float3{u(random), u(random), u(random)};
    pose.m_LookAtWeight = float4{0.1f, 0.2f, 0.3f, 0.4f};
    return pose;
}

// A tolerance of 0 asks for equal values, which the exact cases use. A NaN on either side makes
// the comparison false, so it fails the check.
bool Near(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }
bool NearV(const float3& a, const float3& b, float t) { return Near(a.x, b.x, t) && Near(a.y, b.y, t) && Near(a.z, b.z, t); }
// Equal rotations up to the sign of the quaternion.
bool SameRotation(const float4& a, const float4& b, float t)
{
    // For unit quaternions the dot product is the cosine of half the angle between them, and q and
    // -q differ only in its sign. The tolerance is on that cosine, not on an angle: 1e-5 still
    // accepts about half a degree.
    const float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    return Near(std::fabs(d), 1.0f, t);
}
// Covers muscles, both hands' fingers and the translation dofs only. Root and goal transforms need
// SameTransform, and weights, hints and grab have to be compared separately.
bool SameValues(const HumanPose& a, const HumanPose& b, float t)
{
    for (int m = 0; m < 52; ++m)
        if (!Near(a.m_DoFArray[m], b.m_DoFArray[m], t))
            return false;
    for (int f = 0; f < 20; ++f)
        if (!Near(a.m_LeftHandPose.m_DoFArray[f], b.m_LeftHandPose.m_DoFArray[f], t) ||
            !Near(a.m_RightHandPose.m_DoFArray[f], b.m_RightHandPose.m_DoFArray[f], t))
            return false;
    for (int i = 0; i < 7; ++i)
        if (!NearV(a.m_TDoFArray[i], b.m_TDoFArray[i], t))
            return false;
    return true;
}
bool SameTransform(const xform& a, const xform& b, float t)
{
    return NearV(a.t, b.t, t) && SameRotation(a.q, b.q, t) && NearV(a.s, b.s, t);
}
// Compares exactly, because a reset writes the identity instead of computing it. A rotation of w
// -1 is the same orientation but does not pass.
bool IsRest(const xform& x)
{
    return x.t.x == 0 && x.t.y == 0 && x.t.z == 0 && x.q.x == 0 && x.q.y == 0 && x.q.z == 0 && x.q.w == 1 && x.s.x == 1 && x.s.y == 1 && x.s.z == 1;
}
}  // namespace

TEST(HumanPoseOps, TheCasesOfThePoseArithmetic)
{
    // Each case is a lambda that captures a, b and the full mask by reference. That holds because
    // they are run at the end of this same test body, while those locals still exist.
    struct Case
    {
        const char* name;
        std::function<bool()> holds;
    };
    // Both are const and every case works on its own copies, so the cases do not depend on their
    // order.
    const HumanPose a = RandomPose(1), b = RandomPose(2);
    HumanPoseMask all;
    HumanPoseMaskAll(all);
    const Case cases[] = {
        {"override with w 0, negative or NaN leaves the output",
         [&] {
             // NaN is listed because it compares false with everything: a guard that only asks
             // whether w <= 0 would let it through and spread NaN over the pose.
             for (float w : {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()})
             {
                 HumanPose out = a;
                 HumanPoseBlendOverride(out, b, w, all);
                 HumanPoseBlendAdditive(out, b, w, all);
                 // Comparing bytes covers the whole struct, and also catches a blend that merely
                 // renormalises a rotation and changes its last bits.
                 if (std::memcmp(&out, &a, sizeof(HumanPose)) != 0)
                     return false;
             }
             return true;
         }},
        {"override at w 1 copies masked parts exactly",
         [&] {
             HumanPose out = a;
             HumanPoseBlendOverride(out, b, 1.0f, all);
             // Uses == on purpose: at full weight the layer's values must arrive unchanged,
             // without the rounding that interpolating or normalising would add.
             return out.m_RootX.q.x == b.m_RootX.q.x && out.m_GoalArray[3].m_X.t.y == b.m_GoalArray[3].m_X.t.y &&
                    out.m_DoFArray[7] == b.m_DoFArray[7] && out.m_RightHandPose.m_DoFArray[19] == b.m_RightHandPose.m_DoFArray[19] &&
                    out.m_GoalArray[3].m_WeightT == a.m_GoalArray[3].m_WeightT;
         }},
        {"override of q with -q at 0.5 gives q",
         [&] {
             HumanPose out = a, layer = a;
             // q and -q are the same rotation, but averaging them component by component gives
             // zero, which cannot be normalised. The blend has to flip the layer to the output's
             // side first. Checking x and w directly also requires the output's own sign to be
             // kept.
             layer.m_RootX.q = float4{-a.m_RootX.q.x, -a.m_RootX.q.y, -a.m_RootX.q.z, -a.m_RootX.q.w};
             HumanPoseBlendOverride(out, layer, 0.5f, all);
             return Near(out.m_RootX.q.x, a.m_RootX.q.x, 1e-5f) && Near(out.m_RootX.q.w, a.m_RootX.q.w, 1e-5f);
         }},
        {"add identity with total 0 fills the whole identity, with total 1 only normalises",
         [&] {
             HumanPose zero;
             HumanPoseInit(zero);
             // With all rotations at zero and a total of 0, the missing weight is 1 - 0 = 1, so
             // the identity's whole w of 1 is expected.
             HumanPoseZero(zero);
             HumanPoseAddIdentity(zero, 0.0f);
             HumanPose scaled = a;
             scaled.m_RootX.q = float4{2 * a.m_RootX.q.x, 2 * a.m_RootX.q.y, 2 * a.m_RootX.q.z, 2 * a.m_RootX.q.w};
             // A total above 1 leaves no missing weight. If 1 - 1.5 = -0.5 were added as identity,
             // w would become 2w - 0.5 and the direction would change; only the doubled length may
             // be taken out.
             HumanPoseAddIdentity(scaled, 1.5f);
             return Near(zero.m_RootX.q.w, 1.0f, 1e-6f) && Near(zero.m_GoalArray[2].m_X.q.w, 1.0f, 1e-6f) &&
                    Near(scaled.m_RootX.q.x, a.m_RootX.q.x, 1e-5f) && Near(scaled.m_RootX.q.w, a.m_RootX.q.w, 1e-5f);
         }},
        {"weighted blend of a and b at 0.5 each is the normalised hemisphere-aligned sum",
         [&] {
             HumanPose acc;
             HumanPoseInit(acc);
             // The accumulator must start from zero rather than from the initial pose, or that
             // pose's values would count as an extra, unweighted input.
             HumanPoseZero(acc);
             HumanPose flipped = b;
             // Negating b must not matter, since accumulation aligns each rotation with the sum so
             // far. The expected value below aligns b with a in the same way.
             flipped.m_RootX.q = float4{-b.m_RootX.q.x, -b.m_RootX.q.y, -b.m_RootX.q.z, -b.m_RootX.q.w};
             HumanPoseBlendAccumulate(acc, a, 0.5f);
             HumanPoseBlendAccumulate(acc, flipped, 0.5f);
             // The weights already add up to 1, so no identity is added, but the call is still
             // needed: the sum of two different unit quaternions at 0.5 each is shorter than 1
             // until it is normalised.
             HumanPoseAddIdentity(acc, 1.0f);
             const glm::quat qa(a.m_RootX.q.w, a.m_RootX.q.x, a.m_RootX.q.y, a.m_RootX.q.z);
             glm::quat qb(b.m_RootX.q.w, b.m_RootX.q.x, b.m_RootX.q.y, b.m_RootX.q.z);
             if (glm::dot(qa, qb) < 0)
                 qb = -qb;
             const glm::quat mid = glm::normalize(qa + qb);
             return Near(acc.m_RootX.q.x, mid.x, 1e-5f) && Near(acc.m_RootX.q.w, mid.w, 1e-5f) &&
                    Near(acc.m_DoFArray[3], 0.5f * (a.m_DoFArray[3] + b.m_DoFArray[3]), 1e-6f) &&
                    Near(acc.m_RootX.t.y, 0.5f * (a.m_RootX.t.y + b.m_RootX.t.y), 1e-6f);
         }},
        {"mirror twice restores values, translations and rotations up to sign",
         [&] {
             HumanPose m = a;
             HumanPoseMirror(m);
             // Checks one mirroring in detail, because a mirror that did nothing would also pass
             // the round trip. Values 34 and 43, and 18 and 26, trade sides, value 1 changes sign
             // and value 0 stays. Fingers swap hands, while goal weights and grab stay where they
             // are.
             const bool changed = m.m_DoFArray[1] == -a.m_DoFArray[1] && m.m_DoFArray[34] == a.m_DoFArray[43] &&
                                  m.m_DoFArray[18] == a.m_DoFArray[26] && m.m_DoFArray[0] == a.m_DoFArray[0] &&
                                  m.m_LeftHandPose.m_DoFArray[4] == a.m_RightHandPose.m_DoFArray[4] &&
                                  m.m_TDoFArray[3].x == -a.m_TDoFArray[4].x && m.m_RootX.t.x == -a.m_RootX.t.x &&
                                  m.m_GoalArray[0].m_WeightT == a.m_GoalArray[0].m_WeightT &&
                                  m.m_LeftHandPose.m_Grab == a.m_LeftHandPose.m_Grab;
             HumanPoseMirror(m);
             // Swaps and sign changes lose no precision, so values and goal translations must
             // return exactly. Rotations may come back as -q, so they go through SameRotation.
             bool same = changed && SameValues(m, a, 0.0f) && SameTransform(m.m_RootX, a.m_RootX, 1e-6f);
             for (int g = 0; g < 4; ++g)
                 same = same && NearV(m.m_GoalArray[g].m_X.t, a.m_GoalArray[g].m_X.t, 0.0f) &&
                        SameRotation(m.m_GoalArray[g].m_X.q, a.m_GoalArray[g].m_X.q, 1e-5f);
             return same;
         }},
        {"sub of a from a is the identity; add of a and (b sub a) gives b",
         [&] {
             HumanPose d;
             HumanPoseInit(d);
             // Values need no tolerance here, as x - x is exactly 0, while the rotation is a
             // computed product and gets one.
             HumanPoseSub(d, a, a);
             bool ok = Near(d.m_RootX.q.w, 1.0f, 1e-6f) && Near(d.m_RootX.t.x, 0.0f, 1e-6f) && d.m_DoFArray[9] == 0.0f &&
                       d.m_GoalArray[1].m_X.s.y == 1.0f;
             HumanPose rel, back;
             HumanPoseInit(rel);
             HumanPoseInit(back);
             // Argument order matters: the second pose is the base. Add multiplies the base
             // rotation on the left, so the difference must be inverse(a) * b, with the
             // translation turned into a's frame, for a followed by rel to give b.
             HumanPoseSub(rel, b, a);
             HumanPoseAdd(back, a, rel);
             ok = ok && SameTransform(back.m_RootX, b.m_RootX, 1e-5f) && SameValues(back, b, 1e-6f);
             for (int g = 0; g < 4; ++g)
                 ok = ok && SameTransform(back.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X, 1e-5f);
             return ok;
         }},
        {"add composes as glm does",
         [&] {
             // The first pose has a non-uniform scale, so scaling after rotating would give
             // another translation than scaling before it.
             const HumanPose c = RandomPose(3, false);
             HumanPose out;
             HumanPoseInit(out);
             HumanPoseAdd(out, c, b);
             const glm::quat q(c.m_RootX.q.w, c.m_RootX.q.x, c.m_RootX.q.y, c.m_RootX.q.z);
             // The second translation is scaled by the first pose's scale, then rotated, then
             // offset. The second pose has unit scale, so the resulting scale is simply the first
             // one's.
             const glm::vec3 t = glm::vec3(c.m_RootX.t.x, c.m_RootX.t.y, c.m_RootX.t.z) +
                                 q * (glm::vec3(c.m_RootX.s.x, c.m_RootX.s.y, c.m_RootX.s.z) * glm::vec3(b.m_RootX.t.x, b.m_RootX.t.y, b.m_RootX.t.z));
             const glm::quat r = q * glm::quat(b.m_RootX.q.w, b.m_RootX.q.x, b.m_RootX.q.y, b.m_RootX.q.z);
             return Near(out.m_RootX.t.x, t.x, 1e-5f) && Near(out.m_RootX.t.z, t.z, 1e-5f) && Near(out.m_RootX.q.y, r.y, 1e-6f) &&
                    Near(out.m_RootX.s.x, c.m_RootX.s.x, 1e-6f);
         }},
        {"masked copy with the full mask copies goal transforms, not their weights",
         [&] {
             HumanPose out = b;
             HumanPoseCopyMasked(out, a, all);
             return out.m_GoalArray[2].m_X.t.x == a.m_GoalArray[2].m_X.t.x && out.m_GoalArray[2].m_WeightT == b.m_GoalArray[2].m_WeightT &&
                    out.m_LookAtWeight.y == b.m_LookAtWeight.y && SameValues(out, a, 0.0f);
         }},
        {"masked copy with bit 57 clear gives left-hand finger values 0",
         [&] {
             HumanPoseMask mask = all;
             HumanPoseMaskSet(mask, kMaskLeftHand, false);
             HumanPose out = b;
             HumanPoseCopyMasked(out, a, mask);
             bool ok = out.m_RightHandPose.m_DoFArray[5] == a.m_RightHandPose.m_DoFArray[5] && out.m_DoFArray[51] == a.m_DoFArray[51];
             // The output held b's finger values before the call, so a cleared bit means the part
             // is written with 0, not that it is left alone.
             for (int f = 0; f < 20; ++f)
                 ok = ok && out.m_LeftHandPose.m_DoFArray[f] == 0.0f;
             return ok;
         }},
        {"reset unmasked with only bit 0 keeps the root alone",
         [&] {
             // Only the root bit is set, so the case also relies on a new mask starting with every
             // bit clear.
             HumanPoseMask mask;
             HumanPoseMaskSet(mask, kMaskRoot, true);
             HumanPose out = a;
             HumanPoseResetUnmasked(out, mask);
             bool ok = out.m_RootX.t.x == a.m_RootX.t.x && IsRest(out.m_GoalArray[0].m_X) && IsRest(out.m_GoalArray[3].m_X) &&
                       out.m_TDoFArray[6].z == 0.0f;
             for (int m = 0; m < 52; ++m)
                 ok = ok && out.m_DoFArray[m] == 0.0f;
             return ok && out.m_RightHandPose.m_DoFArray[0] == 0.0f;
         }},
        {"mask bits: full mask, feet goals, indices past 65",
         [&] {
             HumanPoseMask mask;
             HumanPoseMaskSet(mask, 53, true);
             // Valid indices run from 0 to 65. Setting 66 must do no harm and must not read back
             // as set, and the full mask reports it as clear too.
             HumanPoseMaskSet(mask, 66, true);
             return HumanPoseMaskHasLeftFootGoal(mask) && !HumanPoseMaskHasRightFootGoal(mask) && !HumanPoseMaskTest(mask, 66) && !HumanPoseMaskTest(mask, 95) &&
                    HumanPoseMaskIsFull(all) && HumanPoseMaskTest(all, 65) && !HumanPoseMaskTest(all, 66);
         }},
        {"additive blend turns by the weighted layer rotation in the output's frame",
         [&] {
             HumanPose out = a, layer;
             HumanPoseInit(layer);
             layer.m_RootX.t = float3{0.0f, 2.0f, 0.0f};
             // A quarter turn about Y. At weight 0.5 the translation of 2 becomes 1 and is applied
             // along the output's own rotated Y axis.
             layer.m_RootX.q = float4{0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)};
             layer.m_DoFArray[2] = 1.0f;
             HumanPoseBlendAdditive(out, layer, 0.5f, all);
             const glm::quat q(a.m_RootX.q.w, a.m_RootX.q.x, a.m_RootX.q.y, a.m_RootX.q.z);
             const glm::vec3 t = glm::vec3(a.m_RootX.t.x, a.m_RootX.t.y, a.m_RootX.t.z) + q * glm::vec3(0.0f, 1.0f, 0.0f);
             // The weight scales only the vector part before normalising: (w 0.7071, y 0.3536)
             // becomes (w 0.8944, y 0.4472). That is a turn of about 53 degrees, not the 45 that a
             // slerp would give.
             const glm::quat d = glm::normalize(glm::quat(std::sqrt(0.5f), 0.0f, 0.5f * std::sqrt(0.5f), 0.0f));
             const glm::quat r = q * d;
             return Near(out.m_RootX.t.x, t.x, 1e-5f) && Near(out.m_RootX.t.y, t.y, 1e-5f) && Near(out.m_RootX.q.w, r.w, 1e-5f) &&
                    Near(out.m_DoFArray[2], a.m_DoFArray[2] + 0.5f, 1e-6f);
         }},
        {"weight 0 gives identity transforms and zero values; weight 1 keeps rotations, unit scale",
         [&] {
             HumanPose zero, one;
             HumanPoseInit(zero);
             HumanPoseInit(one);
             HumanPoseWeight(zero, a, 0.0f);
             HumanPoseWeight(one, RandomPose(4, false), 1.0f);
             // Same seed and flag as the pose weighted above, so it is that pose again. Its x and
             // z scales are random, yet the weighted result must have scale 1.
             const HumanPose source = RandomPose(4, false);
             HumanPose rest;
             HumanPoseInit(rest);
             return SameTransform(zero.m_RootX, rest.m_RootX, 1e-6f) && Near(zero.m_GoalArray[1].m_X.q.w, 1.0f, 1e-6f) &&
                    zero.m_GoalArray[1].m_X.t.y == 0.0f && zero.m_DoFArray[10] == 0.0f &&
                    SameRotation(one.m_RootX.q, source.m_RootX.q, 1e-6f) && one.m_RootX.s.x == 1.0f &&
                    one.m_DoFArray[10] == source.m_DoFArray[10];
         }},
        {"goal orientation offsets",
         [&] {
             const simd4f foot = GetGoalOrientationOffset(1), hand = GetGoalOrientationOffset(3);
             // Exact comparison is meant: the offsets are expected as these very constants, not as
             // computed values.
             return foot.y() == -0.5f && foot.w() == 0.5f && hand.y() == 0.707107f && hand.x() == 0.0f &&
                    GetGoalOrientationOffset(2).z() == 0.707107f;
         }},
    };
    // EXPECT_TRUE does not stop the test, so one run reports every failing case by its name.
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds()) << c.name;
}
