/*
 * Implements pose arithmetic over four groups of data: the root and goal transforms, the body
 * muscles, the finger values and the translation entries. ForEachTransform and CombineValues walk
 * these groups for several of the operations, and HumanPoseMaskTest decides in the masked ones
 * which parts take part. A weighted mix needs a fixed order of calls: HumanPoseZero on the
 * accumulator, HumanPoseBlendAccumulate for each pose, then HumanPoseAddIdentity once to normalise
 * the rotations. HumanPoseSub produces a difference that HumanPoseBlendAdditive can put back on
 * top of a pose.
 */
#include "Animation/Evaluation/HumanPoseOps.h"

#include "Animation/Evaluation/SkeletonXForm.h"

namespace
{
const int kGoals = HumanPose::kGoalCount;
const int kMuscles = HumanPose::kDoFCount;
const int kTDoFs = HumanPose::kTDoFCount;
const int kFingers = 20;

void SetRest(xform& x) { StoreXForm(x, XFormIdentity()); }

// The root, then the four goal transforms, with their mask bits.
template<class Pose, class Visit>
void ForEachTransform(Pose& pose, Visit visit)
{
    visit(pose.m_RootX, uint32_t(kMaskRoot));
    for (int g = 0; g < kGoals; ++g)
        visit(pose.m_GoalArray[g].m_X, uint32_t(kMaskFirstGoal + g));
}

HandPose& HandOf(HumanPose& pose, int hand) { return hand == 0 ? pose.m_LeftHandPose : pose.m_RightHandPose; }
const HandPose& HandOf(const HumanPose& pose, int hand) { return hand == 0 ? pose.m_LeftHandPose : pose.m_RightHandPose; }

void ZeroValues(HumanPose& pose)
{
    for (int m = 0; m < kMuscles; ++m)
        pose.m_DoFArray[m] = 0.0f;
    for (int hand = 0; hand < 2; ++hand)
        for (int f = 0; f < kFingers; ++f)
            HandOf(pose, hand).m_DoFArray[f] = 0.0f;
    for (int i = 0; i < kTDoFs; ++i)
        StoreVector(pose.m_TDoFArray[i], Zero4());
}

// out = op(a, b) for every muscle, finger value and translation entry (x, y, z).
template<class Op>
void CombineValues(HumanPose& out, const HumanPose& a, const HumanPose& b, Op op)
{
    // Each result depends only on the entries at the same place in a and b, so out may be the same
    // pose as either of them.
    for (int m = 0; m < kMuscles; ++m)
        out.m_DoFArray[m] = op(a.m_DoFArray[m], b.m_DoFArray[m]);
    for (int hand = 0; hand < 2; ++hand)
        for (int f = 0; f < kFingers; ++f)
            HandOf(out, hand).m_DoFArray[f] = op(HandOf(a, hand).m_DoFArray[f], HandOf(b, hand).m_DoFArray[f]);
    for (int i = 0; i < kTDoFs; ++i)
    {
        const float3& x = a.m_TDoFArray[i];
        const float3& y = b.m_TDoFArray[i];
        out.m_TDoFArray[i] = float3{op(x.x, y.x), op(x.y, y.y), op(x.z, y.z)};
    }
}

// The rotations of a and b on one hemisphere: b with its sign flipped when the two point apart.
inline simd4f Aligned(simd4f reference, simd4f q)
{
    // q and -q are the same rotation, but summing them cancels: (0, 0, 0, 1) plus (0, 0, 0, -1) is
    // 0. Flipping on a negative dot product makes a blend take the shorter way round.
    return Dot4(reference, q).x() < 0.0f ? -q : q;
}

// w × (x, y, z) of q with w kept, normalised: q scaled towards the identity.
inline simd4f ScaledRotation(simd4f q, float w) { return Normalize4(simd4f(w * q.x(), w * q.y(), w * q.z(), q.w())); }
}  // namespace

namespace
{
uint32_t& MaskWord(HumanPoseMask& mask, uint32_t bit) { return bit < 32 ? mask.word0 : (bit < 64 ? mask.word1 : mask.word2); }
uint32_t MaskWord(const HumanPoseMask& mask, uint32_t bit) { return bit < 32 ? mask.word0 : (bit < 64 ? mask.word1 : mask.word2); }
}  // namespace

bool HumanPoseMaskTest(const HumanPoseMask& mask, uint32_t bit)
{
    // Bit 57, the left hand, is read as bit 25 of word1, since 57 % 32 is 25.
    return bit <= kMaskLastBit && (MaskWord(mask, bit) >> (bit % 32) & 1u) != 0;
}

void HumanPoseMaskSet(HumanPoseMask& mask, uint32_t bit, bool value)
{
    if (bit > kMaskLastBit)
        return;
    uint32_t& word = MaskWord(mask, bit);
    const uint32_t flag = 1u << (bit % 32);
    word = value ? word | flag : word & ~flag;
}

bool HumanPoseMaskIsFull(const HumanPoseMask& mask)
{
    // word2 holds just bits 64 and 65, hence 3. The comparison is exact, so a stray higher bit in
    // word2 makes the mask count as not full.
    return mask.word0 == 0xFFFFFFFFu && mask.word1 == 0xFFFFFFFFu && mask.word2 == 3u;
}

void HumanPoseMaskAll(HumanPoseMask& mask)
{
    mask.word0 = 0xFFFFFFFFu;
    mask.word1 = 0xFFFFFFFFu;
    mask.word2 = 3u;
}

bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask) { return HumanPoseMaskTest(mask, kMaskFirstGoal + 0); }
bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask) { return HumanPoseMaskTest(mask, kMaskFirstGoal + 1); }

void HandPoseInit(HandPose& hand) { hand = HandPose(); }

void HumanPoseInit(HumanPose& pose) { pose = HumanPose(); }

void HumanPoseClear(HumanPose& pose)
{
    ForEachTransform(pose, [](xform& x, uint32_t) { SetRest(x); });
    ZeroValues(pose);
}

void HumanPoseZero(HumanPose& pose)
{
    // Four zeros are no valid rotation but the start of a sum, so the pose is usable as a pose
    // only after HumanPoseAddIdentity has normalised it.
    ForEachTransform(pose, [](xform& x, uint32_t) {
        StoreVector(x.t, Zero4());
        StoreVector(x.q, Zero4());
        StoreVector(x.s, simd4f(1.0f, 1.0f, 1.0f, 1.0f));
    });
    ZeroValues(pose);
}

void HumanPoseResetUnmasked(HumanPose& pose, const HumanPoseMask& mask)
{
    ForEachTransform(pose, [&](xform& x, uint32_t bit) {
        if (!HumanPoseMaskTest(mask, bit))
            SetRest(x);
    });
    for (int m = 0; m < kMuscles; ++m)
        if (!HumanPoseMaskTest(mask, kMaskFirstMuscle + m))
            pose.m_DoFArray[m] = 0.0f;
    for (int hand = 0; hand < 2; ++hand)
        if (!HumanPoseMaskTest(mask, kMaskLeftHand + hand))
            for (int f = 0; f < kFingers; ++f)
                HandOf(pose, hand).m_DoFArray[f] = 0.0f;
    for (int i = 0; i < kTDoFs; ++i)
        if (!HumanPoseMaskTest(mask, kMaskFirstTDoF + i))
            StoreVector(pose.m_TDoFArray[i], Zero4());
}

void HandPoseCopyDoF(HandPose& destination, const HandPose& source) { destination.m_DoFArray = source.m_DoFArray; }

void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool musclesOnly)
{
    // musclesOnly still copies finger values and translation entries; it leaves out just the root
    // and goal transforms. A goal's other fields are not copied in either case.
    if (!musclesOnly)
    {
        destination.m_RootX = source.m_RootX;
        for (int g = 0; g < kGoals; ++g)
            destination.m_GoalArray[g].m_X = source.m_GoalArray[g].m_X;
    }
    destination.m_DoFArray = source.m_DoFArray;
    HandPoseCopyDoF(destination.m_LeftHandPose, source.m_LeftHandPose);
    HandPoseCopyDoF(destination.m_RightHandPose, source.m_RightHandPose);
    destination.m_TDoFArray = source.m_TDoFArray;
}

void HumanPoseCopyMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
{
    // The full mask takes the short way through the plain copy. With other masks, the parts left
    // out are overwritten with their rest values, unlike in HumanPoseBlendOverride, which leaves
    // such parts of its output alone.
    if (HumanPoseMaskIsFull(mask))
    {
        HumanPoseCopy(destination, source, false);
        return;
    }
    for (int m = 0; m < kMuscles; ++m)
        destination.m_DoFArray[m] = HumanPoseMaskTest(mask, kMaskFirstMuscle + m) ? source.m_DoFArray[m] : 0.0f;
    for (int hand = 0; hand < 2; ++hand)
    {
        if (HumanPoseMaskTest(mask, kMaskLeftHand + hand))
            HandPoseCopyDoF(HandOf(destination, hand), HandOf(source, hand));
        else
            for (int f = 0; f < kFingers; ++f)
                HandOf(destination, hand).m_DoFArray[f] = 0.0f;
    }
    for (int g = 0; g < kGoals; ++g)
    {
        if (HumanPoseMaskTest(mask, kMaskFirstGoal + g))
            destination.m_GoalArray[g].m_X = source.m_GoalArray[g].m_X;
        else
            SetRest(destination.m_GoalArray[g].m_X);
    }
    if (HumanPoseMaskTest(mask, kMaskRoot))
        destination.m_RootX = source.m_RootX;
    else
        SetRest(destination.m_RootX);
    for (int i = 0; i < kTDoFs; ++i)
    {
        if (HumanPoseMaskTest(mask, kMaskFirstTDoF + i))
            destination.m_TDoFArray[i] = source.m_TDoFArray[i];
        else
            StoreVector(destination.m_TDoFArray[i], Zero4());
    }
}

void HumanPoseAdd(HumanPose& out, const HumanPose& a, const HumanPose& b)
{
    StoreXForm(out.m_RootX, XFormMul(LoadXForm(a.m_RootX), LoadXForm(b.m_RootX)));
    for (int g = 0; g < kGoals; ++g)
        StoreXForm(out.m_GoalArray[g].m_X, XFormMul(LoadXForm(a.m_GoalArray[g].m_X), LoadXForm(b.m_GoalArray[g].m_X)));
    CombineValues(out, a, b, [](float x, float y) { return x + y; });
}

namespace
{
xformv Relative(const xform& a, const xform& b)
{
    const xformv x = LoadXForm(a), y = LoadXForm(b);
    // Reads a from b's frame: with b unrotated at (1, 0, 0) and a at (3, 0, 0) the translation is
    // (2, 0, 0). Scales are not compared but set to 1, so applying the difference to b gives a's
    // position back only where b's scale is 1.
    const simd4f conj = QuatConj(y.q);
    return {QuatMulVec(conj, x.t - y.t), QuatMul(conj, x.q), simd4f(1.0f, 1.0f, 1.0f, 1.0f)};
}
}  // namespace

void HumanPoseSub(HumanPose& out, const HumanPose& a, const HumanPose& b)
{
    StoreXForm(out.m_RootX, Relative(a.m_RootX, b.m_RootX));
    for (int g = 0; g < kGoals; ++g)
        StoreXForm(out.m_GoalArray[g].m_X, Relative(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X));
    CombineValues(out, a, b, [](float x, float y) { return x - y; });
}

void HumanPoseWeight(HumanPose& out, const HumanPose& in, float w)
{
    auto weigh = [w](xform& o, const xform& i) {
        const xformv x = LoadXForm(i);
        // The tangent of the half angle is scaled, not the angle itself: 90 degrees at w = 0.5
        // becomes 2 * atan(0.5), about 53 degrees. The input's scale is dropped and 1 stored.
        StoreXForm(o, {x.t * Splat(w), ScaledRotation(x.q, w), simd4f(1.0f, 1.0f, 1.0f, 1.0f)});
    };
    weigh(out.m_RootX, in.m_RootX);
    for (int g = 0; g < kGoals; ++g)
        weigh(out.m_GoalArray[g].m_X, in.m_GoalArray[g].m_X);
    CombineValues(out, in, in, [w](float x, float) { return w * x; });
}

void HumanPoseBlendAccumulate(HumanPose& accumulator, const HumanPose& pose, float w)
{
    auto accumulate = [w](xform& acc, const xform& in) {
        const simd4f q = LoadVector(acc.q);
        StoreVector(acc.t, LoadVector(acc.t) + Splat(w) * LoadVector(in.t));
        // The sum stays unnormalised so that each pose keeps its weight in it. On a freshly zeroed
        // accumulator the dot product is 0 and the first rotation goes in with its own sign, which
        // sets the hemisphere for the next one.
        StoreVector(acc.q, q + Aligned(q, Splat(w) * LoadVector(in.q)));
    };
    accumulate(accumulator.m_RootX, pose.m_RootX);
    for (int g = 0; g < kGoals; ++g)
        accumulate(accumulator.m_GoalArray[g].m_X, pose.m_GoalArray[g].m_X);
    CombineValues(accumulator, accumulator, pose, [w](float acc, float x) { return acc + w * x; });
}

void HumanPoseAddIdentity(HumanPose& pose, float totalWeight)
{
    // With a total weight of 0.7 the identity gets the missing 0.3, added to the w lane alone. A
    // total of 1 or more adds nothing and the step just normalises. Translations and values need
    // no such share, as their neutral value is 0.
    float a = 1.0f - totalWeight;
    a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
    ForEachTransform(pose, [a](xform& x, uint32_t) {
        StoreVector(x.q, Normalize4(LoadVector(x.q) + simd4f(0.0f, 0.0f, 0.0f, a)));
    });
}

void HumanPoseBlendOverride(HumanPose& out, const HumanPose& layer, float w, const HumanPoseMask& mask)
{
    // Written as a negated test so that a NaN weight also leaves out untouched.
    if (!(w > 0.0f))
        return;
    // From weight 1 on the layer's parts are copied, which avoids rounding and keeps a weight
    // above 1 from overshooting.
    if (w >= 1.0f)
    {
        ForEachTransform(out, [&](xform& x, uint32_t bit) {
            if (HumanPoseMaskTest(mask, bit))
                x = bit == kMaskRoot ? layer.m_RootX : layer.m_GoalArray[bit - kMaskFirstGoal].m_X;
        });
        for (int m = 0; m < kMuscles; ++m)
            if (HumanPoseMaskTest(mask, kMaskFirstMuscle + m))
                out.m_DoFArray[m] = layer.m_DoFArray[m];
        for (int hand = 0; hand < 2; ++hand)
            if (HumanPoseMaskTest(mask, kMaskLeftHand + hand))
                HandPoseCopyDoF(HandOf(out, hand), HandOf(layer, hand));
        for (int i = 0; i < kTDoFs; ++i)
            if (HumanPoseMaskTest(mask, kMaskFirstTDoF + i))
                out.m_TDoFArray[i] = layer.m_TDoFArray[i];
        return;
    }
    const float keep = 1.0f - w;
    ForEachTransform(out, [&](xform& x, uint32_t bit) {
        if (!HumanPoseMaskTest(mask, bit))
            return;
        const xform& l = bit == kMaskRoot ? layer.m_RootX : layer.m_GoalArray[bit - kMaskFirstGoal].m_X;
        const xformv o = LoadXForm(x), y = LoadXForm(l);
        const simd4f weight = Splat(w);
        StoreVector(x.t, o.t + weight * (y.t - o.t));
        StoreVector(x.s, o.s + weight * (y.s - o.s));
        // Normalised because the straight line between two unit quaternions runs inside the unit
        // sphere: halfway between rotations 90 degrees apart the length is only about 0.92.
        StoreVector(x.q, Normalize4(o.q + weight * (Aligned(o.q, y.q) - o.q)));
    });
    // At w = 0.25, a layer value of 0.8 over an existing 0.4 gives 0.2 + 0.3 = 0.5.
    for (int m = 0; m < kMuscles; ++m)
        if (HumanPoseMaskTest(mask, kMaskFirstMuscle + m))
            out.m_DoFArray[m] = w * layer.m_DoFArray[m] + keep * out.m_DoFArray[m];
    for (int hand = 0; hand < 2; ++hand)
        if (HumanPoseMaskTest(mask, kMaskLeftHand + hand))
            for (int f = 0; f < kFingers; ++f)
                HandOf(out, hand).m_DoFArray[f] = w * HandOf(layer, hand).m_DoFArray[f] + keep * HandOf(out, hand).m_DoFArray[f];
    for (int i = 0; i < kTDoFs; ++i)
        if (HumanPoseMaskTest(mask, kMaskFirstTDoF + i))
            StoreVector(out.m_TDoFArray[i], Splat(w) * LoadVector(layer.m_TDoFArray[i]) + Splat(keep) * LoadVector(out.m_TDoFArray[i]));
}

void HumanPoseBlendAdditive(HumanPose& out, const HumanPose& layer, float w, const HumanPoseMask& mask)
{
    if (!(w > 0.0f))
        return;
    ForEachTransform(out, [&](xform& x, uint32_t bit) {
        if (!HumanPoseMaskTest(mask, bit))
            return;
        const xform& l = bit == kMaskRoot ? layer.m_RootX : layer.m_GoalArray[bit - kMaskFirstGoal].m_X;
        const xformv o = LoadXForm(x), d = LoadXForm(l);
        // The layer's translation is a step in out's own frame, so out's scale and rotation are
        // applied to it before it is added. out keeps its scale, and the layer's is ignored.
        StoreVector(x.t, o.t + QuatMulVec(o.q, o.s * (Splat(w) * d.t)));
        StoreVector(x.q, QuatMul(o.q, ScaledRotation(d.q, w)));
    });
    for (int m = 0; m < kMuscles; ++m)
        if (HumanPoseMaskTest(mask, kMaskFirstMuscle + m))
            out.m_DoFArray[m] += w * layer.m_DoFArray[m];
    for (int hand = 0; hand < 2; ++hand)
        if (HumanPoseMaskTest(mask, kMaskLeftHand + hand))
            for (int f = 0; f < kFingers; ++f)
                HandOf(out, hand).m_DoFArray[f] += w * HandOf(layer, hand).m_DoFArray[f];
    for (int i = 0; i < kTDoFs; ++i)
        if (HumanPoseMaskTest(mask, kMaskFirstTDoF + i))
            StoreVector(out.m_TDoFArray[i], LoadVector(out.m_TDoFArray[i]) + Splat(w) * LoadVector(layer.m_TDoFArray[i]));
}

void HumanPoseMirror(HumanPose& pose)
{
    // These 18 muscles have no partner on the other side, so they change sign instead of trading
    // places. The first twelve form groups of three that keep the first value and flip the other
    // two; the last six form pairs that flip the second.
    static const float kSpineSigns[18] = {1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
    for (int m = 0; m < 18; ++m)
        pose.m_DoFArray[m] *= kSpineSigns[m];
    // Muscles 34 to 42 trade places with 43 to 51, and below 18 to 25 with 26 to 33. Together with
    // the 18 above, each of the 52 is handled once.
    for (int i = 0; i < 9; ++i)
        std::swap(pose.m_DoFArray[34 + i], pose.m_DoFArray[43 + i]);
    for (int i = 0; i < 8; ++i)
        std::swap(pose.m_DoFArray[18 + i], pose.m_DoFArray[26 + i]);
    std::swap(pose.m_GoalArray[0].m_X, pose.m_GoalArray[1].m_X);
    std::swap(pose.m_GoalArray[2].m_X, pose.m_GoalArray[3].m_X);
    // Mirroring in the plane x = 0 negates a position's x and a rotation's y and z.
    const simd4f mirrorT(-1.0f, 1.0f, 1.0f, 0.0f), mirrorQ(1.0f, -1.0f, -1.0f, 1.0f);
    for (int g = 0; g < kGoals; ++g)
    {
        xform& x = pose.m_GoalArray[g].m_X;
        StoreVector(x.t, LoadVector(x.t) * mirrorT);
        // An extra half turn in the goal's own frame, about Y for the feet and Z for the hands.
        // Mirroring twice still returns the first rotation: mirrorQ negates the turn's axis, so
        // the two half turns cancel.
        const simd4f turn = g < 2 ? simd4f(0.0f, 1.0f, 0.0f, 0.0f) : simd4f(0.0f, 0.0f, 1.0f, 0.0f);
        StoreVector(x.q, Normalize4(QuatMul(LoadVector(x.q) * mirrorQ, turn)));
    }
    StoreVector(pose.m_RootX.t, LoadVector(pose.m_RootX.t) * mirrorT);
    StoreVector(pose.m_RootX.q, LoadVector(pose.m_RootX.q) * mirrorQ);
    std::swap(pose.m_LeftHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray);
    for (int i = 0; i < kTDoFs; ++i)
        StoreVector(pose.m_TDoFArray[i], LoadVector(pose.m_TDoFArray[i]) * mirrorT);
    std::swap(pose.m_TDoFArray[3], pose.m_TDoFArray[4]);
    std::swap(pose.m_TDoFArray[5], pose.m_TDoFArray[6]);
}

simd4f GetGoalOrientationOffset(int goal)
{
    // Both feet share one offset, while goal 2 and goal 3 have different ones.
    if (goal < 2)
        return simd4f(0.5f, -0.5f, 0.5f, 0.5f);
    return goal == 2 ? simd4f(0.707107f, 0.0f, 0.707107f, 0.0f) : simd4f(0.0f, 0.707107f, 0.0f, 0.707107f);
}
